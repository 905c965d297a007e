// SQL over the tables of a folder: one in-memory connection that attaches table files as its
// statements name them.
#include "platform/db/db.h"

#include <QRegularExpression>

#include <algorithm>

#include "platform/db/folder.h"
#include "platform/db/lock.h"
#include "platform/db/server_engine.h"
#include "platform/db/sqlite_file.h"

namespace lumera::db {

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Connection

struct Connection::Attachment {
  // Schema name the file is attached under (t1, t2 and so on); it stays empty for a table of the
  // ward's server.
  QString schema;
  QString table;  // base name as asked for
  // Shared lock held while the attachment lives, so no other program packs, replaces or deletes
  // the file meanwhile.
  std::shared_ptr<TableLock> lock;
  QString guard;                   // name stem of its length-rule triggers
  QStringList guardStatements;     // the triggers, made when the table is first written
  // Whether the triggers exist now; a rollback can remove them again, so rollback re-creates them
  // for guarded tables.
  bool guarded = false;
  bool ward = false;  // a table of the ward's server, seen as temp.<table>
};

// The main database is empty and in memory: every table a statement uses comes from an attachment.
Connection::Connection(const Location& location) : location_(location) {
  db_ = openDb(QStringLiteral(":memory:"), false, true, true);
}

// Rolling back first discards unfinished writes before the attachments, and with them their locks,
// are released.
Connection::~Connection() {
  if (inTransaction_) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
  }
  attached_.clear();
  sqlite3_close_v2(db_);
}

void Connection::fail(const QString& what) { throw Error(what); }

// Runs the trigger statements only the first time. On a failure it returns false with guarded
// still false, and the caller reports SQLite's error. A ward table has no statements and passes at
// once.
bool Connection::guard(Attachment& a) {
  if (a.guarded) return true;
  for (const QString& g : a.guardStatements)
    if (sqlite3_exec(db_, g.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  a.guarded = true;
  return true;
}

// prepare calls this only when SQLite reports the table missing. A table already attached that is
// still missing means its file holds no table of that name, so attaching again would loop.
void Connection::attach(const QString& table, bool writing) {
  const QString base = BaseName(table);
  for (const auto& a : attached_)
    if (a->table.compare(base, Qt::CaseInsensitive) == 0)
      fail(QStringLiteral("テーブル %1 のファイルに同じ名前のテーブルがありません").arg(base));
  if (location_.onServer(base)) {
    // The ward checks its byte rules itself; its tables count against no attachment limit.
    auto a = std::make_shared<Attachment>();
    a->table = base;
    a->ward = true;
    a->lock = TableLock::shared(location_, base);
    if (!server_) server_ = std::make_unique<ServerLink>(location_);
    // A server that restarted since the last statement ended this connection's session; while
    // the session holds no server transaction nothing is lost by taking a new one.
    if (!server_->session->inTransaction() && !server_->session->alive())
      server_->session = takeSession(*location_.server());
    attachServerTable(db_, *server_, base);
    attached_.append(a);
    return;
  }
  const QString path = location_.filePath(base);
  if (path.isEmpty()) missing(location_.dir(), base);
  // Debian's SQLite attaches at most ten files to one connection.
  const auto files = [this] {
    return std::count_if(attached_.begin(), attached_.end(), [](const auto& a) { return !a->ward; });
  };
  // With ten files attached, an eleventh name first detaches every idle attachment. Inside a
  // transaction or while a statement is live nothing is detached, and the attach fails.
  if (files() >= 10) {
    detachIdle();
    if (files() >= 10)
      fail(QStringLiteral("一度に使えるテーブルの数（10）を超えました（%1）").arg(base));
  }
  auto a = std::make_shared<Attachment>();
  a->table = base;
  a->lock = TableLock::shared(location_.dir(), base);
  // The counter only grows, so a new schema name never clashes with one detached earlier in this
  // connection.
  a->schema = QStringLiteral("t%1").arg(++schemaCounter_);
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = QStringLiteral("ATTACH ? AS %1").arg(a->schema).toUtf8();
  sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr);
  const QByteArray p = (isWorkTable(base) ? workFileUri(path) : path).toUtf8();
  sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) fail(translate(db_, rc, base) + QStringLiteral(" [%1]").arg(path));
  // Make sure the file really holds the table; a file that is not a database fails here.
  // The text fields with their sizes come along: the length rule is installed on them.
  const QByteArray check = QStringLiteral("SELECT t.name, i.name, i.type FROM %1.sqlite_master AS t, "
                                          "pragma_table_info(t.name, '%1') AS i WHERE t.type='table' AND t.name = ? "
                                          "COLLATE NOCASE ORDER BY i.cid")
                               .arg(a->schema).toUtf8();
  // Reads the table's name as the file stores it, with every column's declared type, in column
  // order. No rows means the file has no table of that name.
  rc = sqlite3_prepare_v2(db_, check.constData(), -1, &st, nullptr);
  QString tableName;
  QList<Field> fields;
  if (rc == SQLITE_OK) {
    const QByteArray b = base.toUtf8();
    sqlite3_bind_text(st, 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      tableName = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      Field f;
      f.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      // Columns whose declared type is none of the suite's are left out of fields, so they get no
      // length rule.
      if (FieldFromDeclaredType(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))), &f))
        fields << f;
    }
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE || tableName.isEmpty()) {
    const QString msg = rc != SQLITE_DONE ? translate(db_, rc, base) + QStringLiteral(" [%1]").arg(path)
                                          : QStringLiteral("テーブル %1 のファイルに同じ名前のテーブルがありません [%2]").arg(base, path);
    // Detaching before throwing keeps a failed file from staying attached and counting against the
    // limit of ten.
    sqlite3_exec(db_, QStringLiteral("DETACH %1").arg(a->schema).toUtf8().constData(), nullptr, nullptr, nullptr);
    fail(msg);
  }
  a->guard = QStringLiteral("guard_") + a->schema;
  a->guardStatements = guardStatements(fields, a->schema, tableName, a->guard);
  // Triggers are made here only for a writing statement; otherwise prepare makes them before the
  // first write.
  if (writing && !guard(*a)) {
    const QString msg = translate(db_, sqlite3_errcode(db_), base);
    sqlite3_exec(db_, QStringLiteral("DETACH %1").arg(a->schema).toUtf8().constData(), nullptr, nullptr, nullptr);
    fail(msg);
  }
  // Outside a transaction SQLite also spares the journal's extra header writes a synced file needs.
  if (isWorkTable(base))
    sqlite3_exec(db_, QStringLiteral("PRAGMA %1.synchronous=OFF").arg(a->schema).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
  attached_.append(a);
}

