#include "platform/db/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <strings.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <QVarLengthArray>

#include "platform/db/lock.h"
#include "platform/text/collate.h"
#include "platform/text/sjis.h"

namespace lumera::db {

Error::Error(const QString& message, Reason reason)
    : std::runtime_error(message.toStdString()), message_(message), reason_(reason) {}

// ---------------------------------------------------------------------------------------------
// Definitions

int TableDef::fieldIndex(const QString& n) const {
  for (int i = 0; i < fields.size(); ++i)
    if (fields[i].name == n) return i;
  return -1;
}

const Index* TableDef::key() const {
  for (const Index& i : indexes)
    if (i.unique) return &i;
  return nullptr;
}

QDate ZeroDate() { return QDate(1899, 12, 30); }

bool IsDateSet(const QVariant& v) {
  if (v.isNull()) return false;
  QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
  return d.isValid() && d > ZeroDate();
}

QString BaseName(const QString& tableName) {
  QString n = tableName;
  if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) n.chop(3);
  return n;
}

int Rows::column(const QString& name) const { return int(columns.indexOf(name)); }

QVariant Rows::value(int row, const QString& col) const {
  const int c = column(col);
  if (c < 0) throw Error(QStringLiteral("項目 %1 は結果にありません").arg(col));
  return data.at(row).at(c);
}

QString DeclaredType(const Field& f) {
  switch (f.kind) {
    case Kind::Text: return QStringLiteral("CHAR(%1)").arg(f.size);
    // The words "MEMO TEXT" keep the memo kind visible and give the column text affinity: a
    // bare MEMO would turn a memo "0012" into the number 12.
    case Kind::Memo: return QStringLiteral("MEMO TEXT");
    case Kind::Short: return QStringLiteral("SMALLINT");
    case Kind::Integer: return QStringLiteral("INTEGER");
    case Kind::Float: return QStringLiteral("DOUBLE");
    case Kind::Date: return QStringLiteral("DATE");
    case Kind::Logical: return QStringLiteral("BOOLEAN");
    case Kind::Picture: return QStringLiteral("BLOB");
  }
  return {};
}

bool FieldFromDeclaredType(const QString& declIn, Field* f) {
  const QString decl = declIn.trimmed().toUpper();
  static const QRegularExpression charRe(QStringLiteral("^CHAR\\((\\d+)\\)$"));
  const auto m = charRe.match(decl);
  if (m.hasMatch()) {
    f->kind = Kind::Text;
    f->size = m.captured(1).toInt();
    return true;
  }
  f->size = 0;
  if (decl == QLatin1String("MEMO TEXT")) f->kind = Kind::Memo;
  else if (decl == QLatin1String("SMALLINT")) f->kind = Kind::Short;
  else if (decl == QLatin1String("INTEGER")) f->kind = Kind::Integer;
  else if (decl == QLatin1String("DOUBLE")) f->kind = Kind::Float;
  else if (decl == QLatin1String("DATE")) f->kind = Kind::Date;
  else if (decl == QLatin1String("BOOLEAN")) f->kind = Kind::Logical;
  else if (decl == QLatin1String("BLOB")) f->kind = Kind::Picture;
  else return false;
  return true;
}

namespace {

QString quoted(const QString& ident) {
  QString q = ident;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// Work tables hold scratch data that every program empties before use; they need no fsync.
bool isWorkTable(const QString& base) {
  static const char* prefixes[] = {"WK_", "WI_", "WP_", "wkM_", "wkMI_", "Template_"};
  for (const char* p : prefixes)
    if (base.startsWith(QLatin1String(p), Qt::CaseInsensitive)) return true;
  return false;
}

// The byte limit of a text field is kept in two places. The table file holds a named CHECK on
// the length in characters, which stock SQLite tools evaluate too (a character is at least one
// byte, so the bound is necessary); the engine adds the exact Shift-JIS rule as temporary
// triggers on every connection that writes, so a row of a window, an INSERT … SELECT or a
// restored copy meets it. Either failure names the field and the limit.
// Tables of older versions called lumera_sjis_len() from their CHECKs; the function stays
// registered so they keep working until upgrade() rewrites them.
const char kLenFn[] = "lumera_sjis_len";
const QString kLenPrefix = QStringLiteral("bytes:");

QString sqlLiteral(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\''), QLatin1String("\'\'"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// lumera_len_guard('bytes:<field>:<limit>', value, …): fails the statement with the first rule
// a value breaks, as a constraint; NULL when every value keeps its rule.
const char kGuardFn[] = "lumera_len_guard";

void lenGuardFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i + 1 < argc; i += 2) {
    if (sqlite3_value_type(argv[i + 1]) == SQLITE_NULL) continue;
    const unsigned char* v = sqlite3_value_text(argv[i + 1]);
    const int n = sqlite3_value_bytes(argv[i + 1]);
    const char* rule = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    const char* colon = rule ? std::strrchr(rule, ':') : nullptr;
    if (!colon) continue;
    const int limit = std::atoi(colon + 1);
    // A text within the limit in UTF-8 bytes is within it in Shift-JIS bytes too.
    if (n <= limit) continue;
    if (text::sjisLengthUtf8(v, n) > limit) {
      sqlite3_result_error(ctx, rule, -1);
      sqlite3_result_error_code(ctx, SQLITE_CONSTRAINT);
      return;
    }
  }
  sqlite3_result_null(ctx);
}

void sjisLenFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  const unsigned char* s = sqlite3_value_text(argv[0]);
  const int n = sqlite3_value_bytes(argv[0]);
  sqlite3_result_int(ctx, text::sjisLengthUtf8(s, n));
}

// lumera_sjis_left(text, bytes): the longest start of the text within the bytes.
const char kLeftFn[] = "lumera_sjis_left";

void sjisLeftFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  const QByteArray cut = text::sjisLeft(s, sqlite3_value_int(argv[1])).toUtf8();
  sqlite3_result_text(ctx, cut.constData(), int(cut.size()), SQLITE_TRANSIENT);
}

QStringList createStatements(const TableDef& def, const QString& name) {
  QStringList cols;
  for (const Field& f : def.fields) {
    QString c = quoted(f.name) + QLatin1Char(' ') + DeclaredType(f);
    if (f.required) c += QStringLiteral(" NOT NULL");
    if (f.kind == Kind::Text)
      c += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) <= %3)")
               .arg(quoted(kLenPrefix + f.name + QLatin1Char(':') + QString::number(f.size)), quoted(f.name))
               .arg(f.size);
    cols << c;
  }
  QStringList out;
  out << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), cols.join(QStringLiteral(", ")));
  for (const Index& ix : def.indexes) {
    QStringList f;
    for (const QString& n : ix.fields) f << quoted(n);
    out << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
               .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(ix.name), quoted(name),
                    f.join(QStringLiteral(", ")));
  }
  return out;
}

QString sqliteText(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// The exact length rule of the text fields of table (in schema) as two temporary triggers named
// after prefix; empty when the table has no text field. The triggers hand every text with its
// rule to one function call (a few for wide tables: a call takes at most 127 arguments), which
// is far cheaper to parse and to run than a test per field.
QStringList guardStatements(const QList<Field>& fields, const QString& schema, const QString& table,
                            const QString& prefix) {
  QStringList calls, args;
  auto flush = [&] {
    if (!args.isEmpty()) calls << QStringLiteral("%1(%2)").arg(QLatin1String(kGuardFn), args.join(QLatin1Char(',')));
    args.clear();
  };
  for (const Field& f : fields) {
    if (f.kind != Kind::Text) continue;
    args << sqlLiteral(kLenPrefix + f.name + QLatin1Char(':') + QString::number(f.size)) << QStringLiteral("NEW.") + quoted(f.name);
    if (args.size() >= 120) flush();
  }
  flush();
  if (calls.isEmpty()) return {};
  const QString body = QStringLiteral("BEGIN SELECT %1; END").arg(calls.join(QLatin1Char(',')));
  const QString on = quoted(schema) + QLatin1Char('.') + quoted(table);
  return {QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE INSERT ON %2 %3").arg(quoted(prefix + QStringLiteral("_i")), on, body),
          QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE UPDATE ON %2 %3").arg(quoted(prefix + QStringLiteral("_u")), on, body)};
}

QStringList dropGuardStatements(const QString& prefix) {
  return {QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoted(prefix + QStringLiteral("_i"))),
          QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoted(prefix + QStringLiteral("_u")))};
}

