/*
 * Connects the folder engine to SQLite: it opens connections that carry the suite's Shift-JIS
 * functions and collations, writes and reads back table and index statements, installs
 * length-guard triggers, turns result codes into user messages and copies table files. A length
 * limit travels as the text "bytes:<field>:<limit>": createStatements puts it in CHECK names,
 * guardStatements puts it in trigger calls, SQLite or lenGuardFn fails with it, and translate
 * parses it back. workFileUri registers, on first use, a second VFS that wraps the default one
 * with sync made a no-op. pageCopy checks its copy against createStatements' output, so the two
 * must keep producing the same text.
 */
#include "platform/db/sqlite_file.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/db/folder.h"
#include "platform/text/collate.h"
#include "platform/text/sjis.h"

namespace lumera::db::detail {

namespace {

// The name of a length CHECK and the rule the guard triggers hand over: "bytes:<field>:<limit>",
// which translate() reads back into the field and its limit.
const QString kLenPrefix = QStringLiteral("bytes:");

// Single-quoted SQL string literal with embedded quotes doubled, so O'Neil becomes 'O''Neil'.
QString sqlLiteral(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\''), QLatin1String("\'\'"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// lumera_len_guard('bytes:<field>:<limit>', value, …): fails the statement with the first rule
// a value breaks, as a constraint; NULL when every value keeps its rule.
const char kGuardFn[] = "lumera_len_guard";

// Arguments come in (rule, value) pairs; a trailing odd argument is ignored. A NULL value or a
// rule without a colon passes.
void lenGuardFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i + 1 < argc; i += 2) {
    if (sqlite3_value_type(argv[i + 1]) == SQLITE_NULL) continue;
    const unsigned char* v = sqlite3_value_text(argv[i + 1]);
    const int n = sqlite3_value_bytes(argv[i + 1]);
    const char* rule = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    // The last colon is taken, so a field name that itself contains a colon still yields the limit
    // after it, matching translate's greedy pattern.
    const char* colon = rule ? std::strrchr(rule, ':') : nullptr;
    if (!colon) continue;
    const int limit = std::atoi(colon + 1);
    // A text within the limit in UTF-8 bytes is within it in Shift-JIS bytes too.
    if (n <= limit) continue;
    // Only texts longer in UTF-8 than the limit pay for the Shift-JIS count. With limit 10, "abc"
    // (3 bytes) passes at once, while five kana (15 UTF-8 bytes, 10 Shift-JIS bytes) reach this
    // count and pass.
    if (text::sjisLengthUtf8(v, n) > limit) {
      // The rule text itself becomes the message, which is what translate's length pattern
      // matches.
      sqlite3_result_error(ctx, rule, -1);
      sqlite3_result_error_code(ctx, SQLITE_CONSTRAINT);
      return;
    }
  }
  sqlite3_result_null(ctx);
}

// Shift-JIS byte length of a UTF-8 text; NULL counts as 0, so a NULL never exceeds a limit in a
// comparison.
void sjisLenFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  const unsigned char* s = sqlite3_value_text(argv[0]);
  const int n = sqlite3_value_bytes(argv[0]);
  sqlite3_result_int(ctx, text::sjisLengthUtf8(s, n));
}

// Cuts the text by Shift-JIS bytes, given as the second argument. A NULL text yields NULL, and the
// result is copied because the buffer is local.
void sjisLeftFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  const QByteArray cut = text::sjisLeft(s, sqlite3_value_int(argv[1])).toUtf8();
  sqlite3_result_text(ctx, cut.constData(), int(cut.size()), SQLITE_TRANSIENT);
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

}  // namespace

