// SQL of a Connection over the ward's tables. Each table the connection's statements name is a
// virtual table of its in-memory database whose rows live on the server: SQLite evaluates the
// suite's SQL (its orders, functions and work tables stay local) and asks the server only for
// rows (by equality where it can) and for single-row writes, all with bound parameters. The
// connection's transaction is one server transaction too, committed when SQLite syncs, so that
// a failure there rolls back the whole of it.
#include <QHash>

#include <cstring>

#include "platform/db/server_engine.h"
#include "platform/db/sqlite_file.h"

namespace lumera::db::detail {

namespace {

constexpr char kModule[] = "lumera_ward";

struct WardTable {
  sqlite3_vtab base{};
  sqlite3* db = nullptr;
  ServerLink* link = nullptr;
  QString name;  // the server's name of the table
  TableDef def;
};

struct WardCursor {
  sqlite3_vtab_cursor base{};
  Rows rows;
  int at = 0;
};

// The definition of the table being made, handed from attachServerTable to xCreate.
thread_local const TableDef* pendingDef = nullptr;
thread_local ServerLink* pendingLink = nullptr;
thread_local QString pendingName;

int fail(sqlite3_vtab* vt, const QString& message) {
  sqlite3_free(vt->zErrMsg);
  // The prefix tells translate() that the text is ours already, in words a user can act on.
  vt->zErrMsg = sqlite3_mprintf("lumera: %s", message.toUtf8().constData());
  return SQLITE_ERROR;
}

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char** err) {
  if (!pendingDef || !pendingLink) {
    *err = sqlite3_mprintf("lumera: %s", "サーバーのテーブルはここでは作れません");
    return SQLITE_ERROR;
  }
  QStringList cols;
  for (const Field& f : pendingDef->fields) cols << quoted(f.name) + QLatin1Char(' ') + DeclaredType(f);
  const QByteArray decl = QStringLiteral("CREATE TABLE x(%1)").arg(cols.join(QStringLiteral(", "))).toUtf8();
  const int rc = sqlite3_declare_vtab(db, decl.constData());
  if (rc != SQLITE_OK) return rc;
  // A refused write is a constraint: an INSERT OR IGNORE goes on past it.
  sqlite3_vtab_config(db, SQLITE_VTAB_CONSTRAINT_SUPPORT, 1);
  // Made inside a transaction of the connection, the table counts as begun in it without a
  // call to xBegin: the server's transaction starts here.
  if (!sqlite3_get_autocommit(db) && !pendingLink->session->inTransaction()) {
    try {
      pendingLink->session->begin();
      pendingLink->failed = false;
    } catch (const Error& e) {
      *err = sqlite3_mprintf("lumera: %s", e.message().toUtf8().constData());
      return SQLITE_ERROR;
    }
  }
  auto* t = new WardTable;
  t->db = db;
  t->link = pendingLink;
  t->name = pendingName;
  t->def = *pendingDef;
  *out = &t->base;
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vt) {
  delete reinterpret_cast<WardTable*>(vt);
  return SQLITE_OK;
}

// Equality on a column goes to the server as a condition; SQLite checks every row again (the
// server's and SQLite's comparisons differ for mixed types), so the condition only narrows.
int bestIndex(sqlite3_vtab* vt, sqlite3_index_info* info) {
  auto* t = reinterpret_cast<WardTable*>(vt);
  QStringList used;
  int arg = 0;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (c.iColumn < -1 || c.iColumn >= t->def.fields.size()) continue;
    info->aConstraintUsage[i].argvIndex = ++arg;
    info->aConstraintUsage[i].omit = 0;
    used << QString::number(c.iColumn);
  }
  info->idxNum = arg;
  if (arg > 0) {
    info->idxStr = sqlite3_mprintf("%s", used.join(QLatin1Char(',')).toLatin1().constData());
    info->needToFreeIdxStr = 1;
  }
  info->estimatedCost = arg > 0 ? 10.0 : 1000.0;
  info->estimatedRows = arg > 0 ? 10 : 1000;
  return SQLITE_OK;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = &(new WardCursor)->base;
  return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<WardCursor*>(cur);
  return SQLITE_OK;
}

// A value of SQLite as the server takes it for a field of this kind; an invalid QVariant when
// the value cannot stand for one (the server is then not asked by it).
QVariant toServer(sqlite3_value* v, Kind kind, bool* fits = nullptr) {
  if (fits) *fits = true;
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) return QVariant();
  const auto text = [&] {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
  };
  switch (kind) {
    case Kind::Text:
    case Kind::Memo:
      if (type == SQLITE_BLOB && fits) *fits = false;
      return text();
    case Kind::Short:
    case Kind::Integer:
      if (type == SQLITE_INTEGER) return qlonglong(sqlite3_value_int64(v));
      if (type == SQLITE_FLOAT && sqlite3_value_double(v) == double(qlonglong(sqlite3_value_double(v))))
        return qlonglong(sqlite3_value_double(v));
      if (fits) *fits = false;
      return text();
    case Kind::Float:
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_value_double(v);
      if (fits) *fits = false;
      return text();
    case Kind::Date: {
      const QDate d = QDate::fromString(text(), Qt::ISODate);
      if (!d.isValid() && fits) *fits = false;
      return d.isValid() ? QVariant(d) : QVariant(text());
    }
    case Kind::Logical:
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_value_int64(v) != 0;
      if (fits) *fits = false;
      return text();
    case Kind::Picture:
      if (type == SQLITE_BLOB)
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
      if (fits) *fits = false;
      return text().toUtf8();
  }
  return text();
}

