#pragma once
// SQLite under the folder engine: connections on single table files with the suite's functions
// and collations, the engine's answers in words, a table's structure as stored, copies of a table
// file and result values by field kind. Only platform/db includes this; SQL that only SQLite
// understands stays behind it and the folder engine.
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include <sqlite3.h>

#include "platform/db/db.h"

namespace lumera::db::detail {

// The byte limit of a text field is kept in two places. The table file holds a named CHECK on
// the length in characters, which stock SQLite tools evaluate too (a character is at least one
// byte, so the bound is necessary); the engine adds the exact Shift-JIS rule as temporary
// triggers on every connection that writes, so a row of a window, an INSERT … SELECT or a
// restored copy meets it. Either failure names the field and the limit.
// Tables of older versions called lumera_sjis_len() from their CHECKs; the function stays
// registered so they keep working until upgrade() rewrites them.
inline constexpr char kLenFn[] = "lumera_sjis_len";
// lumera_sjis_left(text, bytes): the longest start of the text within the bytes.
inline constexpr char kLeftFn[] = "lumera_sjis_left";

QString quoted(const QString& ident);

// CREATE TABLE (with the length CHECKs) and CREATE INDEX statements of def under name.
QStringList createStatements(const TableDef& def, const QString& name);

QString sqliteText(sqlite3* db);

// The exact length rule of the text fields of table (in schema) as two temporary triggers named
// after prefix; empty when the table has no text field. The triggers hand every text with its
// rule to one function call (a few for wide tables: a call takes at most 127 arguments), which
// is far cheaper to parse and to run than a test per field.
QStringList guardStatements(const QList<Field>& fields, const QString& schema, const QString& table,
                            const QString& prefix);
QStringList dropGuardStatements(const QString& prefix);

// The engine's answer in words a user can act on.
QString translate(sqlite3* db, int rc, const QString& table);

// uri: the connection also takes "file:" names (workFileUri) in ATTACH. Plain paths stay paths.
sqlite3* openDb(const QString& path, bool readOnly = false, bool create = false, bool uri = false);

// The name under which ATTACH opens a work table's file without ever waiting for the disk.
// A work table is one workstation's scratch, rebuilt by the step that uses it; it is kept as
// PRAGMA synchronous=OFF keeps a file (a killed program leaves a journal SQLite rolls back, only
// a power cut may cost the file), which the PRAGMA alone cannot promise: SQLite refuses it inside
// a transaction, where most work tables are first attached.
QString workFileUri(const QString& path);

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

TableDef readStructure(FileDb& f, const QString& schema = QStringLiteral("main"));

// Opens a table file for reading so that a write a killed program left half done (a hot
// journal) is rolled back: that needs write access, which a backup medium may not give.
std::unique_ptr<FileDb> openForReading(const QString& path);

// Fills the new file f (empty, main schema) with a copy of the table in the file srcPath under
// the name destName: structure, rows, then indexes. Rows from another folder (a backup medium)
// meet the exact length rule; rows of this folder's tables met it when they were written.
void buildCopy(FileDb& f, const QString& srcPath, const QString& srcLabel, const QString& destName, bool guard);

// Copies the table file srcPath into the new file tmp page by page, which costs a fraction of
// buildCopy's rebuild, but only where the result is what buildCopy would make: the one table
// under destName in the form this version writes, with its indexes and nothing else, sound
// pages, and (guard: rows from another folder) every text within its field's length. False when
// that is not so or anything fails; tmp is then gone and buildCopy does the work (and reports).
bool pageCopy(const QString& tmp, const QString& srcPath, const QString& destName, bool guard);

// Binds a value as the engine stores it (dates as ISO text, truths as 0 and 1) to parameter i
// (1-based); SQLite's result code.
int bindValue(sqlite3_stmt* st, int i, const QVariant& v);

// Declared kind of a result column, -1 when the column is an expression.
int columnKind(sqlite3_stmt* st, int c);
// A column of the current row as the kind of its field gives it.
QVariant columnValue(sqlite3_stmt* st, int c, int kind);

}  // namespace lumera::db::detail