// Double-quoted SQL identifier with embedded double quotes doubled, so a"b becomes "a""b".
QString quoted(const QString& ident) {
  QString q = ident;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// The first element is always the CREATE TABLE, and each index follows in def's order; buildCopy
// and pageCopy both rely on that position.
QStringList createStatements(const TableDef& def, const QString& name) {
  QStringList cols;
  for (const Field& f : def.fields) {
    QString c = quoted(f.name) + QLatin1Char(' ') + DeclaredType(f);
    if (f.required) c += QStringLiteral(" NOT NULL");
    // Each text field gets a CHECK named "bytes:<field>:<size>". SQLite's error for it reads
    // "CHECK constraint failed: bytes:<field>:<size>", which translate turns into the field and
    // its limit.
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

// Builds one trigger body shared by the INSERT and UPDATE triggers, so both apply the same rules
// to the NEW row.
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
    // 120 arguments are 60 (rule, value) pairs, an even count under the 127-argument limit, so a
    // pair is never split. With 70 text fields, the body gets one call with 120 arguments and one
    // with 20.
    if (args.size() >= 120) flush();
  }
  flush();
  if (calls.isEmpty()) return {};
  // SELECT evaluates every call; the first one that raises a constraint error aborts the write.
  const QString body = QStringLiteral("BEGIN SELECT %1; END").arg(calls.join(QLatin1Char(',')));
  const QString on = quoted(schema) + QLatin1Char('.') + quoted(table);
  return {QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE INSERT ON %2 %3").arg(quoted(prefix + QStringLiteral("_i")), on, body),
          QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE UPDATE ON %2 %3").arg(quoted(prefix + QStringLiteral("_u")), on, body)};
}

// Removes the two triggers guardStatements made under the same prefix, without error when they are
// absent.
QStringList dropGuardStatements(const QString& prefix) {
  return {QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoted(prefix + QStringLiteral("_i"))),
          QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoted(prefix + QStringLiteral("_u")))};
}

// With no connection, the message falls back to SQLite's generic text for the code.
QString translate(sqlite3* db, int rc, const QString& table) {
  const QString raw = db ? sqliteText(db) : QString::fromUtf8(sqlite3_errstr(rc));
  // The server engine's own words, already naming the server and the table.
  if (raw.startsWith(QLatin1String("lumera: "))) return raw.mid(8);
  // Connections use extended result codes, so only the low byte is compared.
  // SQLITE_CONSTRAINT_CHECK, for example, falls into the constraint case.
  const int primary = rc & 0xFF;
  const QString where = table.isEmpty() ? QString() : QStringLiteral("テーブル %1: ").arg(BaseName(table));
  if (primary == SQLITE_CONSTRAINT) {
    // Matches both a failing CHECK (with SQLite's prefix) and lenGuardFn's bare rule text.
    static const QRegularExpression lenRe(QStringLiteral("^(?:CHECK constraint failed: )?bytes:(.*):(\\d+)$"));
    auto m = lenRe.match(raw);
    if (m.hasMatch()) {
      const int bytes = m.captured(2).toInt();
      // The character count assumes two Shift-JIS bytes per full-width character, so a limit of 40
      // reads as 40 bytes, 20 full-width characters.
      return where + QStringLiteral("「%1」が長すぎます。%2バイト（全角%3文字）までです。")
                         .arg(m.captured(1)).arg(bytes).arg(bytes / 2);
    }
    if (raw.startsWith(QLatin1String("NOT NULL constraint failed: "))) {
      // Skips the 28-character prefix; SQLite names the column as table.column, and only the part
      // after the last dot is kept.
      QString f = raw.mid(28);
      f = f.mid(f.lastIndexOf(QLatin1Char('.')) + 1);
      return where + QStringLiteral("「%1」は必ず入力してください。").arg(f);
    }
    if (raw.startsWith(QLatin1String("UNIQUE constraint failed: "))) {
      QStringList fs;
      // A unique failure lists every key column as "t.a, t.b"; each loses its table part.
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

namespace {

// The files of the VFS below are the default VFS's files with their sync made a no-op. The
// default VFS hands out a few method tables (one per locking style); each gets one copy.
constexpr char kWorkVfs[] = "lumera-work";

// Stands in for xSync in every copied method table; reports success without touching the disk.
int skipSync(sqlite3_file*, int) { return SQLITE_OK; }

// Returns one copy per distinct method table, cached for the life of the process so open files can
// keep pointing at it. The mutex is needed because files open on several threads.
const sqlite3_io_methods* withoutSync(const sqlite3_io_methods* real) {
  static std::mutex m;
  static std::vector<std::pair<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>> copies;
  const std::lock_guard<std::mutex> lock(m);
  for (const auto& c : copies)
    if (c.first == real) return c.second.get();
  auto copy = std::make_unique<sqlite3_io_methods>(*real);
  copy->xSync = skipSync;
  copies.emplace_back(real, std::move(copy));
  return copies.back().second.get();
}

sqlite3_vfs* realVfs() {
  // Captured on first call, which registerWorkVfs makes before registering its own VFS;
  // registering with 0 also leaves the default unchanged.
  static sqlite3_vfs* const real = sqlite3_vfs_find(nullptr);
  return real;
}

// The default VFS opens the file into the same structure. A failed open may leave pMethods null,
// which is then left alone, and its code is passed through.
int workOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  sqlite3_vfs* real = realVfs();
  const int rc = real->xOpen(real, name, f, flags, outFlags);
  if (f->pMethods) f->pMethods = withoutSync(f->pMethods);
  return rc;
}

int workDelete(sqlite3_vfs*, const char* name, int) {
  // Nor is the folder synced after a journal goes.
  sqlite3_vfs* real = realVfs();
  // A zero syncDir asks the default VFS not to sync the directory after deleting.
  return real->xDelete(real, name, 0);
}

void registerWorkVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A static copy, because SQLite keeps the registered pointer. pNext is reset since SQLite
    // links registered VFSes through it.
    static sqlite3_vfs vfs = *realVfs();
    vfs.pNext = nullptr;
    vfs.zName = kWorkVfs;
    vfs.xOpen = workOpen;
    vfs.xDelete = workDelete;
    sqlite3_vfs_register(&vfs, 0);
  });
}

}  // namespace