// The engine's answer in words a user can act on.
QString translate(sqlite3* db, int rc, const QString& table) {
  const QString raw = db ? sqliteText(db) : QString::fromUtf8(sqlite3_errstr(rc));
  const int primary = rc & 0xFF;
  const QString where = table.isEmpty() ? QString() : QStringLiteral("テーブル %1: ").arg(BaseName(table));
  if (primary == SQLITE_CONSTRAINT) {
    static const QRegularExpression lenRe(QStringLiteral("^(?:CHECK constraint failed: )?bytes:(.*):(\\d+)$"));
    auto m = lenRe.match(raw);
    if (m.hasMatch()) {
      const int bytes = m.captured(2).toInt();
      return where + QStringLiteral("「%1」が長すぎます。%2バイト（全角%3文字）までです。")
                         .arg(m.captured(1)).arg(bytes).arg(bytes / 2);
    }
    if (raw.startsWith(QLatin1String("NOT NULL constraint failed: "))) {
      QString f = raw.mid(28);
      f = f.mid(f.lastIndexOf(QLatin1Char('.')) + 1);
      return where + QStringLiteral("「%1」は必ず入力してください。").arg(f);
    }
    if (raw.startsWith(QLatin1String("UNIQUE constraint failed: "))) {
      QStringList fs;
      for (const QString& part : raw.mid(26).split(QStringLiteral(", ")))
        fs << part.mid(part.lastIndexOf(QLatin1Char('.')) + 1);
      return where + QStringLiteral("同じキー（%1）の行がすでにあります。").arg(fs.join(QStringLiteral(", ")));
    }
    return where + QStringLiteral("データが条件に合いません（%1）").arg(raw);
  }
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return where + QStringLiteral("他のプログラムが使用中です。しばらくしてから、もう一度実行してください。");
    case SQLITE_FULL:
      return where + QStringLiteral("ディスクの空き容量が足りません。");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return where + QStringLiteral("テーブルのファイルが壊れているか、テーブルではありません（%1）").arg(raw);
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return where + QStringLiteral("書き込みできません（%1）").arg(raw);
    case SQLITE_CANTOPEN:
      return where + QStringLiteral("ファイルを開けません（%1）").arg(raw);
    case SQLITE_IOERR:
      return where + QStringLiteral("ファイルの読み書きでエラーが発生しました（%1）").arg(raw);
    default:
      return where + QStringLiteral("データベースエラー: %1").arg(raw);
  }
}

// SQLite's memory statistics put one process-wide mutex around every allocation; with the
// plan list reading headers on several threads, the threads spent most of their time queueing
// on it (the list took longer on two threads than a single plain pass). Nothing here reads the
// statistics or sets a heap limit. Settings must be made before SQLite initialises, which the
// first connection does; static initialisation runs before any of them.
const bool kSqliteConfigured = [] {
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return true;
}();

sqlite3* openDb(const QString& path, bool readOnly = false, bool create = false) {
  sqlite3* db = nullptr;
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = translate(db, rc, QFileInfo(path).completeBaseName());
    sqlite3_close(db);
    throw Error(msg + QStringLiteral(" [%1]").arg(path));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 2000);
  sqlite3_create_function_v2(db, kLenFn, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sjisLenFn,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, kLeftFn, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sjisLeftFn, nullptr,
                             nullptr, nullptr);
  sqlite3_create_function_v2(db, kGuardFn, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, lenGuardFn,
                             nullptr, nullptr, nullptr);
  // Japanese texts are listed in the order users of the original saw (platform/text/collate.h).
  sqlite3_create_collation_v2(db, text::kCp932Collation, SQLITE_UTF8, nullptr,
                              [](void*, int na, const void* a, int nb, const void* b) { return text::compareCp932Utf8(a, na, b, nb); },
                              nullptr);
  sqlite3_create_collation_v2(db, text::kKanaCollation, SQLITE_UTF8, nullptr,
                              [](void*, int na, const void* a, int nb, const void* b) { return text::compareKanaUtf8(a, na, b, nb); },
                              nullptr);
  return db;
}

// One connection on one table file, closed on scope exit.
class FileDb {
 public:
  FileDb(const QString& path, bool readOnly = false, bool create = false)
      : path_(path), db_(openDb(path, readOnly, create)) {}
  ~FileDb() { sqlite3_close_v2(db_); }
  sqlite3* handle() const { return db_; }

  void exec(const QString& sql, const QString& table = {}) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) throw Error(translate(db_, rc, table));
  }
  // First column of every row.
  QStringList column(const QString& sql, const QString& bindText = {}) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr);
    if (rc != SQLITE_OK) throw Error(translate(db_, rc, QFileInfo(path_).completeBaseName()));
    if (!bindText.isNull()) {
      const QByteArray b = bindText.toUtf8();
      sqlite3_bind_text(st, 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    QStringList out;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw Error(translate(db_, rc, QFileInfo(path_).completeBaseName()));
    return out;
  }
  // The name of the one table the file holds.
  QString tableName(const QString& schema = QStringLiteral("main")) {
    const QStringList t = column(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' "
                                                "AND name NOT LIKE 'sqlite_%' ORDER BY rowid LIMIT 1")
                                     .arg(quoted(schema)));
    if (t.isEmpty())
      throw Error(QStringLiteral("テーブルのファイルにテーブルがありません: %1").arg(path_));
    return t.first();
  }

 private:
  QString path_;
  sqlite3* db_;
};

TableDef readStructure(FileDb& f, const QString& schema = QStringLiteral("main")) {
  TableDef def;
  def.name = f.tableName(schema);
  sqlite3_stmt* st = nullptr;
  const QString sql = QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoted(schema), quoted(def.name));
  int rc = sqlite3_prepare_v2(f.handle(), sql.toUtf8().constData(), -1, &st, nullptr);
  if (rc != SQLITE_OK) throw Error(translate(f.handle(), rc, def.name));
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    Field fd;
    fd.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    const QString decl = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    if (!FieldFromDeclaredType(decl, &fd)) {
      sqlite3_finalize(st);
      throw Error(QStringLiteral("テーブル %1 の項目 %2 の型「%3」は扱えません").arg(def.name, fd.name, decl));
    }
    fd.required = sqlite3_column_int(st, 3) != 0;
    def.fields << fd;
  }
  sqlite3_finalize(st);
  const QStringList names = f.column(
      QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='index' AND sql IS NOT NULL "
                     "AND tbl_name = ? ORDER BY rowid").arg(quoted(schema)),
      def.name);
  for (const QString& n : names) {
    Index ix;
    ix.name = n;
    ix.fields = f.column(QStringLiteral("SELECT name FROM pragma_index_info(?, %1) ORDER BY seqno")
                             .arg(QStringLiteral("'") + schema + QStringLiteral("'")),
                         n);
    const QStringList sqlText = f.column(
        QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type='index' AND name = ?").arg(quoted(schema)), n);
    ix.unique = !sqlText.isEmpty() && sqlText.first().startsWith(QLatin1String("CREATE UNIQUE"), Qt::CaseInsensitive);
    def.indexes << ix;
  }
  return def;
}

// The condition under which a text of the field breaks its limit: its characters alone (each at
// most two bytes) clear most rows without counting bytes.
QString overLimitCondition(const Field& f) {
  return QStringLiteral("(length(%1) * 2 > %2 AND %3(%1) > %2)").arg(quoted(f.name)).arg(f.size).arg(QLatin1String(kLenFn));
}

QList<OverLimit> overLimitIn(FileDb& f, const TableDef& def) {
  QStringList cols;
  QList<const Field*> fields;
  for (const Field& fd : def.fields) {
    if (fd.kind != Kind::Text || fd.size <= 0) continue;
    const QString cond = overLimitCondition(fd);
    cols << QStringLiteral("count(CASE WHEN %1 THEN 1 END)").arg(cond)
         << QStringLiteral("max(CASE WHEN %1 THEN %2(%3) END)").arg(cond, QLatin1String(kLenFn), quoted(fd.name));
    fields << &fd;
  }
  QList<OverLimit> out;
  if (cols.isEmpty()) return out;
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QLatin1Char(',')), quoted(def.name)).toUtf8();
  int rc = sqlite3_prepare_v2(f.handle(), sql.constData(), int(sql.size()), &st, nullptr);
  if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
    for (int i = 0; i < fields.size(); ++i)
      if (const int rows = sqlite3_column_int(st, 2 * i); rows > 0)
        out << OverLimit{fields[i]->name, fields[i]->size, rows, sqlite3_column_int(st, 2 * i + 1)};
  sqlite3_finalize(st);
  if (rc != SQLITE_ROW) throw Error(translate(f.handle(), rc, def.name));
  return out;
}