int filter(sqlite3_vtab_cursor* cur, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<WardCursor*>(cur);
  auto* t = reinterpret_cast<WardTable*>(cur->pVtab);
  ServerConnection& s = *t->link->session;
  QStringList cols{s.quote(QLatin1String(kRowIdColumn))};
  for (const Field& f : t->def.fields) cols << s.quote(f.name);
  QStringList where;
  QVariantList params;
  const QStringList used = idxNum > 0 && idxStr ? QString::fromLatin1(idxStr).split(QLatin1Char(',')) : QStringList();
  for (int i = 0; i < argc && i < used.size(); ++i) {
    const int col = used[i].toInt();
    bool fits = true;
    const QVariant v = col < 0 ? QVariant(qlonglong(sqlite3_value_int64(argv[i])))
                               : toServer(argv[i], t->def.fields[col].kind, &fits);
    if (col < 0 && sqlite3_value_type(argv[i]) != SQLITE_INTEGER) fits = false;
    if (!fits) continue;
    if (v.isNull()) {
      // "= NULL" holds for no row.
      where << QStringLiteral("false");
      continue;
    }
    params << v;
    where << QStringLiteral("%1 = $%2").arg(col < 0 ? s.quote(QLatin1String(kRowIdColumn)) : s.quote(t->def.fields[col].name))
                 .arg(params.size());
  }
  try {
    c->rows = s.query(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY 1")
                          .arg(cols.join(QLatin1Char(',')), s.table(t->name),
                               where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))),
                      params, t->name);
  } catch (const Error& e) {
    return fail(cur->pVtab, e.message());
  }
  c->at = 0;
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<WardCursor*>(cur)->at;
  return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<WardCursor*>(cur);
  return c->at >= c->rows.size();
}

// Values as a table file holds them: dates as ISO text, truths as 0 and 1.
int column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  auto* c = reinterpret_cast<WardCursor*>(cur);
  const QVariant& v = c->rows.data.at(c->at).at(i + 1);
  if (v.isNull()) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  switch (v.typeId()) {
    case QMetaType::Bool: sqlite3_result_int(ctx, v.toBool() ? 1 : 0); break;
    case QMetaType::LongLong: sqlite3_result_int64(ctx, v.toLongLong()); break;
    case QMetaType::Double: sqlite3_result_double(ctx, v.toDouble()); break;
    case QMetaType::QDate: {
      const QByteArray b = v.toDate().toString(Qt::ISODate).toUtf8();
      sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
      break;
    }
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      const QByteArray b = v.toString().toUtf8();
      sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
  }
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  auto* c = reinterpret_cast<WardCursor*>(cur);
  *out = c->rows.data.at(c->at).at(0).toLongLong();
  return SQLITE_OK;
}

int update(sqlite3_vtab* vt, int argc, sqlite3_value** argv, sqlite3_int64* newRowid) {
  auto* t = reinterpret_cast<WardTable*>(vt);
  ServerLink& link = *t->link;
  ServerConnection& s = *link.session;
  const QString rowCol = s.quote(QLatin1String(kRowIdColumn));
  if (!link.written.contains(t->name)) link.written << t->name;
  try {
    if (argc == 1) {
      s.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = $1").arg(s.table(t->name), rowCol), {qlonglong(sqlite3_value_int64(argv[0]))},
             t->name);
      return SQLITE_OK;
    }
    QStringList cols;
    QVariantList params;
    for (int i = 0; i < t->def.fields.size(); ++i) {
      cols << s.quote(t->def.fields[i].name);
      params << toServer(argv[2 + i], t->def.fields[i].kind);
    }
    const bool rowGiven = sqlite3_value_type(argv[1]) != SQLITE_NULL;
    // INSERT OR IGNORE: the server skips a row of a key it has, without an error that would end
    // its transaction.
    const bool ignore = sqlite3_vtab_on_conflict(t->db) == SQLITE_IGNORE;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
      // A row without a required field is passed over too, as a table file does; the server
      // would refuse it and end its transaction.
      if (ignore)
        for (int i = 0; i < t->def.fields.size(); ++i)
          if (t->def.fields[i].required && params[i].isNull()) return SQLITE_CONSTRAINT;
      QStringList ph;
      for (int i = 1; i <= params.size(); ++i) ph << QStringLiteral("$%1").arg(i);
      if (rowGiven) {
        cols << rowCol;
        params << qlonglong(sqlite3_value_int64(argv[1]));
        ph << QStringLiteral("$%1").arg(params.size());
      }
      const Rows r = s.query(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4 RETURNING %5")
                                 .arg(s.table(t->name), cols.join(QLatin1Char(',')), ph.join(QLatin1Char(',')),
                                      ignore ? QStringLiteral(" ON CONFLICT DO NOTHING") : QString(), rowCol),
                             params, t->name);
      if (r.isEmpty()) return SQLITE_CONSTRAINT;  // ignored, as asked
      *newRowid = r.value(0, 0).toLongLong();
      return SQLITE_OK;
    }
    QStringList sets;
    for (int i = 0; i < cols.size(); ++i) sets << QStringLiteral("%1 = $%2").arg(cols[i]).arg(i + 1);
    params << qlonglong(sqlite3_value_int64(argv[0]));
    const int oldAt = int(params.size());
    if (rowGiven && sqlite3_value_int64(argv[1]) != sqlite3_value_int64(argv[0])) {
      params << qlonglong(sqlite3_value_int64(argv[1]));
      sets << QStringLiteral("%1 = $%2").arg(rowCol).arg(params.size());
    }
    s.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = $%4").arg(s.table(t->name), sets.join(QStringLiteral(", ")), rowCol).arg(oldAt),
           params, t->name);
    return SQLITE_OK;
  } catch (const Error& e) {
    // Whatever this statement wrote before on the server may not be committed with the rest.
    if (s.inTransaction()) link.failed = true;
    return fail(vt, e.message());
  }
}