// Percent-encodes everything but '/', so '?' or '#' in a path cannot end the name. For example,
// /w/a b.db becomes file:/w/a%20b.db?vfs=lumera-work.
QString workFileUri(const QString& path) {
  registerWorkVfs();
  return QStringLiteral("file:%1?vfs=%2")
      .arg(QString::fromLatin1(QUrl::toPercentEncoding(path, "/")), QLatin1String(kWorkVfs));
}

// Throws Error with the translated message and the path. On success it returns a connection that
// the caller must close.
sqlite3* openDb(const QString& path, bool readOnly, bool create, bool uri) {
  sqlite3* db = nullptr;
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  if (uri) flags |= SQLITE_OPEN_URI;
  // NOMUTEX drops SQLite's per-connection locking, so one connection must not be used by two
  // threads at once.
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = translate(db, rc, QFileInfo(path).completeBaseName());
    // sqlite3_open_v2 can hand back a handle even on failure. It is read for the message first,
    // then closed.
    sqlite3_close(db);
    throw Error(msg + QStringLiteral(" [%1]").arg(path));
  }
  sqlite3_extended_result_codes(db, 1);
  // A locked file is retried for up to two seconds before SQLITE_BUSY reaches translate.
  sqlite3_busy_timeout(db, 2000);
  sqlite3_create_function_v2(db, kLenFn, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sjisLenFn,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, kLeftFn, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sjisLeftFn, nullptr,
                             nullptr, nullptr);
  // Declared deterministic, like the two above, so SQLite accepts it where schema expressions need
  // such functions; -1 lets the guard take any number of pairs.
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

// Reads fields from table_info columns 1 (name), 2 (declared type) and 3 (NOT NULL). A type that
// FieldFromDeclaredType rejects throws after finalising the statement.
TableDef readStructure(FileDb& f, const QString& schema) {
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
  // sql IS NOT NULL leaves out the indexes SQLite makes itself for UNIQUE or PRIMARY KEY
  // constraints; rowid order keeps creation order.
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
    // Uniqueness is read from the stored CREATE text.
    ix.unique = !sqlText.isEmpty() && sqlText.first().startsWith(QLatin1String("CREATE UNIQUE"), Qt::CaseInsensitive);
    def.indexes << ix;
  }
  return def;
}

// A read-write open comes first, so a hot journal can be rolled back. If that throws, the file is
// opened read-only instead.
std::unique_ptr<FileDb> openForReading(const QString& path) {
  try {
    return std::make_unique<FileDb>(path);
  } catch (const Error&) {
    return std::make_unique<FileDb>(path, true);
  }
}