QString tempPathIn(const QString& dir, const QString& base) {
  return QStringLiteral("%1/.tmp-%2-%3-%4.db")
      .arg(dir, base.toLower())
      .arg(::getpid())
      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

void removeFileAndJournal(const QString& path) {
  QFile::remove(path);
  QFile::remove(path + QStringLiteral("-journal"));
}

void syncDir(const QString& dir) {
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void syncFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const QString why = QString::fromLocal8Bit(strerror(errno));
    if (fd >= 0) ::close(fd);
    throw Error(QStringLiteral("ファイルをディスクに書き込めません: %1 (%2)").arg(path, why));
  }
  ::close(fd);
}

void checkName(const QString& table) {
  const QString b = BaseName(table);
  if (b.isEmpty() || b.contains(QLatin1Char('/')) || b.contains(QLatin1Char('\\')) ||
      b.startsWith(QLatin1Char('.')) || b.contains(QChar(0)))
    throw Error(QStringLiteral("テーブル名が正しくありません: 「%1」").arg(table));
}

// Only a regular file is a table. A symbolic link could lead a restore to a file outside the
// folder, and a FIFO or a device would hang or fail whoever opens it.
bool isRegularFile(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// What an entry that is not a regular file is, in words; empty for a regular file or none.
QString irregularKind(const QString& path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) return QStringLiteral("シンボリックリンク");
  if (S_ISDIR(st.st_mode)) return QStringLiteral("フォルダ");
  return QStringLiteral("特殊なファイル");
}

// An entry of the folder named like the table (without regard to case) that is not a regular
// file, as "<path>（<kind>）"; empty when there is none.
QString irregularEntry(const QString& dir, const QString& table) {
  const QString want = BaseName(table) + QStringLiteral(".db");
  const QString exact = dir + QLatin1Char('/') + want;
  if (const QString k = irregularKind(exact); !k.isEmpty()) return exact + QStringLiteral("（") + k + QStringLiteral("）");
  DIR* d = ::opendir(QFile::encodeName(dir).constData());
  if (!d) return {};
  QString found;
  while (dirent* e = ::readdir(d)) {
    const QString name = QFile::decodeName(e->d_name);
    if (name.compare(want, Qt::CaseInsensitive) != 0) continue;
    const QString path = dir + QLatin1Char('/') + name;
    if (const QString k = irregularKind(path); !k.isEmpty()) {
      found = path + QStringLiteral("（") + k + QStringLiteral("）");
      break;
    }
  }
  ::closedir(d);
  return found;
}

[[noreturn]] void notRegular(const QString& table, const QString& entry) {
  throw Error(QStringLiteral("テーブル %1 は通常のファイルではないため使えません: %2").arg(BaseName(table), entry));
}

// A table that is not there; an entry of its name that is no regular file is named as such.
[[noreturn]] void missing(const QString& dir, const QString& table) {
  if (const QString entry = irregularEntry(dir, table); !entry.isEmpty()) notRegular(table, entry);
  throw Error(QStringLiteral("テーブル %1 がありません（%2）").arg(BaseName(table), dir));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Location

namespace {

// Opens a table file for reading so that a write a killed program left half done (a hot
// journal) is rolled back: that needs write access, which a backup medium may not give.
std::unique_ptr<FileDb> openForReading(const QString& path) {
  try {
    return std::make_unique<FileDb>(path);
  } catch (const Error&) {
    return std::make_unique<FileDb>(path, true);
  }
}

// Fills the new file f (empty, main schema) with a copy of the table in the file srcPath under
// the name destName: structure, rows, then indexes. Rows from another folder (a backup medium)
// meet the exact length rule; rows of this folder's tables met it when they were written.
void buildCopy(FileDb& f, const QString& srcPath, const QString& srcLabel, const QString& destName, bool guard) {
  f.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
  sqlite3_stmt* st = nullptr;
  const QByteArray p = srcPath.toUtf8();
  if (sqlite3_prepare_v2(f.handle(), "ATTACH ? AS src", -1, &st, nullptr) != SQLITE_OK)
    throw Error(translate(f.handle(), sqlite3_errcode(f.handle()), srcLabel));
  sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw Error(translate(f.handle(), rc, srcLabel));
  // One read transaction over the source for its structure and rows: each statement on its own
  // took and gave back the file's locks again.
  f.exec(QStringLiteral("BEGIN"));
  // Said here of the source by its name: further on, the error would name the new file, a
  // temporary one the user never sees.
  if (f.column(QStringLiteral("SELECT name FROM src.sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' LIMIT 1"))
          .isEmpty())
    throw Error(QStringLiteral("テーブル %1 のファイルにテーブルがありません（空のファイルか、テーブルではありません）: %2")
                    .arg(BaseName(srcLabel), srcPath));
  TableDef def = readStructure(f, QStringLiteral("src"));
  const QString srcTable = def.name;
  const QList<Index> indexes = def.indexes;
  def.indexes.clear();
  for (const QString& s : createStatements(def, destName)) f.exec(s, destName);
  if (guard)
    for (const QString& s : guardStatements(def.fields, QStringLiteral("main"), destName, QStringLiteral("guard")))
      f.exec(s, destName);
  f.exec(QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%2").arg(quoted(destName), quoted(srcTable)), destName);
  def.fields.clear();
  def.indexes = indexes;
  const QStringList ix = createStatements(def, destName);
  for (int i = 1; i < ix.size(); ++i) f.exec(ix[i], destName);
  f.exec(QStringLiteral("COMMIT"));
  f.exec(QStringLiteral("DETACH src"));
}

// Copies the table file srcPath into the new file tmp page by page, which costs a fraction of
// buildCopy's rebuild, but only where the result is what buildCopy would make: the one table
// under destName in the form this version writes, with its indexes and nothing else, sound
// pages, and (guard: rows from another folder) every text within its field's length. False when
// that is not so or anything fails; tmp is then gone and buildCopy does the work (and reports).
bool pageCopy(const QString& tmp, const QString& srcPath, const QString& destName, bool guard) {
  try {
    FileDb f(tmp, false, true);
    f.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
    {
      // A read transaction on the source for the whole copy: a writer's commit waits for it.
      FileDb src(srcPath, true);
      // Pages of a file in write-ahead log mode would carry the mode over into the copy (the
      // mode shows once the file has been read).
      src.column(QStringLiteral("SELECT count(*) FROM sqlite_master"));
      if (src.column(QStringLiteral("PRAGMA journal_mode")) != QStringList{QStringLiteral("delete")})
        throw Error(QString());
      sqlite3_backup* b = sqlite3_backup_init(f.handle(), "main", src.handle(), "main");
      if (!b) throw Error(QString());
      const int rc = sqlite3_backup_step(b, -1);
      if (sqlite3_backup_finish(b) != SQLITE_OK || rc != SQLITE_DONE) throw Error(QString());
    }
    f.exec(QStringLiteral("BEGIN"));
    const TableDef def = readStructure(f);
    if (def.name != destName) throw Error(QString());
    const QStringList schema = f.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
    if (schema != createStatements(def, destName)) throw Error(QString());
    if (guard) {
      QStringList over;
      for (const Field& fd : def.fields)
        if (fd.kind == Kind::Text && fd.size > 0)
          over << QStringLiteral("%1(%2) > %3").arg(QLatin1String(kLenFn), quoted(fd.name)).arg(fd.size);
      if (!over.isEmpty() &&
          !f.column(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(quoted(destName), over.join(QStringLiteral(" OR "))))
               .isEmpty())
        throw Error(QString());
    }
    if (f.column(QStringLiteral("PRAGMA quick_check")) != QStringList{QStringLiteral("ok")}) throw Error(QString());
    f.exec(QStringLiteral("COMMIT"));
    return true;
  } catch (const Error&) {
  }
  removeFileAndJournal(tmp);
  return false;
}

bool processAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

// The intent record of a grouped replacement: ".intent-<pid>-<random>.txt", a line
// "<temporary file>\t<table file>" for each table, in the order of the renames; of a grouped
// deletion, a line "#<identity>\t<table file>" for each table to go (fileIdentity).
const QRegularExpression& intentRe() {
  static const QRegularExpression re(QStringLiteral("^\\.intent-(\\d+)-[0-9a-f]{8}\\.(txt|part)$"));
  return re;
}

QList<QPair<QString, QString>> readIntent(const QString& path) {
  QList<QPair<QString, QString>> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() != 2) return {};
    const QString tmp = QString::fromUtf8(parts[0]), fin = QString::fromUtf8(parts[1]);
    // Only bare names of this folder: a damaged record must not reach elsewhere.
    if (tmp.contains(QLatin1Char('/')) || fin.contains(QLatin1Char('/')) || !fin.endsWith(QLatin1String(".db")) ||
        fin.startsWith(QLatin1Char('.')) || (!tmp.startsWith(QLatin1String(".tmp-")) && !tmp.startsWith(QLatin1Char('#'))))
      return {};
    out << qMakePair(tmp, fin);
  }
  return out;
}

void writeFileDurably(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw Error(QStringLiteral("ファイルを作成できません: %1 (%2)").arg(path, QString::fromLocal8Bit(strerror(errno))));
  const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
  const QString why = QString::fromLocal8Bit(strerror(errno));
  ::close(fd);
  if (!ok) {
    QFile::remove(path);
    throw Error(QStringLiteral("ファイルを書き込めません: %1 (%2)").arg(path, why));
  }
}

bool renameFile(const QString& from, const QString& to) {
  return ::renameat(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData()) == 0;
}

// What tells one file from another that later takes its name (a plan saved again under a
// serial whose deletion a killed program left unfinished): "#<inode>:<modification time>".
QString fileIdentity(const QString& path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("#");
  return QStringLiteral("#%1:%2.%3").arg(qulonglong(st.st_ino)).arg(qlonglong(st.st_mtim.tv_sec)).arg(qlonglong(st.st_mtim.tv_nsec));
}

// Puts an intent record with the given lines durably into dir; returns its path. A record is
// written whole under a name recover() ignores and then renamed, so it is never read half.
QString writeIntent(const QString& dir, const QByteArray& lines) {
  const QString stem = QStringLiteral("%1/.intent-%2-%3")
                           .arg(dir)
                           .arg(::getpid())
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  writeFileDurably(stem + QStringLiteral(".part"), lines);
  if (!renameFile(stem + QStringLiteral(".part"), stem + QStringLiteral(".txt"))) {
    QFile::remove(stem + QStringLiteral(".part"));
    throw Error(QStringLiteral("テーブルを置き換えられません: %1").arg(QString::fromLocal8Bit(strerror(errno))));
  }
  syncDir(dir);
  return stem + QStringLiteral(".txt");
}

}  // namespace

