// A whole ward read at one moment, and the ward's record of its daily archives.
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "platform/db/server.h"
#include "platform/db/server_engine.h"

namespace lumera::db {

namespace {

// Tables named in one LOCK statement: a statement for thousands of plan tables stays short.
constexpr int kLockBatch = 400;
// A table dropped between the listing and its lock makes the view start over; deletes of plans
// are rare enough that a few tries always do.
constexpr int kTries = 5;

// Thrown inside take() when the view must start over.
struct Again {};

}  // namespace

WardSnapshot::WardSnapshot(const ServerPlace& place) : server_(place.server), ward_(place.ward) {
  // A session of its own: the pool's sessions must never be held in a long transaction.
  session_ = std::make_unique<ServerConnection>(place.server, place.ward);
  session_->requireWard();
  take();
}

WardSnapshot::~WardSnapshot() {
  try {
    session_->rollback();
  } catch (const Error&) {
    // The session went: the server ended the transaction itself.
  }
}

void WardSnapshot::take() {
  ServerConnection& c = *session_;
  const auto lock = [&](const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); i += kLockBatch) {
      QStringList part;
      for (const QString& n : names.mid(i, kLockBatch)) part << c.table(n);
      c.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS SHARE MODE").arg(part.join(QStringLiteral(", "))));
    }
  };
  for (int attempt = 1;; ++attempt) {
    const QStringList listed = c.tables();
    const QSet<QString> locked(listed.cbegin(), listed.cend());
    c.begin();
    try {
      c.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
      // The locks come before the view: a LOCK takes no snapshot, the first SELECT does. A table
      // dropped meanwhile fails its lock.
      try {
        lock(listed);
      } catch (const Error&) {
        if (attempt < kTries) throw Again{};
        throw;
      }
      // The view begins with this first read.
      taken_ = QDateTime::fromMSecsSinceEpoch(
          qint64(c.query(QStringLiteral("SELECT extract(epoch FROM now())::float8")).value(0, 0).toDouble() * 1000));
      const Rows r = c.query(QStringLiteral("SELECT c.relname, c.oid FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                            "ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind = 'r' "
                                            "AND c.relname <> ALL($2::text[])"),
                             {c.ward(), detail::internalTables()});
      names_.clear();
      QStringList added, addedOids;
      for (const QVariantList& row : r.data) {
        const QString name = row.at(0).toString();
        names_.insert(name.toLower(), name);
        if (locked.contains(name)) continue;
        added << name;
        addedOids << QString::number(row.at(1).toLongLong());
      }
      // Tables made between the listing and the view are locked now; one of them dropped and
      // made again since the view began would read empty, so the view's tables must still be
      // the ones the locks hold.
      try {
        lock(added);
      } catch (const Error&) {
        if (attempt < kTries) throw Again{};
        throw;
      }
      if (!added.isEmpty()) {
        const Rows moved = c.query(
            QStringLiteral("SELECT count(*) FROM unnest($1::text[], $2::oid[]) AS t(name, rel) "
                           "WHERE pg_catalog.to_regclass(pg_catalog.format('%I.%I', $3::text, t.name)) IS DISTINCT FROM t.rel::regclass"),
            {ServerTextArray(added), QStringLiteral("{") + addedOids.join(QLatin1Char(',')) + QStringLiteral("}"), c.ward()});
        if (moved.value(0, 0).toLongLong() != 0) {
          if (attempt < kTries) throw Again{};
          throw Error(QStringLiteral("サーバー %1 のワード %2 のテーブルが作り直され続けているため、一時点の内容を読めません")
                          .arg(c.server(), c.ward()));
        }
      }
      return;
    } catch (const Again&) {
      c.rollback();
    } catch (...) {
      try {
        c.rollback();
      } catch (const Error&) {
      }
      throw;
    }
  }
}

bool WardSnapshot::covers(const ServerPlace& place) const { return place.server == server_ && place.ward == ward_; }

QStringList WardSnapshot::tables() const { return names_.values(); }

QByteArray WardSnapshot::tableFile(const QString& table) {
  const QString name = names_.value(BaseName(table).toLower());
  if (name.isEmpty())
    throw Error(QStringLiteral("サーバー %1 のワード %2 にテーブル %3 がありません").arg(session_->server(), ward_, BaseName(table)));
  detail::TableData data;
  {
    std::lock_guard<std::mutex> one(mutex_);
    data = detail::readServer(*session_, name);
  }
  // Archives and backups exchange table files: the same a folder installation would give.
  QTemporaryDir dir;
  if (!dir.isValid()) throw Error(QStringLiteral("一時フォルダを作成できません"));
  const QString path = dir.filePath(QStringLiteral("t.db"));
  detail::writeFolder(path, name, data, false);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("テーブル %1 を読めません").arg(name));
  return f.readAll();
}

void CreateArchiveRecord(ServerConnection& c) {
  const QString sql = QStringLiteral(
                          "CREATE TABLE IF NOT EXISTS %1 (day date PRIMARY KEY, host text NOT NULL, "
                          "made timestamptz NOT NULL DEFAULT now(), masters text, plans text)")
                          .arg(c.table(QString::fromLatin1(kArchivesTable)));
  if (c.inTransaction()) {
    c.exec(sql);
    return;
  }
  try {
    c.exec(sql);
  } catch (const Error&) {
    // IF NOT EXISTS does not keep two sessions making it at the same moment apart: the second
    // fails on the catalog's unique index, and then finds it made.
    if (!c.query(QStringLiteral("SELECT pg_catalog.to_regclass($1) IS NOT NULL"), {c.table(QString::fromLatin1(kArchivesTable))})
             .value(0, 0)
             .toBool())
      throw;
  }
}

}  // namespace lumera::db