// The journal and sync are off because f is a new scratch file; a failed build leaves nothing
// worth keeping.
void buildCopy(FileDb& f, const QString& srcPath, const QString& srcLabel, const QString& destName, bool guard) {
  f.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
  sqlite3_stmt* st = nullptr;
  const QByteArray p = srcPath.toUtf8();
  // The path is bound as a parameter, so it needs no quoting in the ATTACH.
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
  // Indexes are held back so that the first createStatements call yields only the CREATE TABLE,
  // and rows go in before any index exists.
  def.indexes.clear();
  for (const QString& s : createStatements(def, destName)) f.exec(s, destName);
  if (guard)
    for (const QString& s : guardStatements(def.fields, QStringLiteral("main"), destName, QStringLiteral("guard")))
      f.exec(s, destName);
  // SELECT * matches columns by position, which holds because the new table's fields come from the
  // source's table_info in order.
  f.exec(QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%2").arg(quoted(destName), quoted(srcTable)), destName);
  def.fields.clear();
  def.indexes = indexes;
  const QStringList ix = createStatements(def, destName);
  // Starts at 1 to skip element 0, the CREATE TABLE with no fields left.
  for (int i = 1; i < ix.size(); ++i) f.exec(ix[i], destName);
  f.exec(QStringLiteral("COMMIT"));
  // Detaching comes after COMMIT, because SQLite does not detach a schema while a transaction is
  // open.
  f.exec(QStringLiteral("DETACH src"));
}

// Each check throws an Error with an empty message only to reach the cleanup; its text is never
// shown.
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
      // Only rollback-journal mode "delete" is accepted; any other mode, write-ahead log included,
      // falls back to buildCopy.
      if (src.column(QStringLiteral("PRAGMA journal_mode")) != QStringList{QStringLiteral("delete")})
        throw Error(QString());
      sqlite3_backup* b = sqlite3_backup_init(f.handle(), "main", src.handle(), "main");
      if (!b) throw Error(QString());
      // -1 copies every page in one step, under the source's read transaction.
      const int rc = sqlite3_backup_step(b, -1);
      if (sqlite3_backup_finish(b) != SQLITE_OK || rc != SQLITE_DONE) throw Error(QString());
    }
    f.exec(QStringLiteral("BEGIN"));
    const TableDef def = readStructure(f);
    if (def.name != destName) throw Error(QString());
    const QStringList schema = f.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
    // Compares the stored CREATE texts, in rowid order, with what this code would write. Any extra
    // table, trigger or view, or any differing form, fails here.
    if (schema != createStatements(def, destName)) throw Error(QString());
    if (guard) {
      QStringList over;
      for (const Field& fd : def.fields)
        if (fd.kind == Kind::Text && fd.size > 0)
          over << QStringLiteral("%1(%2) > %3").arg(QLatin1String(kLenFn), quoted(fd.name)).arg(fd.size);
      // One scan stops at the first row with any text over its limit.
      if (!over.isEmpty() &&
          !f.column(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(quoted(destName), over.join(QStringLiteral(" OR "))))
               .isEmpty())
        throw Error(QString());
    }
    // quick_check returns the single row "ok" only when it finds no damage.
    if (f.column(QStringLiteral("PRAGMA quick_check")) != QStringList{QStringLiteral("ok")}) throw Error(QString());
    f.exec(QStringLiteral("COMMIT"));
    return true;
  } catch (const Error&) {
  }
  // Reached only from the catch. By then the FileDb objects are destroyed and their connections
  // closed, so the file and journal can be removed.
  removeFileAndJournal(tmp);
  return false;
}

// Null or invalid values and invalid dates bind as NULL. Text and blob bytes are copied by SQLite
// because the arrays are local.
int bindValue(sqlite3_stmt* st, int i, const QVariant& v) {
  if (v.isNull() || !v.isValid()) return sqlite3_bind_null(st, i);
  switch (v.typeId()) {
    case QMetaType::Bool: return sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long: return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::QDate: {
      const QDate d = v.toDate();
      if (!d.isValid()) return sqlite3_bind_null(st, i);
      const QByteArray b = d.toString(Qt::ISODate).toUtf8();
      return sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      return sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    default: {
      const QByteArray b = v.toString().toUtf8();
      return sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
  }
}

// Also -1 when the declared type is one FieldFromDeclaredType does not know.
int columnKind(sqlite3_stmt* st, int c) {
  Field f;
  const char* decl = sqlite3_column_decltype(st, c);
  return decl && FieldFromDeclaredType(QString::fromUtf8(decl), &f) ? int(f.kind) : -1;
}

// NULL gives an invalid QVariant whatever the kind. A known kind picks the conversion, and -1
// falls back to the value's storage class.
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
    // Text that is not an ISO date gives an invalid QDate, not NULL.
    case int(Kind::Date): return QVariant(QDate::fromString(text(), Qt::ISODate));
    case int(Kind::Logical): return QVariant(sqlite3_column_int(st, c) != 0);
    case int(Kind::Picture): return QVariant(blob());
    case int(Kind::Short):
    case int(Kind::Integer): return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case int(Kind::Float): return QVariant(sqlite3_column_double(st, c));
    case int(Kind::Text):
    // Length-based conversion keeps any embedded NUL characters in the text.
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

}  // namespace lumera::db::detail