Location::Location(const QString& dir) {
  QString d = QDir::cleanPath(dir);
  dir_ = d;
}

QString Location::newFilePath(const QString& table) const {
  checkName(table);
  return dir_ + QLatin1Char('/') + BaseName(table) + QStringLiteral(".db");
}

QString Location::filePath(const QString& table) const {
  checkName(table);
  const QString base = BaseName(table);
  const QString exact = dir_ + QLatin1Char('/') + base + QStringLiteral(".db");
  // Only a regular file is a table: a folder or a FIFO of that name would hang or fail later,
  // and a link could lead anywhere.
  if (isRegularFile(exact)) return exact;
  // Names compare without regard to case, as they always have on the ward's machines. One
  // unsorted pass over the folder: a backup writes thousands of tables that do not exist yet
  // into one folder, and a sorted listing per table made that quadratic.
  DIR* d = ::opendir(QFile::encodeName(dir_).constData());
  if (!d) return {};
  const QString want = base + QStringLiteral(".db");
  const QByteArray wantBytes = QFile::encodeName(want);
  QString found;
  while (dirent* e = ::readdir(d)) {
    // Case changes keep the length of a name (the names are ASCII apart from caseless Japanese).
    if (std::strlen(e->d_name) != size_t(wantBytes.size()) || e->d_name[0] == '.') continue;
    const QString name = QFile::decodeName(e->d_name);
    if (name.compare(want, Qt::CaseInsensitive) != 0) continue;
    // Only a regular file is a table; of several spellings the first in name order wins.
    if (isRegularFile(dir_ + QLatin1Char('/') + name) && (found.isEmpty() || name < found)) found = name;
  }
  ::closedir(d);
  return found.isEmpty() ? QString() : dir_ + QLatin1Char('/') + found;
}

void Location::require(const QString& table) const {
  if (filePath(table).isEmpty()) missing(dir_, table);
}

QStringList Location::tables() const {
  QDir d(dir_);
  QStringList out;
  for (const QString& e : d.entryList({QStringLiteral("*.db")}, QDir::Files | QDir::NoSymLinks))
    if (!e.startsWith(QLatin1Char('.'))) out << BaseName(e);
  return out;
}

