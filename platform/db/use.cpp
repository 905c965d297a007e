// Uses that other programs and workstations should see: a plan open in an editor. In a folder,
// a file of the location's ".locks" folder for each holder, locked for as long as the holder
// lives and naming it; on a ward, a shared advisory lock held by a session of its own, which the
// server names by program and workstation and dates by the statement that took the lock (the
// session sends nothing else while it holds the mark).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/db/db.h"
#include "platform/db/lock.h"
#include "platform/db/server.h"
#include "platform/db/server_engine.h"

namespace lumera::db {

namespace {

QString useStem(const QString& name) {
  return QStringLiteral(".use-") +
         QString::fromLatin1(QCryptographicHash::hash(name.toLower().toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

QString ownProgram() {
  QFile comm(QStringLiteral("/proc/self/comm"));
  const QString p = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
  return p.isEmpty() ? QStringLiteral("lumera") : p;
}

class FolderUse : public UseMark {
 public:
  FolderUse(const QString& dir, const QString& name) {
    static std::atomic<int> serial{0};
    path_ = dir + QStringLiteral("/.locks/") + useStem(name) + QStringLiteral(".%1-%2").arg(::getpid()).arg(serial++);
    fd_ = OpenLockFile(path_);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
      throw Error(QStringLiteral("%1 の使用を記録できません: %2").arg(name, path_));
    const QByteArray text = (ownProgram() + QLatin1Char('\n') + WorkstationName() + QLatin1Char('\n') +
                             QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n'))
                                .toUtf8();
    if (::write(fd_, text.constData(), size_t(text.size())) != text.size()) {
      ::close(fd_);
      QFile::remove(path_);
      throw Error(QStringLiteral("%1 の使用を記録できません: %2").arg(name, path_));
    }
  }
  ~FolderUse() override {
    QFile::remove(path_);
    ::close(fd_);
    ::rmdir(QFile::encodeName(QFileInfo(path_).path()).constData());  // only when nothing else is in it
  }

 private:
  QString path_;
  int fd_ = -1;
};

// The backend processes of this program's own marks on wards, left out of usesOf.
std::mutex& ownMutex() {
  static std::mutex m;
  return m;
}
QSet<int>& ownBackends() {
  static QSet<int> s;
  return s;
}

// Sessions of marks given back, kept for the next mark of the process: opening a plan is then
// one round trip, where a new session cost the server more than everything else the opening
// does (a ward's nurses open plans all day long).
constexpr size_t kIdleMarkSessions = 2;
std::mutex& markPoolMutex() {
  static std::mutex m;
  return m;
}
std::map<QString, std::vector<std::unique_ptr<ServerConnection>>>& markPool() {
  static std::map<QString, std::vector<std::unique_ptr<ServerConnection>>> p;
  return p;
}
QString markPoolKey(const ServerPlace& place) { return place.server + QLatin1Char('\n') + place.ward; }

class ServerUse;

// The marks of the process on wards, for KeepServerHolds; also held while a mark uses its session.
std::mutex& marksMutex() {
  static std::mutex m;
  return m;
}
std::set<ServerUse*>& marks() {
  static std::set<ServerUse*> s;
  return s;
}

quint64 nextId() {
  static std::atomic<quint64> n{0};
  return ++n;
}

class ServerUse : public UseMark {
 public:
  ServerUse(const ServerPlace& place, const QString& name)
      : place_(place), poolKey_(markPoolKey(place)), key_(detail::serverLockKey(place, useStem(name)).key) {
    {
      std::lock_guard<std::mutex> g(markPoolMutex());
      auto& idle = markPool()[poolKey_];
      while (!idle.empty() && !session_) {
        std::unique_ptr<ServerConnection> c = std::move(idle.back());
        idle.pop_back();
        // A session of a server that restarted meanwhile holds nothing any more.
        if (c->alive()) session_ = std::move(c);
      }
    }
    if (!session_) session_ = std::make_unique<ServerConnection>(place.server, place.ward);
    mark();
    KeepServerHoldsWhileRunning();
    std::lock_guard<std::mutex> g(marksMutex());
    marks().insert(this);
  }
  ~ServerUse() override {
    std::lock_guard<std::mutex> m(marksMutex());
    marks().erase(this);
    {
      std::lock_guard<std::mutex> g(ownMutex());
      ownBackends().remove(pid_);
    }
    try {
      // Given back only when the mark is surely gone; otherwise the session's end lets it go.
      const bool freed =
          session_->query(QStringLiteral("SELECT pg_catalog.pg_advisory_unlock_shared($1::bigint)"), {key_}).value(0, 0).toBool();
      if (!freed || !session_->alive()) return;
      std::lock_guard<std::mutex> g(markPoolMutex());
      auto& idle = markPool()[poolKey_];
      if (idle.size() < kIdleMarkSessions) idle.push_back(std::move(session_));
    } catch (const Error&) {
    }
  }

  quint64 id() const { return id_; }
  const ServerPlace& place() const { return place_; }
  bool alive() { return session_->alive(); }
  // Made again on a new session when the server lost this one (a mark is shared: nobody can
  // have taken it meanwhile). The caller holds marksMutex.
  void renew(std::unique_ptr<ServerConnection> fresh) {
    if (session_->alive()) return;
    session_ = std::move(fresh);
    try {
      mark();
    } catch (const Error&) {
      // Lost again: made again next time.
    }
  }

 private:
  void mark() {
    const int pid = session_
                        ->query(QStringLiteral("SELECT pg_catalog.pg_backend_pid() FROM pg_catalog.pg_advisory_lock_shared($1::bigint)"),
                                {key_})
                        .value(0, 0)
                        .toInt();
    std::lock_guard<std::mutex> g(ownMutex());
    ownBackends().remove(pid_);
    pid_ = pid;
    ownBackends().insert(pid_);
  }

  const quint64 id_ = nextId();
  ServerPlace place_;
  std::unique_ptr<ServerConnection> session_;
  QString poolKey_;
  qint64 key_;
  int pid_ = 0;
};

QHash<QString, QList<UseHolder>> folderUses(const QString& dir, const QStringList& names) {
  QHash<QString, QString> nameOf;  // stem → name as asked
  for (const QString& n : names) nameOf.insert(useStem(n), n);
  QHash<QString, QList<UseHolder>> out;
  QDir locks(dir + QStringLiteral("/.locks"));
  const QString own = QStringLiteral(".%1-").arg(::getpid());
  for (const QString& e : locks.entryList({QStringLiteral(".use-*")}, QDir::Files | QDir::Hidden)) {
    const int dot = e.indexOf(QLatin1Char('.'), 1);
    const QString stem = e.left(dot);
    if (dot < 0 || !nameOf.contains(stem) || e.mid(dot).startsWith(own)) continue;
    const QString path = locks.filePath(e);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
      // Its holder is gone without taking it away.
      QFile::remove(path);
      ::close(fd);
      continue;
    }
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    const QStringList lines = QString::fromUtf8(buf, n > 0 ? int(n) : 0).split(QLatin1Char('\n'));
    out[nameOf.value(stem)] << UseHolder{ProgramTitle(lines.value(0)), lines.value(1),
                                         QDateTime::fromString(lines.value(2), Qt::ISODate)};
  }
  return out;
}

QHash<QString, QList<UseHolder>> serverUses(const ServerPlace& place, const QStringList& names) {
  QHash<qint64, QString> nameOf;
  for (const QString& n : names) nameOf.insert(detail::serverLockKey(place, useStem(n)).key, n);
  QSet<int> own;
  {
    std::lock_guard<std::mutex> g(ownMutex());
    own = ownBackends();
  }
  const auto c = detail::takeSession(place);
  const Rows r = c->query(
      QStringLiteral("SELECT l.classid::bigint, l.objid::bigint, a.application_name, "
                     "pg_catalog.to_char(a.query_start AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), l.pid "
                     "FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
                     "WHERE l.locktype = 'advisory' AND l.objsubid = 1 AND l.granted AND l.mode = 'ShareLock' "
                     "AND l.database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = pg_catalog.current_database())"));
  QHash<QString, QList<UseHolder>> out;
  for (const QVariantList& row : r.data) {
    const qint64 key = qint64((quint64(row.at(0).toLongLong()) << 32) | quint64(row.at(1).toLongLong()));
    const auto it = nameOf.constFind(key);
    if (it == nameOf.constEnd() || own.contains(row.at(4).toInt())) continue;
    const QString app = row.at(2).toString();
    const int at = app.indexOf(QLatin1Char('@'));
    out[*it] << UseHolder{ProgramTitle(at < 0 ? app : app.left(at)), at < 0 ? QString() : app.mid(at + 1),
                          QDateTime::fromString(row.at(3).toString(), Qt::ISODate).toLocalTime()};
  }
  return out;
}

}  // namespace

void KeepServerHolds() {
  detail::keepServerLocks();
  // As the locks: the sessions are made without the mutex, which a mark let go needs.
  std::vector<std::pair<quint64, ServerPlace>> lost;
  {
    std::lock_guard<std::mutex> g(marksMutex());
    for (ServerUse* m : marks())
      if (!m->alive()) lost.emplace_back(m->id(), m->place());
  }
  for (const auto& [id, place] : lost) {
    std::unique_ptr<ServerConnection> fresh;
    try {
      fresh = std::make_unique<ServerConnection>(place.server, place.ward);
    } catch (const Error&) {
      continue;  // not reachable yet: tried again next time
    }
    std::lock_guard<std::mutex> g(marksMutex());
    for (ServerUse* m : marks())
      if (m->id() == id) {
        m->renew(std::move(fresh));
        break;
      }
  }
}

void KeepServerHoldsWhileRunning() {
  static std::atomic<bool> started{false};
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || started.exchange(true)) return;
  // A server that does not answer may take seconds to give up on: never on the user's thread.
  QMetaObject::invokeMethod(
      app,
      [app] {
        auto* timer = new QTimer(app);
        QObject::connect(timer, &QTimer::timeout, [] {
          static std::atomic<bool> busy{false};
          if (busy.exchange(true)) return;
          QThreadPool::globalInstance()->start([] {
            try {
              KeepServerHolds();
            } catch (...) {
            }
            busy = false;
          });
        });
        timer->start(2000);
      },
      Qt::QueuedConnection);
}

std::shared_ptr<UseMark> Location::markUse(const QString& name) const {
  if (server_) return std::make_shared<ServerUse>(*server_, name);
  return std::make_shared<FolderUse>(dir_, name);
}

QHash<QString, QList<UseHolder>> Location::usesOf(const QStringList& names) const {
  if (names.isEmpty()) return {};
  if (server_) return serverUses(*server_, names);
  return folderUses(dir_, names);
}

}  // namespace lumera::db