int begin(sqlite3_vtab* vt) {
  ServerLink& link = *reinterpret_cast<WardTable*>(vt)->link;
  try {
    if (!link.session->inTransaction()) {
      link.session->begin();
      link.failed = false;
      link.written.clear();
    }
  } catch (const Error& e) {
    return fail(vt, e.message());
  }
  return SQLITE_OK;
}

// The server commits before SQLite does: a refusal there still rolls back both.
int sync(sqlite3_vtab* vt) {
  ServerLink& link = *reinterpret_cast<WardTable*>(vt)->link;
  if (!link.session->inTransaction()) return SQLITE_OK;
  try {
    if (link.failed) {
      link.session->rollback();
      link.failed = false;
      return fail(vt, QStringLiteral("サーバー %1 への書き込みが途中で失敗したため、取り消しました").arg(link.session->server()));
    }
    notifyChanged(*link.session, link.written);
    link.written.clear();
    link.session->commit();
  } catch (const Error& e) {
    return fail(vt, e.message());
  }
  return SQLITE_OK;
}

int commit(sqlite3_vtab*) { return SQLITE_OK; }

int rollback(sqlite3_vtab* vt) {
  ServerLink& link = *reinterpret_cast<WardTable*>(vt)->link;
  link.failed = false;
  link.written.clear();
  try {
    link.session->rollback();
  } catch (const Error&) {
    // A session the server lost rolled back by itself.
  }
  return SQLITE_OK;
}

sqlite3_module makeModule() {
  sqlite3_module m{};
  m.iVersion = 1;
  m.xCreate = connect;
  m.xConnect = connect;
  m.xBestIndex = bestIndex;
  m.xDisconnect = disconnect;
  m.xDestroy = disconnect;  // dropping it here never drops the ward's table
  m.xOpen = open;
  m.xClose = close;
  m.xFilter = filter;
  m.xNext = next;
  m.xEof = eof;
  m.xColumn = column;
  m.xRowid = rowid;
  m.xUpdate = update;
  m.xBegin = begin;
  m.xSync = sync;
  m.xCommit = commit;
  m.xRollback = rollback;
  return m;
}

const sqlite3_module& module() {
  static const sqlite3_module m = makeModule();
  return m;
}

}  // namespace

ServerLink::ServerLink(const Location& loc) : place(loc.server()), session(takeSession(*loc.server())) {}

ServerLink::~ServerLink() {
  try {
    if (session && session->inTransaction()) session->rollback();
  } catch (const Error&) {
  }
}

void attachServerTable(sqlite3* db, ServerLink& link, const QString& base) {
  // Registered once per connection, on its first table of the ward.
  if (!link.moduleRegistered) {
    if (sqlite3_create_module_v2(db, kModule, &module(), nullptr, nullptr) != SQLITE_OK)
      throw Error(translate(db, sqlite3_errcode(db), base));
    link.moduleRegistered = true;
  }
  // The structure as this process knows it: a plan opened is four tables, each once a question
  // to the catalog before.
  const ServerTableRef ref = requireServerRef(*link.session, base);
  const QString name = ref.name;
  const TableDef def = serverStructure(*link.session, ref);
  pendingDef = &def;
  pendingLink = &link;
  pendingName = name;
  const QByteArray sql = QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING %2").arg(quoted(base), QLatin1String(kModule)).toUtf8();
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err);
  pendingDef = nullptr;
  pendingLink = nullptr;
  pendingName.clear();
  const QString msg = err ? QString::fromUtf8(err) : QString();
  sqlite3_free(err);
  if (rc != SQLITE_OK) throw Error(msg.startsWith(QLatin1String("lumera: ")) ? msg.mid(8) : translate(db, rc, base));
}

void detachServerTable(sqlite3* db, const QString& base) {
  const QByteArray sql = QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoted(base)).toUtf8();
  sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

}  // namespace lumera::db::detail