QStringList Location::irregularTables() const {
  QStringList out;
  QDir d(dir_);
  for (const QString& e : d.entryList({QStringLiteral("*.db")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    if (!e.startsWith(QLatin1Char('.')) && !isRegularFile(d.filePath(e))) out << e;
  return out;
}

OpenTable Location::open(const QString& table, bool exclusive) const {
  if (filePath(table).isEmpty()) missing(dir_, table);
  return OpenTable(exclusive ? TableLock::exclusive(dir_, table) : TableLock::shared(dir_, table));
}

StepLock Location::lockStep(const QString& name, const QString& busyText, int waitMs) const {
  return StepLock(TableLock::step(dir_, name, busyText, waitMs));
}

std::vector<OpenTable> Location::hold(const QStringList& tables) const {
  std::vector<OpenTable> held;
  for (const QString& t : tables) held.push_back(open(t));
  return held;
}

void Location::create(const TableDef& def) const {
  checkName(def.name);
  if (!QFileInfo(dir_).isDir()) throw Error(QStringLiteral("フォルダがありません: %1").arg(dir_));
  if (exists(def.name))
    throw Error(QStringLiteral("テーブル %1 はすでにあります（%2）").arg(BaseName(def.name), dir_));
  const QString tmp = tempPathIn(dir_, BaseName(def.name));
  try {
    {
      FileDb f(tmp, false, true);
      f.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
      f.exec(QStringLiteral("BEGIN"));
      for (const QString& s : createStatements(def, BaseName(def.name))) f.exec(s, def.name);
      f.exec(QStringLiteral("COMMIT"));
    }
    syncFile(tmp);
    // Never overwrite a table that appeared meanwhile.
    if (::renameat2(AT_FDCWD, QFile::encodeName(tmp).constData(), AT_FDCWD,
                    QFile::encodeName(newFilePath(def.name)).constData(), RENAME_NOREPLACE) != 0)
      throw Error(QStringLiteral("テーブル %1 を作成できません: %2").arg(BaseName(def.name), QString::fromLocal8Bit(strerror(errno))));
    syncDir(dir_);
  } catch (...) {
    removeFileAndJournal(tmp);
    throw;
  }
}

TableDef Location::structure(const QString& table) const {
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::shared(dir_, table);
  FileDb f(path, true);
  return readStructure(f);
}

void Location::empty(const QString& table, int waitMs) const {
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::exclusive(dir_, table, waitMs);
  FileDb f(path);
  if (isWorkTable(BaseName(table))) f.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  f.exec(QStringLiteral("DELETE FROM %1").arg(quoted(f.tableName())), table);
}

void Location::remove(const QString& table) const { remove(QStringList{table}); }

void Location::remove(const QStringList& tables) const {
  QList<std::shared_ptr<TableLock>> locks;
  QStringList paths;
  for (const QString& t : tables) {
    const QString path = filePath(t);
    if (path.isEmpty()) continue;
    locks << TableLock::exclusive(dir_, t);
    paths << path;
  }
  if (paths.isEmpty()) return;
  // Tables that go together (a plan's four) go all or none: an intent record naming them is on
  // disk before the first goes, and recover() finishes the deletion if this program dies
  // before the last.
  QString record;
  if (paths.size() > 1) {
    QByteArray lines;
    for (const QString& path : paths)
      lines += fileIdentity(path).toUtf8() + '\t' + QFileInfo(path).fileName().toUtf8() + '\n';
    record = writeIntent(dir_, lines);
  }
  for (int i = 0; i < paths.size(); ++i) {
    const QString& path = paths[i];
    if (!QFile::remove(path) && QFileInfo::exists(path)) {
      const QString why = QStringLiteral("テーブル %1 を削除できません（%2）").arg(QFileInfo(path).completeBaseName(), path);
      // Nothing gone yet: nothing for a later recovery to finish either.
      if (i == 0 && !record.isEmpty()) {
        QFile::remove(record);
        syncDir(dir_);
      }
      throw Error(why);
    }
    QFile::remove(path + QStringLiteral("-journal"));
  }
  syncDir(dir_);
  if (!record.isEmpty()) QFile::remove(record);
}

QStringList Location::tablesWithPrefix(const QString& prefix) const {
  QStringList out;
  DIR* d = ::opendir(QFile::encodeName(dir_).constData());
  if (!d) return out;
  const QByteArray pre = prefix.toUtf8();
  while (dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    const size_t len = strlen(name);
    if (len < 4 || name[0] == '.' || strcasecmp(name + len - 3, ".db") != 0) continue;
    // Cheap byte test first; the exact case-insensitive test runs only on candidates.
    if (size_t(pre.size()) > len || strncasecmp(name, pre.constData(), std::min<size_t>(2, size_t(pre.size()))) != 0) continue;
    const QString n = QString::fromUtf8(name, qsizetype(len - 3));
    if (n.startsWith(prefix, Qt::CaseInsensitive)) out << n;
  }
  ::closedir(d);
  return out;
}

void Location::syncFolder() const { syncDir(dir_); }

void Location::replace(const QString& dest, const Location& srcLocation, const QString& src, bool syncFolder) const {
  const QString srcPath = srcLocation.filePath(src);
  if (srcPath.isEmpty()) missing(srcLocation.dir(), src);
  QString destPath = filePath(dest);
  const QString destName = destPath.isEmpty() ? BaseName(dest) : QFileInfo(destPath).completeBaseName();
  if (destPath.isEmpty()) destPath = newFilePath(dest);
  if (QFileInfo(srcPath).canonicalFilePath() == QFileInfo(destPath).canonicalFilePath()) return;

  auto destLock = TableLock::exclusive(dir_, dest);
  auto srcLock = TableLock::shared(srcLocation.dir(), src);
  const QString tmp = tempPathIn(dir_, destName);
  try {
    {
      // The file is private until the rename: it needs no journal, and one fsync before the
      // rename makes it durable.
      FileDb f(tmp, false, true);
      buildCopy(f, srcPath, src, destName, srcLocation.dir() != dir_);
    }
    if (!isWorkTable(destName)) syncFile(tmp);
    if (!renameFile(tmp, destPath))
      throw Error(QStringLiteral("テーブル %1 を置き換えられません: %2").arg(destName, QString::fromLocal8Bit(strerror(errno))));
    if (syncFolder) syncDir(dir_);
  } catch (...) {
    removeFileAndJournal(tmp);
    throw;
  }
}

void Location::replaceTogether(const QStringList& dests, const Location& srcLocation, const QStringList& srcs,
                               int waitMs) const {
  ReplaceBatch batch(*this, srcLocation, waitMs);
  batch.stage(dests, srcs);
  batch.commit();
}

// ---------------------------------------------------------------------------------------------
// ReplaceBatch

struct ReplaceBatch::Group {
  QStringList tmps, finals;
  QList<bool> needSync;  // work tables are not worth a sync
  QList<std::shared_ptr<TableLock>> locks;
};

ReplaceBatch::ReplaceBatch(const Location& dest, const Location& src, int waitMs)
    : dest_(dest), src_(src), waitMs_(waitMs) {}

ReplaceBatch::~ReplaceBatch() {
  for (const Group& g : groups_)
    for (const QString& t : g.tmps) removeFileAndJournal(t);
}

int ReplaceBatch::staged() const { return int(groups_.size()); }

bool ReplaceBatch::holds(const QStringList& dests) const {
  for (const Group& g : groups_)
    for (const QString& f : g.finals)
      for (const QString& d : dests)
        if (QFileInfo(f).completeBaseName().compare(BaseName(d), Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString ReplaceBatch::existing(const QString& dest) {
  checkName(dest);
  const QString exact = dest_.dir() + QLatin1Char('/') + BaseName(dest) + QStringLiteral(".db");
  if (isRegularFile(exact)) return exact;
  // Another spelling of the name: a backup into a folder filling up with thousands of new
  // tables would otherwise read the whole folder again for each of them. The tables of the
  // batch are locked, so their files do not come or go meanwhile.
  if (!listed_) {
    listing_.clear();
    DIR* d = ::opendir(QFile::encodeName(dest_.dir()).constData());
    while (dirent* e = d ? ::readdir(d) : nullptr) {
      if (e->d_name[0] == '.') continue;
      const QString name = QFile::decodeName(e->d_name);
      const QString key = name.toLower();
      // Of several spellings the first in name order wins, as everywhere.
      auto it = listing_.find(key);
      if (it == listing_.end())
        listing_.insert(key, name);
      else if (name < *it)
        *it = name;
    }
    if (d) ::closedir(d);
    listed_ = true;
  }
  const QString name = listing_.value((BaseName(dest) + QStringLiteral(".db")).toLower());
  if (name.isEmpty()) return {};
  const QString path = dest_.dir() + QLatin1Char('/') + name;
  return isRegularFile(path) ? path : QString();
}

void ReplaceBatch::stage(const QStringList& dests, const QStringList& srcs) {
  if (dests.size() != srcs.size() || dests.isEmpty())
    throw Error(QStringLiteral("置き換えるテーブルの指定が正しくありません"));
  const QString dir = dest_.dir();
  Group g;
  // Locks in the order given, as readers of the group take them, so that two programs never
  // wait for each other.
  for (const QString& d : dests) g.locks << TableLock::exclusive(dir, d, waitMs_);
  for (const QString& s : srcs) g.locks << TableLock::shared(src_.dir(), s, waitMs_);
  try {
    for (int i = 0; i < dests.size(); ++i) {
      const QString srcPath = src_.filePath(srcs[i]);
      if (srcPath.isEmpty()) missing(src_.dir(), srcs[i]);
      QString destPath = existing(dests[i]);
      const QString destName = destPath.isEmpty() ? BaseName(dests[i]) : QFileInfo(destPath).completeBaseName();
      if (destPath.isEmpty()) destPath = dest_.newFilePath(dests[i]);
      const QString tmp = tempPathIn(dir, destName);
      g.tmps << tmp;
      g.finals << destPath;
      if (!pageCopy(tmp, srcPath, destName, src_.dir() != dir)) {
        FileDb f(tmp, false, true);
        buildCopy(f, srcPath, srcs[i], destName, src_.dir() != dir);
      }
      g.needSync << !isWorkTable(destName);
    }
  } catch (...) {
    for (const QString& t : g.tmps) removeFileAndJournal(t);
    throw;
  }
  groups_.push_back(std::move(g));
}

void ReplaceBatch::commit() {
  if (groups_.empty()) return;
  const QString dir = dest_.dir();
  bool intentWritten = false;
  QString record;
  try {
    // The copies reach the disk before the record that makes them win. One group syncs its own
    // files; many are flushed with their file system in one go, which costs about what a single
    // file's sync does.
    bool pending = false;
    for (const Group& g : groups_) pending = pending || g.needSync.contains(true);
    if (pending && groups_.size() == 1) {
      const Group& g = groups_.front();
      for (int i = 0; i < g.tmps.size(); ++i)
        if (g.needSync[i]) syncFile(g.tmps[i]);
    } else if (pending) {
      const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || ::syncfs(fd) != 0) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        if (fd >= 0) ::close(fd);
        throw Error(QStringLiteral("ファイルをディスクに書き込めません: %1 (%2)").arg(dir, why));
      }
      ::close(fd);
    }
    // The renames run group by group, each in reverse order, so that a plan's header appears
    // after the rest of it.
    QByteArray lines;
    for (const Group& g : groups_)
      for (int i = int(g.tmps.size()) - 1; i >= 0; --i)
        lines += QFileInfo(g.tmps[i]).fileName().toUtf8() + '\t' + QFileInfo(g.finals[i]).fileName().toUtf8() + '\n';
    record = writeIntent(dir, lines);
    intentWritten = true;
    // From here on the new tables win: a failure leaves the record for recover() to finish.
    for (const Group& g : groups_)
      for (int i = int(g.tmps.size()) - 1; i >= 0; --i)
        if (!renameFile(g.tmps[i], g.finals[i]))
          throw Error(QStringLiteral("テーブル %1 を置き換えられません: %2")
                          .arg(QFileInfo(g.finals[i]).completeBaseName(), QString::fromLocal8Bit(strerror(errno))));
    syncDir(dir);
    QFile::remove(record);
    listed_ = false;
  } catch (...) {
    listed_ = false;
    // Before the record the copies are only private files; after it they belong to recover().
    if (!intentWritten)
      for (const Group& g : groups_)
        for (const QString& t : g.tmps) removeFileAndJournal(t);
    groups_.clear();
    throw;
  }
  groups_.clear();
}

QStringList Location::recover() const {
  QStringList done;
  QDir d(dir_);
  for (const QString& e : d.entryList({QStringLiteral(".intent-*")}, QDir::Files | QDir::Hidden)) {
    const auto m = intentRe().match(e);
    if (!m.hasMatch() || m.captured(2) != QLatin1String("txt")) continue;
    if (processAlive(pid_t(m.captured(1).toLongLong()))) continue;
    const QList<QPair<QString, QString>> pairs = readIntent(d.filePath(e));
    if (pairs.isEmpty()) continue;
    QList<std::shared_ptr<TableLock>> locks;
    QStringList names;
    try {
      // Reverse of the record's order: the order in which writers lock.
      for (auto it = pairs.crbegin(); it != pairs.crend(); ++it) {
        locks << TableLock::exclusive(dir_, it->second, 0);
        names << BaseName(it->second);
      }
    } catch (const Error&) {
      continue;  // somebody uses one of them: finish it at a later call
    }
    bool complete = true;
    for (const auto& [tmp, fin] : pairs) {
      if (tmp.startsWith(QLatin1Char('#'))) {
        // A deletion: the tables still there go the way their writer meant them to, unless the
        // name belongs to another file by now.
        const QString path = d.filePath(fin);
        if (!QFileInfo::exists(path)) {
          QFile::remove(path + QStringLiteral("-journal"));
        } else if (fileIdentity(path) == tmp) {
          if (QFile::remove(path))
            QFile::remove(path + QStringLiteral("-journal"));
          else
            complete = false;
        }
      } else if (QFileInfo::exists(d.filePath(tmp)) && !renameFile(d.filePath(tmp), d.filePath(fin))) {
        complete = false;
      }
    }
    if (!complete) continue;
    syncDir(dir_);
    QFile::remove(d.filePath(e));
    const bool deletion = pairs.first().first.startsWith(QLatin1Char('#'));
    done << (deletion ? QStringLiteral("中断された削除を完了しました: %1") : QStringLiteral("中断された書き込みを完了しました: %1"))
                .arg(names.join(QStringLiteral(", ")));
  }
  return done;
}

int Location::append(const QString& dest, const Location& srcLocation, const QString& src) const {
  const QString destPath = filePath(dest);
  if (destPath.isEmpty()) missing(dir_, dest);
  const QString srcPath = srcLocation.filePath(src);
  if (srcPath.isEmpty()) missing(srcLocation.dir(), src);
  auto destLock = TableLock::shared(dir_, dest);
  auto srcLock = TableLock::shared(srcLocation.dir(), src);
  FileDb f(destPath);
  if (isWorkTable(BaseName(dest))) f.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  {
    sqlite3_stmt* st = nullptr;
    const QByteArray p = srcPath.toUtf8();
    sqlite3_prepare_v2(f.handle(), "ATTACH ? AS src", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw Error(translate(f.handle(), rc, src));
  }
  const TableDef d = readStructure(f);
  const TableDef s = readStructure(f, QStringLiteral("src"));
  for (const QString& g : guardStatements(d.fields, QStringLiteral("main"), d.name, QStringLiteral("guard")))
    f.exec(g, dest);
  QStringList cols;
  for (const Field& fd : d.fields)
    if (s.fieldIndex(fd.name) >= 0) cols << quoted(fd.name);
  int changed = 0;
  if (!cols.isEmpty()) {
    f.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM src.%3")
               .arg(quoted(d.name), cols.join(QStringLiteral(", ")), quoted(s.name)),
           dest);
    changed = sqlite3_changes(f.handle());
  }
  f.exec(QStringLiteral("DETACH src"));
  return changed;
}

void Location::pack(const QString& table) const {
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::exclusive(dir_, table);
  FileDb f(path);
  f.tableName();  // an empty or foreign file is no table to pack
  // VACUUM copies what it can read: on a damaged table that could drop rows for good.
  const QStringList qc = f.column(QStringLiteral("PRAGMA quick_check"));
  if (qc != QStringList{QStringLiteral("ok")})
    throw Error(QStringLiteral("テーブル %1 が壊れています（%2）").arg(BaseName(table), qc.join(QStringLiteral("; "))));
  f.exec(QStringLiteral("VACUUM"), table);
}

QStringList Location::removeStaleTempFiles() const {
  QStringList removed;
  QDir d(dir_);
  // Temporary files that a finished grouped replacement still needs are not debris.
  QSet<QString> pending;
  for (const QString& e : d.entryList({QStringLiteral(".intent-*")}, QDir::Files | QDir::Hidden)) {
    const auto m = intentRe().match(e);
    if (!m.hasMatch()) continue;
    if (m.captured(2) == QLatin1String("part")) {
      // A record never completed: its replacement did not start renaming.
      if (!processAlive(pid_t(m.captured(1).toLongLong())) && QFile::remove(d.filePath(e))) removed << e;
      continue;
    }
    for (const auto& p : readIntent(d.filePath(e))) pending.insert(p.first);
  }
  static const QRegularExpression re(QStringLiteral("^\\.tmp-.*-(\\d+)-[0-9a-f]{8}\\.db(-journal)?$"));
  for (const QString& e : d.entryList({QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden)) {
    const auto m = re.match(e);
    if (!m.hasMatch()) continue;
    if (pending.contains(e) || pending.contains(e.chopped(m.captured(2).size()))) continue;
    if (processAlive(pid_t(m.captured(1).toLongLong()))) continue;  // its writer is still at work
    if (QFile::remove(d.filePath(e))) removed << e;
  }
  return removed;
}

QStringList Location::check(const QString& table, const TableDef* expected, QStringList* notes) const {
  QStringList problems;
  const QString path = filePath(table);
  if (path.isEmpty()) return {QStringLiteral("テーブル %1 がありません").arg(BaseName(table))};
  try {
    // Alone with the table, a journal left behind is a killed program's write, and opening the
    // table rolls it back; while others use it, a journal may be their live transaction.
    std::shared_ptr<TableLock> lock;
    bool alone = true;
    try {
      lock = TableLock::exclusive(dir_, table, 0);
    } catch (const Error&) {
      alone = false;
      lock = TableLock::shared(dir_, table);
    }
    const QString journal = path + QStringLiteral("-journal");
    const bool hotJournal = alone && QFileInfo(journal).size() > 0;
    auto f = openForReading(path);
    const QStringList ic = f->column(QStringLiteral("PRAGMA integrity_check"));
    if (ic != QStringList{QStringLiteral("ok")})
      problems << QStringLiteral("整合性エラー: %1").arg(ic.join(QStringLiteral("; ")));
    if (hotJournal && notes && QFileInfo(journal).size() <= 0)
      *notes << QStringLiteral("中断された書き込みを元に戻しました");
    // A journal still there after the read is no hot one (SQLite would have rolled it back):
    // empty, or left by a tool that keeps its journals. With the table ours alone and nobody's
    // transaction on it, it is debris.
    if (alone && QFileInfo::exists(journal) &&
        sqlite3_exec(f->handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
      const bool removed = QFile::remove(journal);
      sqlite3_exec(f->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      if (removed && notes) *notes << QStringLiteral("残っていたジャーナルファイルを削除しました");
    }
    if (!f->column(QStringLiteral("SELECT 1 FROM sqlite_master WHERE sql LIKE '%%1%' LIMIT 1").arg(QLatin1String(kLenFn))).isEmpty())
      problems << QStringLiteral("古い形式のテーブルです（lumeractl check --repair で新しい形式にします）");
    const TableDef got = readStructure(*f);
    for (const OverLimit& o : overLimitIn(*f, got))
      problems << QStringLiteral("「%1」が %2 バイトを超える行が %3 行あります（最長 %4 バイト。lumeractl check --repair で "
                                 "%2 バイトに切り詰めます）")
                      .arg(o.field).arg(o.limit).arg(o.rows).arg(o.longest);
    if (expected) {
      if (got.fields.size() != expected->fields.size())
        problems << QStringLiteral("項目数が違います（%1、正しくは %2）").arg(got.fields.size()).arg(expected->fields.size());
      for (int i = 0; i < qMin(got.fields.size(), expected->fields.size()); ++i) {
        const Field& a = got.fields[i];
        const Field& b = expected->fields[i];
        // NOT NULL is part of what is shown: a field that differs only there would otherwise read
        // as the same text twice.
        const auto shown = [](const Field& f) {
          return f.name + QLatin1Char(' ') + DeclaredType(f) + (f.required ? QStringLiteral(" NOT NULL") : QString());
        };
        if (a.name != b.name || a.kind != b.kind || a.size != b.size || a.required != b.required)
          problems << QStringLiteral("%1 番目の項目が違います: %2（正しくは %3）").arg(i + 1).arg(shown(a), shown(b));
      }
      for (const Index& ix : expected->indexes) {
        bool found = false;
        for (const Index& g : got.indexes)
          if (g.name.compare(ix.name, Qt::CaseInsensitive) == 0 && g.fields == ix.fields && g.unique == ix.unique) found = true;
        if (!found) problems << QStringLiteral("索引 %1 がないか、違います").arg(ix.name);
      }
    }
  } catch (const Error& e) {
    problems << e.message();
  }
  return problems;
}

QList<OverLimit> Location::overLimit(const QString& table) const {
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::shared(dir_, table);
  auto f = openForReading(path);
  return overLimitIn(*f, readStructure(*f));
}

QList<OverLimit> Location::cutOverLimit(const QString& table) const {
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::exclusive(dir_, table);
  FileDb f(path);
  f.exec(QStringLiteral("BEGIN IMMEDIATE"), table);
  try {
    const TableDef def = readStructure(f);
    const QList<OverLimit> over = overLimitIn(f, def);
    for (const OverLimit& o : over)
      f.exec(QStringLiteral("UPDATE %1 SET %2 = %3(%2, %4) WHERE %5")
                 .arg(quoted(def.name), quoted(o.field), QLatin1String(kLeftFn))
                 .arg(o.limit)
                 .arg(overLimitCondition(Field{o.field, Kind::Text, o.limit})),
             table);
    f.exec(QStringLiteral("COMMIT"), table);
    return over;
  } catch (...) {
    sqlite3_exec(f.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

bool Location::needsUpgrade(const QString& table) const {
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::shared(dir_, table);
  FileDb f(path, true);
  return !f.column(QStringLiteral("SELECT 1 FROM sqlite_master WHERE sql LIKE '%%1%' LIMIT 1").arg(QLatin1String(kLenFn))).isEmpty();
}

void Location::upgrade(const QString& table) const {
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::exclusive(dir_, table);
  const QString name = QFileInfo(path).completeBaseName();
  const QString tmp = tempPathIn(dir_, name);
  try {
    {
      FileDb f(tmp, false, true);
      buildCopy(f, path, table, name, false);
    }
    syncFile(tmp);
    if (!renameFile(tmp, path))
      throw Error(QStringLiteral("テーブル %1 を置き換えられません: %2").arg(name, QString::fromLocal8Bit(strerror(errno))));
    syncDir(dir_);
  } catch (...) {
    removeFileAndJournal(tmp);
    throw;
  }
}

QList<QByteArray> Location::snapshot(const QStringList& tables, int waitMs) const {
  QList<std::shared_ptr<TableLock>> locks;
  QStringList paths;
  for (const QString& t : tables) {
    const QString path = filePath(t);
    if (path.isEmpty()) missing(dir_, t);
    locks << TableLock::shared(dir_, t, waitMs);
    paths << path;
  }
  QList<QByteArray> out;
  for (int i = 0; i < paths.size(); ++i) {
    auto f = openForReading(paths[i]);
    // A program saving the table holds it only for its commit; give it the same time as a lock.
    sqlite3_busy_timeout(f->handle(), std::max(waitMs, 2000));
    // One read transaction: the quick check and the copy see the same committed state.
    f->exec(QStringLiteral("BEGIN"), tables[i]);
    const QStringList qc = f->column(QStringLiteral("PRAGMA quick_check"));
    if (qc != QStringList{QStringLiteral("ok")})
      throw Error(QStringLiteral("テーブル %1 が壊れています（%2）").arg(BaseName(tables[i]), qc.join(QStringLiteral("; "))));
    f->tableName();
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(f->handle(), "main", &size, 0);
    if (!bytes) throw Error(QStringLiteral("テーブル %1 を読めません").arg(BaseName(tables[i])));
    out << QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    f->exec(QStringLiteral("COMMIT"), tables[i]);
  }
  return out;
}

namespace {

// Declared kind of a result column, -1 when the column is an expression.
int columnKind(sqlite3_stmt* st, int c) {
  Field f;
  const char* decl = sqlite3_column_decltype(st, c);
  return decl && FieldFromDeclaredType(QString::fromUtf8(decl), &f) ? int(f.kind) : -1;
}

// A column of the current row as the kind of its field gives it.
QVariant columnValue(sqlite3_stmt* st, int c, int kind) {
  const int t = sqlite3_column_type(st, c);
  if (t == SQLITE_NULL) return QVariant();
  auto text = [&] {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
  };
  auto blob = [&] {
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
  };
  switch (kind) {
    case int(Kind::Date): return QVariant(QDate::fromString(text(), Qt::ISODate));
    case int(Kind::Logical): return QVariant(sqlite3_column_int(st, c) != 0);
    case int(Kind::Picture): return QVariant(blob());
    case int(Kind::Short):
    case int(Kind::Integer): return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case int(Kind::Float): return QVariant(sqlite3_column_double(st, c));
    case int(Kind::Text):
    case int(Kind::Memo): return QVariant(text());
    default:
      switch (t) {
        case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, c)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, c));
        case SQLITE_BLOB: return QVariant(blob());
        default: return QVariant(text());
      }
  }
}

}  // namespace

namespace {

// Runs sql (one row at most) on h and puts the named columns of its row in values; the SQLite
// result code.
int firstRowOf(sqlite3* h, const QByteArray& sql, const QList<QByteArray>& columns, QVariantList* values) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  const int n = sqlite3_column_count(st);
  rc = sqlite3_step(st);
  values->clear();
  if (rc == SQLITE_ROW)
    for (const QByteArray& want : columns) {
      int found = -1;
      for (int c = 0; c < n && found < 0; ++c)
        if (want == sqlite3_column_name(st, c)) found = c;
      values->append(found < 0 ? QVariant() : columnValue(st, found, columnKind(st, found)));
    }
  sqlite3_finalize(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool gone(const QByteArray& file) { return ::access(file.constData(), F_OK) != 0 && errno == ENOENT; }

// The first row of one table file through a read-only connection of its own; false when the
// file is gone. Throws when it cannot be read.
bool readFirstRow(const QString& path, const QString& table, const QList<QByteArray>& columns,
                  QVariantList* values) {
  if (const QString k = irregularKind(path); !k.isEmpty()) notRegular(table, path + QStringLiteral("（") + k + QStringLiteral("）"));
  const QByteArray file = QFile::encodeName(path);
  const QByteArray sql = QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(quoted(BaseName(table))).toUtf8();
  sqlite3* h = nullptr;
  // Read-only, without the suite's functions and collations: nothing but a plain read runs here.
  int rc = sqlite3_open_v2(file.constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(h, 1);
    // A program saving the table in place holds it only for its commit.
    sqlite3_busy_timeout(h, 2000);
    rc = firstRowOf(h, sql, columns, values);
  }
  const QString err = rc == SQLITE_OK ? QString() : translate(h, rc, BaseName(table)) + QStringLiteral(" [%1]").arg(path);
  sqlite3_close_v2(h);
  if (rc == SQLITE_OK) return true;
  if (gone(file)) return false;
  if ((rc & 0xFF) != SQLITE_READONLY && (rc & 0xFF) != SQLITE_CANTOPEN) throw Error(err);
  // A write a killed program left half done needs rolling back, which a read-only connection
  // cannot do: the ordinary way reads it (and rolls it back where the folder allows).
  std::unique_ptr<FileDb> f;
  try {
    f = openForReading(path);
  } catch (const Error&) {
    if (gone(file)) return false;
    throw;
  }
  rc = firstRowOf(f->handle(), sql, columns, values);
  if (rc != SQLITE_OK) throw Error(translate(f->handle(), rc, BaseName(table)) + QStringLiteral(" [%1]").arg(path));
  return true;
}

}  // namespace

QList<std::optional<QVariantList>> Location::firstRows(const QStringList& tables, const QStringList& columns) const {
  QList<std::optional<QVariantList>> out(tables.size());
  QList<QByteArray> cols;
  for (const QString& c : columns) cols << c.toUtf8();
  std::atomic<qsizetype> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  qsizetype errorAt = -1;
  QString error;
  auto work = [&] {
    for (;;) {
      const qsizetype i = next.fetch_add(1);
      if (i >= tables.size() || failed.load()) return;
      try {
        // Tables listed from the folder are found under their own name; only another spelling
        // (".DB") needs the case-blind search.
        const QString path = dir_ + QLatin1Char('/') + BaseName(tables[i]) + QStringLiteral(".db");
        QVariantList values;
        bool found = readFirstRow(path, tables[i], cols, &values);
        if (!found) {
          const QString other = filePath(tables[i]);
          found = !other.isEmpty() && other != path && readFirstRow(other, tables[i], cols, &values);
        }
        if (found) out[i] = std::move(values);
      } catch (const Error& e) {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (errorAt < 0 || i < errorAt) {
          errorAt = i;
          error = e.message();
        }
        failed = true;
      }
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const qsizetype workers = std::min<qsizetype>(std::min(cores, 8u), tables.size() / 16 + 1);
  std::vector<std::thread> threads;
  for (qsizetype w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (failed) throw Error(error);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Connection

struct Connection::Attachment {
  QString schema;
  QString table;  // base name as asked for
  std::shared_ptr<TableLock> lock;
  QString guard;                   // name stem of its length-rule triggers
  QStringList guardStatements;     // the triggers, made when the table is first written
  bool guarded = false;
};

Connection::Connection(const Location& location) : location_(location) {
  db_ = openDb(QStringLiteral(":memory:"), false, true);
}

Connection::~Connection() {
  if (inTransaction_) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
  }
  attached_.clear();
  sqlite3_close_v2(db_);
}

void Connection::fail(const QString& what) { throw Error(what); }

bool Connection::guard(Attachment& a) {
  if (a.guarded) return true;
  for (const QString& g : a.guardStatements)
    if (sqlite3_exec(db_, g.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  a.guarded = true;
  return true;
}

void Connection::attach(const QString& table, bool writing) {
  const QString base = BaseName(table);
  for (const auto& a : attached_)
    if (a->table.compare(base, Qt::CaseInsensitive) == 0)
      fail(QStringLiteral("テーブル %1 のファイルに同じ名前のテーブルがありません").arg(base));
  const QString path = location_.filePath(base);
  if (path.isEmpty()) missing(location_.dir(), base);
  // Debian's SQLite attaches at most ten files to one connection.
  if (attached_.size() >= 10) {
    detachIdle();
    if (attached_.size() >= 10)
      fail(QStringLiteral("一度に使えるテーブルの数（10）を超えました（%1）").arg(base));
  }
  auto a = std::make_shared<Attachment>();
  a->table = base;
  a->lock = TableLock::shared(location_.dir(), base);
  a->schema = QStringLiteral("t%1").arg(++schemaCounter_);
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = QStringLiteral("ATTACH ? AS %1").arg(a->schema).toUtf8();
  sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr);
  const QByteArray p = path.toUtf8();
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
      if (FieldFromDeclaredType(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))), &f))
        fields << f;
    }
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE || tableName.isEmpty()) {
    const QString msg = rc != SQLITE_DONE ? translate(db_, rc, base) + QStringLiteral(" [%1]").arg(path)
                                          : QStringLiteral("テーブル %1 のファイルに同じ名前のテーブルがありません [%2]").arg(base, path);
    sqlite3_exec(db_, QStringLiteral("DETACH %1").arg(a->schema).toUtf8().constData(), nullptr, nullptr, nullptr);
    fail(msg);
  }
  a->guard = QStringLiteral("guard_") + a->schema;
  a->guardStatements = guardStatements(fields, a->schema, tableName, a->guard);
  if (writing && !guard(*a)) {
    const QString msg = translate(db_, sqlite3_errcode(db_), base);
    sqlite3_exec(db_, QStringLiteral("DETACH %1").arg(a->schema).toUtf8().constData(), nullptr, nullptr, nullptr);
    fail(msg);
  }
  if (isWorkTable(base))
    sqlite3_exec(db_, QStringLiteral("PRAGMA %1.synchronous=OFF").arg(a->schema).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
  attached_.append(a);
}

void Connection::detachIdle() {
  if (inTransaction_ || liveStatements_ > 0) return;
  for (const auto& a : attached_) {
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
  if (writing)
    for (const auto& a : attached_)
      if (!guard(*a)) fail(translate(db_, sqlite3_errcode(db_), a->table));
  for (int attempt = 0; attempt < 12; ++attempt) {
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &st, nullptr);
    if (rc == SQLITE_OK) return st;
    const QString msg = sqliteText(db_);
    sqlite3_finalize(st);
    static const QString noTable = QStringLiteral("no such table: ");
    if (!msg.startsWith(noTable)) fail(translate(db_, rc, QString()) + QStringLiteral("\n") + sql);
    QString name = msg.mid(noTable.size()).trimmed();
    if (name.contains(QLatin1Char('.'))) name = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
    attach(name, writing);
  }
  fail(QStringLiteral("SQL が使うテーブルが多すぎます: %1").arg(sql));
}

Rows Connection::query(const QString& sql, const QVariantList& params) {
  Statement st(*this, sql);
  for (int i = 0; i < params.size(); ++i) st.bind(i, params[i]);
  return st.query();
}

int Connection::exec(const QString& sql, const QVariantList& params) {
  Statement st(*this, sql);
  for (int i = 0; i < params.size(); ++i) st.bind(i, params[i]);
  return st.execute();
}

void Connection::begin() {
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
  if (rc != SQLITE_OK) {
    const QString msg = translate(db_, rc, QString());
    rollback();
    fail(msg);
  }
  inTransaction_ = false;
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
        QString ifNot = g;
        ifNot.replace(QLatin1String("CREATE TEMP TRIGGER "), QLatin1String("CREATE TEMP TRIGGER IF NOT EXISTS "));
        sqlite3_exec(db_, ifNot.toUtf8().constData(), nullptr, nullptr, nullptr);
      }
  detachIdle();
}

KeepAttached::KeepAttached(Connection& c) : c_(c) { ++c_.liveStatements_; }

KeepAttached::~KeepAttached() {
  --c_.liveStatements_;
  c_.detachIdle();
}

Transaction::~Transaction() {
  if (!done_) c_.rollback();
}

void Transaction::commit() {
  done_ = true;
  c_.commit();
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Connection& c, const QString& sql) : c_(c), sql_(sql) {
  ++c_.liveStatements_;
  try {
    stmt_ = c_.prepare(sql);
  } catch (...) {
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
  const int i = index + 1;
  int rc = SQLITE_OK;
  if (v.isNull() || !v.isValid()) {
    rc = sqlite3_bind_null(stmt_, i);
  } else {
    switch (v.typeId()) {
      case QMetaType::Bool: rc = sqlite3_bind_int(stmt_, i, v.toBool() ? 1 : 0); break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Short:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Long: rc = sqlite3_bind_int64(stmt_, i, v.toLongLong()); break;
      case QMetaType::Double:
      case QMetaType::Float: rc = sqlite3_bind_double(stmt_, i, v.toDouble()); break;
      case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid()) {
          rc = sqlite3_bind_null(stmt_, i);
        } else {
          const QByteArray b = d.toString(Qt::ISODate).toUtf8();
          rc = sqlite3_bind_text(stmt_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        break;
      }
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        rc = sqlite3_bind_blob(stmt_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        const QByteArray b = v.toString().toUtf8();
        rc = sqlite3_bind_text(stmt_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
      }
    }
  }
  if (rc != SQLITE_OK) c_.fail(translate(c_.db_, rc, QString()));
}

void Statement::bind(const QString& name, const QVariant& v) {
  const int i = sqlite3_bind_parameter_index(stmt_, name.toUtf8().constData());
  if (i <= 0) c_.fail(QStringLiteral("パラメータ %1 がありません: %2").arg(name, sql_));
  bind(i - 1, v);
}

void Statement::reset() {
  sqlite3_reset(stmt_);
}

int Statement::execute() {
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
  }
  const QString err = rc == SQLITE_DONE ? QString() : translate(c_.db_, rc, QString());
  reset();
  if (!err.isNull()) c_.fail(err);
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
    for (int c = 0; c < n; ++c) row << columnValue(stmt_, c, kinds[c]);
    out.data << row;
  }
  const QString err = rc == SQLITE_DONE ? QString() : translate(c_.db_, rc, QString());
  reset();
  if (!err.isNull()) c_.fail(err);
  return out;
}

}  // namespace lumera::db