// Nothing is detached while a transaction is open or a statement is live, since both still use the
// schemas.
void Connection::detachIdle() {
  if (inTransaction_ || liveStatements_ > 0) return;
  for (const auto& a : attached_) {
    if (a->ward) {
      detachServerTable(db_, a->table);
      continue;
    }
    // The temp triggers that refer to the schema are dropped before its DETACH.
    if (a->guarded)
      for (const QString& d : dropGuardStatements(a->guard)) sqlite3_exec(db_, d.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db_, QStringLiteral("DETACH %1").arg(a->schema).toUtf8().constData(), nullptr, nullptr, nullptr);
  }
  attached_.clear();
}

sqlite3_stmt* Connection::prepare(const QString& sql) {
  const QByteArray utf8 = sql.toUtf8();
  // The length rule is made only where rows are written: reading a table (most statements)
  // then costs no trigger.
  static const QRegularExpression writeRe(QStringLiteral("^\\s*(INSERT|UPDATE|REPLACE)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  const bool writing = writeRe.match(sql).hasMatch();
  // Tables attached earlier for reading get their triggers now. Tables this statement attaches
  // receive them in attach, through writing.
  if (writing)
    for (const auto& a : attached_)
      if (!guard(*a)) fail(translate(db_, sqlite3_errcode(db_), a->table));
  // Each "no such table" error attaches that one table and prepares again. For INSERT INTO A
  // SELECT * FROM B, the first try names A, the second B, and the third succeeds.
  for (int attempt = 0; attempt < 12; ++attempt) {
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &st, nullptr);
    if (rc == SQLITE_OK) return st;
    const QString msg = sqliteText(db_);
    sqlite3_finalize(st);
    static const QString noTable = QStringLiteral("no such table: ");
    // Any other error fails at once, with the SQL appended to the message.
    if (!msg.startsWith(noTable)) fail(translate(db_, rc, QString()) + QStringLiteral("\n") + sql);
    QString name = msg.mid(noTable.size()).trimmed();
    // A qualified name such as t3.X keeps only the part after the last dot.
    if (name.contains(QLatin1Char('.'))) name = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
    attach(name, writing);
  }
  // Reached after twelve attachments that still left a table missing.
  fail(QStringLiteral("SQL が使うテーブルが多すぎます: %1").arg(sql));
}

Rows Connection::query(const QString& sql, const QVariantList& params) {
  Statement st(*this, sql);
  // Parameters bind by position, in list order.
  for (int i = 0; i < params.size(); ++i) st.bind(i, params[i]);
  return st.query();
}

int Connection::exec(const QString& sql, const QVariantList& params) {
  Statement st(*this, sql);
  for (int i = 0; i < params.size(); ++i) st.bind(i, params[i]);
  return st.execute();
}

void Connection::begin() {
  // Nested transactions are refused rather than counted.
  if (inTransaction_) fail(QStringLiteral("トランザクションはすでに開始されています"));
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) fail(translate(db_, rc, QString()));
  inTransaction_ = true;
}

