// Readers of many tables at once: consistent copies, the first rows of thousands of tables, and
// tables kept attached across the steps of a save.
#include "platform/db/db.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/db/folder.h"
#include "platform/db/lock.h"
#include "platform/db/server_location.h"
#include "platform/db/sqlite_file.h"

namespace lumera::db {

using namespace detail;

QList<QByteArray> Location::snapshot(const QStringList& tables, int waitMs) const {
  if (server_) {
    // The ward's tables in one view of the server, the folder's as always; each in its place.
    QStringList ward, local;
    for (const QString& t : tables) (onServer(t) ? ward : local) << t;
    if (!ward.isEmpty()) {
      const QList<QByteArray> fromWard = serverSnapshot(*this, ward, waitMs);
      const QList<QByteArray> fromFolder = local.isEmpty() ? QList<QByteArray>() : Location(dir_).snapshot(local, waitMs);
      QList<QByteArray> out;
      qsizetype w = 0, l = 0;
      for (const QString& t : tables) out << (onServer(t) ? fromWard[w++] : fromFolder[l++]);
      return out;
    }
  }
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

QList<std::pair<QString, QVariantList>> Location::firstRowsOf(const QString& prefix, const QString& suffix,
                                                              const QStringList& columns) const {
  QList<std::pair<QString, QVariantList>> out;
  if (server_) out = serverFirstRowsOf(*this, prefix, suffix, columns);
  // The folder's own tables (on a ward, the work tables kept on this PC).
  const Location folder = server_ ? Location(dir_) : *this;
  QStringList local;
  for (const QString& t : folder.tablesWithPrefix(prefix, suffix))
    if (!onServer(t)) local << t;
  const auto rows = folder.firstRows(local, columns);
  for (qsizetype i = 0; i < local.size(); ++i)
    if (rows[i]) out.append({local[i], *rows[i]});
  return out;
}

QList<std::optional<QVariantList>> Location::firstRows(const QStringList& tables, const QStringList& columns) const {
  if (server_) {
    QStringList ward, local;
    for (const QString& t : tables) (onServer(t) ? ward : local) << t;
    if (!ward.isEmpty()) {
      const auto fromWard = serverFirstRows(*this, ward, columns);
      const auto fromFolder = local.isEmpty() ? QList<std::optional<QVariantList>>() : Location(dir_).firstRows(local, columns);
      QList<std::optional<QVariantList>> out;
      qsizetype w = 0, l = 0;
      for (const QString& t : tables) out << (onServer(t) ? fromWard[w++] : fromFolder[l++]);
      return out;
    }
  }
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

KeepAttached::KeepAttached(Connection& c) : c_(c) { ++c_.liveStatements_; }

KeepAttached::~KeepAttached() {
  --c_.liveStatements_;
  c_.detachIdle();
}

}  // namespace lumera::db