void Connection::commit() {
  if (!inTransaction_) return;
  const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  // A failed COMMIT is rolled back before the error is thrown, so the connection always leaves the
  // transaction.
  if (rc != SQLITE_OK) {
    const QString msg = translate(db_, rc, QString());
    rollback();
    fail(msg);
  }
  inTransaction_ = false;
  // The tables and their locks are let go once no statement is live.
  detachIdle();
}

void Connection::rollback() {
  if (!inTransaction_) return;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  inTransaction_ = false;
  // Triggers made inside the transaction went with it; tables kept attached need them back.
  for (const auto& a : attached_)
    if (a->guarded)
      for (const QString& g : a->guardStatements) {
        // IF NOT EXISTS skips the triggers made before the transaction, which survived the
        // rollback.
        QString ifNot = g;
        ifNot.replace(QLatin1String("CREATE TEMP TRIGGER "), QLatin1String("CREATE TEMP TRIGGER IF NOT EXISTS "));
        sqlite3_exec(db_, ifNot.toUtf8().constData(), nullptr, nullptr, nullptr);
      }
  detachIdle();
}

Transaction::~Transaction() {
  if (!done_) c_.rollback();
}

void Transaction::commit() {
  // done_ is set first, so the destructor does nothing even when commit throws; commit has rolled
  // back by then.
  done_ = true;
  c_.commit();
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Connection& c, const QString& sql) : c_(c), sql_(sql) {
  // Counted before preparing, so that a detachIdle inside attach releases none of the tables this
  // statement is attaching.
  ++c_.liveStatements_;
  try {
    stmt_ = c_.prepare(sql);
  } catch (...) {
    // On failure the count is restored, idle tables are released, and the error goes on to the
    // caller.
    --c_.liveStatements_;
    c_.detachIdle();
    throw;
  }
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
  --c_.liveStatements_;
  c_.detachIdle();
}

void Statement::bind(int index, const QVariant& v) {
  // Callers count from 0, while SQLite counts from 1.
  const int rc = bindValue(stmt_, index + 1, v);
  if (rc != SQLITE_OK) c_.fail(translate(c_.db_, rc, QString()));
}

void Statement::bind(const QString& name, const QVariant& v) {
  // The name must include its prefix character, as in ":Name"; SQLite gives 0 for an unknown name.
  const int i = sqlite3_bind_parameter_index(stmt_, name.toUtf8().constData());
  if (i <= 0) c_.fail(QStringLiteral("パラメータ %1 がありません: %2").arg(name, sql_));
  bind(i - 1, v);
}

void Statement::reset() {
  // Bindings survive a reset, so the statement can run again with the same parameters or new ones.
  sqlite3_reset(stmt_);
}

int Statement::execute() {
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
  }
  // The error text is read before the reset, which can change SQLite's current message.
  const QString err = rc == SQLITE_DONE ? QString() : translate(c_.db_, rc, QString());
  reset();
  if (!err.isNull()) c_.fail(err);
  // SQLite's count of rows changed by the connection's most recent INSERT, UPDATE or DELETE.
  return sqlite3_changes(c_.db_);
}

Rows Statement::query() {
  Rows out;
  const int n = sqlite3_column_count(stmt_);
  QList<int> kinds;  // declared kind per column, -1 when the column is an expression
  for (int c = 0; c < n; ++c) {
    out.columns << QString::fromUtf8(sqlite3_column_name(stmt_, c));
    kinds << columnKind(stmt_, c);
  }
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    QVariantList row;
    row.reserve(n);
    // Each value is converted according to its column's declared kind, or as an expression when
    // kinds[c] is -1.
    for (int c = 0; c < n; ++c) row << columnValue(stmt_, c, kinds[c]);
    out.data << row;
  }
  const QString err = rc == SQLITE_DONE ? QString() : translate(c_.db_, rc, QString());
  reset();
  if (!err.isNull()) c_.fail(err);
  return out;
}

}  // namespace lumera::db
