#include "platform/db/lock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/db/db.h"
#include "platform/db/server_engine.h"

namespace lumera::db {

namespace {

struct Entry {
  int fd = -1;
  int sharedUsers = 0;
  bool exclusive = false;
  // A lock of a ward's server instead of a file's.
  std::shared_ptr<detail::ServerLockKey> server;
};

// Archives read tables from worker threads; every access to the registry holds this mutex.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

QHash<QString, Entry>& registry() {
  static QHash<QString, Entry> r;
  return r;
}

QString lockPath(const QString& dir, const QString& table) {
  return dir + QStringLiteral("/.locks/") + BaseName(table).toLower() + QStringLiteral(".lock");
}

}  // namespace

// The last user of a lock file removes it (and the folder, once empty), so that a backup folder on
// a USB stick keeps nothing of ours after a backup or restore. A program that opened the file
// just before it was removed finds its lock on a file without a name and starts again.

int OpenLockFile(const QString& path) {
  const QByteArray file = QFile::encodeName(path);
  const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
  for (int attempt = 0;; ++attempt) {
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != ENOENT || attempt == 200) return fd;
    // No lock folder: never made yet, or removed by its last user since. Programs that lock and
    // let go in a tight loop can take it away again and again between the making and the
    // opening; a pause lets the making win.
    if (attempt >= 10) ::usleep(1000);
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST) return -1;
  }
}

namespace {

// After the lock is had: is the file still the one its name leads to?
bool stillNamed(int fd, const QString& path) {
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0 || held.st_nlink == 0) return false;
  if (::stat(QFile::encodeName(path).constData(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Drops the lock; when nobody else holds the file, removes it first. Called with the lock held.
void release(int fd, const QString& path, bool exclusive) {
  if (fd < 0) return;
  if (exclusive || ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(QFile::encodeName(path).constData());
    ::rmdir(QFile::encodeName(QFileInfo(path).path()).constData());
  }
  ::close(fd);
}

}  // namespace

QString WorkstationName() {
  const QString set = qEnvironmentVariable("LUMERA_WORKSTATION").trimmed();
  if (!set.isEmpty()) return set;
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return QString::fromLocal8Bit(host);
}

QString ProgramTitle(const QString& process) {
  static const QHash<QString, QString> titles{
      {QStringLiteral("careplot"), QStringLiteral("看護計画表")},
      {QStringLiteral("rosterly"), QStringLiteral("患者マスタ")},
      {QStringLiteral("itemwell"), QStringLiteral("看護項目")},
      {QStringLiteral("daynotes"), QStringLiteral("日付説明")},
      {QStringLiteral("hospwell"), QStringLiteral("基本情報")},
      {QStringLiteral("plankeep"), QStringLiteral("看護計画表データ管理")},
      {QStringLiteral("basekeep"), QStringLiteral("マスタデータ管理")},
      {QStringLiteral("lumera"), QStringLiteral("メニュー")},
  };
  const auto it = titles.find(process.toLower());
  return it == titles.end() ? process : *it + QStringLiteral("（") + process + QStringLiteral("）");
}

namespace {

// The programs that hold a lock on the file, read from the kernel's list of locks: a message
// that names the program tells the user which window to close.
QString holders(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino));
  QStringList names;
  for (const QByteArray& line : locks.readAll().split('\n')) {
    // "1: FLOCK  ADVISORY  READ  1234 08:01:5678 0 EOF"
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 6 || f[1] != "FLOCK" || !f[5].endsWith(inode)) continue;
    const qint64 pid = f[4].toLongLong();
    if (pid <= 0 || pid == ::getpid()) continue;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QString name = ProgramTitle(QString::fromUtf8(comm.readAll().trimmed()));
    if (!name.isEmpty() && !names.contains(name)) names << name;
  }
  return names.join(QStringLiteral("、"));
}

[[noreturn]] void inUse(const QString& table, const QString& key) {
  const QString who = holders(key);
  throw Error(QStringLiteral("テーブル %1 は他のプログラムが使用中です%2。そのプログラムを終了してから、もう一度実行してください。")
                  .arg(BaseName(table), who.isEmpty() ? QString() : QStringLiteral("（使用中のプログラム：%1）").arg(who)),
              Error::Reason::Busy);
}

enum class Try { Got, Busy };

// One attempt without blocking; throws when the lock can never be had.
Try tryShared(const QString&, const QString& key, const QString& table) {
  std::lock_guard<std::mutex> guard(registryMutex());
  auto& reg = registry();
  auto it = reg.find(key);
  if (it != reg.end()) {
    // This process's own maintenance holds it: waiting would only wait for ourselves.
    if (it->exclusive) inUse(table, key);
    ++it->sharedUsers;
    return Try::Got;
  }
  Entry e;
  e.sharedUsers = 1;
  for (;;) {
    e.fd = OpenLockFile(key);
    // A read-only location (a backup medium) cannot hold lock files; reading it is still fine.
    if (e.fd < 0) break;
    if (::flock(e.fd, LOCK_SH | LOCK_NB) != 0) {
      const int why = errno;
      ::close(e.fd);
      if (why != EWOULDBLOCK) inUse(table, key);
      return Try::Busy;
    }
    if (stillNamed(e.fd, key)) break;
    ::close(e.fd);
  }
  reg.insert(key, e);
  return Try::Got;
}

Try tryExclusive(const QString& dir, const QString& key, const QString& table) {
  std::lock_guard<std::mutex> guard(registryMutex());
  auto& reg = registry();
  // This process's own use stands in the way as much as another program's.
  if (reg.contains(key)) return Try::Busy;
  Entry e;
  e.exclusive = true;
  for (;;) {
    e.fd = OpenLockFile(key);
    if (e.fd < 0) {
      const int why = errno;
      if (why == EACCES || why == EPERM || why == EROFS)
        throw Error(QStringLiteral("フォルダ %1 に書き込めません（読み取り専用か、書き込む権限がありません）。"
                                   "書き込めるフォルダを指定してください。")
                        .arg(QDir::toNativeSeparators(dir)));
      throw Error(QStringLiteral("テーブル %1 のロックファイルを作成できません（%2）: %3")
                      .arg(BaseName(table), QString::fromLocal8Bit(std::strerror(why)), key));
    }
    if (::flock(e.fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(e.fd);
      return Try::Busy;
    }
    if (stillNamed(e.fd, key)) break;
    ::close(e.fd);
  }
  reg.insert(key, e);
  return Try::Got;
}

template <typename Attempt>
void acquire(Attempt attempt, const QString& dir, const QString& key, const QString& table, int waitMs,
             const QString& busyText = {}) {
  const QDeadlineTimer deadline(waitMs);
  while (attempt(dir, key, table) == Try::Busy) {
    if (deadline.hasExpired()) {
      if (busyText.isEmpty()) inUse(table, key);
      throw Error(busyText, Error::Reason::Busy);
    }
    QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
  }
}

// "careplot@ns-pc2, itemwell@ns-pc3" as the user knows them.
QString serverHolderNames(const detail::ServerLockKey& k) {
  QStringList out;
  for (const QString& s : detail::serverHolders(k).split(QStringLiteral("、"), Qt::SkipEmptyParts)) {
    const int at = s.indexOf(QLatin1Char('@'));
    out << (at < 0 ? ProgramTitle(s) : QStringLiteral("%1、端末 %2").arg(ProgramTitle(s.left(at)), s.mid(at + 1)));
  }
  return out.join(QStringLiteral(" / "));
}

[[noreturn]] void inUseOnServer(const detail::ServerLockKey& k) {
  const QString who = serverHolderNames(k);
  throw Error(QStringLiteral("テーブル %1 は他のプログラムが使用中です%2。そのプログラムを終了してから、もう一度実行してください。")
                  .arg(BaseName(k.label), who.isEmpty() ? QString() : QStringLiteral("（使用中のプログラム：%1）").arg(who)),
              Error::Reason::Busy);
}

QString serverKeyText(const detail::ServerLockKey& k) {
  return QStringLiteral("pg:%1\n%2\n%3").arg(k.place->server, k.ward, k.label.toLower());
}

// A server lock just had, for the process's first user of it. The caller holds registryMutex.
void registerServerLock(const QString& text, const detail::ServerLockKey& k, bool exclusive) {
  KeepServerHoldsWhileRunning();
  Entry e;
  e.exclusive = exclusive;
  e.sharedUsers = exclusive ? 0 : 1;
  e.server = std::make_shared<detail::ServerLockKey>(k);
  registry().insert(text, e);
}

Try tryServer(const detail::ServerLockKey& k, bool exclusive) {
  const QString key = serverKeyText(k);
  std::lock_guard<std::mutex> guard(registryMutex());
  auto& reg = registry();
  auto it = reg.find(key);
  if (it != reg.end()) {
    if (exclusive) return Try::Busy;
    if (it->exclusive) inUseOnServer(k);
    ++it->sharedUsers;
    return Try::Got;
  }
  if (!(exclusive ? detail::tryExclusiveOnServer(k) : detail::trySharedOnServer(k))) return Try::Busy;
  registerServerLock(key, k, exclusive);
  return Try::Got;
}

void acquireOnServer(const detail::ServerLockKey& k, bool exclusive, int waitMs, const QString& busyText = {}) {
  const QDeadlineTimer deadline(waitMs);
  while (tryServer(k, exclusive) == Try::Busy) {
    if (deadline.hasExpired()) {
      if (busyText.isEmpty()) inUseOnServer(k);
      throw Error(busyText, Error::Reason::Busy);
    }
    QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
  }
}

}  // namespace

std::shared_ptr<TableLock> TableLock::onServer(const ServerPlace& place, const QString& table, bool exclusive, int waitMs) {
  const detail::ServerLockKey k = detail::serverLockKey(place, BaseName(table));
  acquireOnServer(k, exclusive, waitMs);
  return std::shared_ptr<TableLock>(new TableLock(serverKeyText(k), exclusive));
}

std::vector<std::shared_ptr<TableLock>> TableLock::onServerAll(const ServerPlace& place, const QStringList& tables, bool exclusive,
                                                               int waitMs) {
  std::vector<detail::ServerLockKey> keys;
  QStringList texts;
  for (const QString& t : tables) {
    keys.push_back(detail::serverLockKey(place, BaseName(t)));
    texts << serverKeyText(keys.back());
  }
  if (texts.removeDuplicates() > 0) {
    // Each table once, as a caller names them: otherwise one by one.
    std::vector<std::shared_ptr<TableLock>> out;
    for (const QString& t : tables) out.push_back(onServer(place, t, exclusive, waitMs));
    return out;
  }
  const QDeadlineTimer deadline(waitMs);
  for (;;) {
    qsizetype refused = -1;
    {
      std::lock_guard<std::mutex> guard(registryMutex());
      auto& reg = registry();
      std::vector<detail::ServerLockKey> asked;
      std::vector<qsizetype> askedAt;
      for (qsizetype i = 0; i < qsizetype(keys.size()) && refused < 0; ++i) {
        const auto it = reg.constFind(texts[i]);
        if (it == reg.constEnd()) {
          asked.push_back(keys[size_t(i)]);
          askedAt.push_back(i);
        } else if (exclusive) {
          refused = i;
        } else if (it->exclusive) {
          inUseOnServer(keys[size_t(i)]);
        }
      }
      if (refused < 0) {
        const std::vector<bool> got = detail::tryManyOnServer(asked, exclusive);
        std::vector<std::pair<detail::ServerLockKey, bool>> back;
        for (size_t j = 0; j < got.size(); ++j) {
          if (got[j]) back.push_back({asked[j], exclusive});
          else if (refused < 0) refused = askedAt[j];
        }
        if (refused < 0) {
          std::vector<std::shared_ptr<TableLock>> out;
          for (qsizetype i = 0; i < qsizetype(keys.size()); ++i) {
            auto it = reg.find(texts[i]);
            if (it == reg.end()) registerServerLock(texts[i], keys[size_t(i)], exclusive);
            else ++it->sharedUsers;
            out.push_back(std::shared_ptr<TableLock>(new TableLock(texts[i], exclusive)));
          }
          return out;
        }
        // None or all: what was had goes back before the wait.
        detail::releaseManyOnServer(back);
      }
    }
    if (deadline.hasExpired()) inUseOnServer(keys[size_t(refused)]);
    QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
  }
}

std::shared_ptr<TableLock> TableLock::serverStep(const ServerPlace& place, const QString& name, const QString& busyText,
                                                 int waitMs) {
  // The leading dot keeps a step apart from every table, as no table name begins with one.
  const detail::ServerLockKey k = detail::serverLockKey(place, QStringLiteral(".step-") + name);
  acquireOnServer(k, true, waitMs, busyText);
  return std::shared_ptr<TableLock>(new TableLock(serverKeyText(k), true));
}

std::shared_ptr<TableLock> TableLock::shared(const Location& loc, const QString& table, int waitMs) {
  if (loc.onServer(table)) return onServer(*loc.server(), table, false, waitMs);
  return shared(loc.dir(), table, waitMs);
}

std::shared_ptr<TableLock> TableLock::exclusive(const Location& loc, const QString& table, int waitMs) {
  if (loc.onServer(table)) return onServer(*loc.server(), table, true, waitMs);
  return exclusive(loc.dir(), table, waitMs);
}

std::shared_ptr<TableLock> TableLock::shared(const QString& dir, const QString& table, int waitMs) {
  const QString key = lockPath(dir, table);
  acquire(tryShared, dir, key, table, waitMs);
  return std::shared_ptr<TableLock>(new TableLock(key, false));
}

std::shared_ptr<TableLock> TableLock::exclusive(const QString& dir, const QString& table, int waitMs) {
  const QString key = lockPath(dir, table);
  acquire(tryExclusive, dir, key, table, waitMs);
  return std::shared_ptr<TableLock>(new TableLock(key, true));
}

namespace {

// A name of any text (a patient code) in a file name of plain letters; the leading dot keeps it
// apart from every table's lock, as no table name begins with one.
QString stepPath(const QString& dir, const QString& name) {
  return dir + QStringLiteral("/.locks/.step-") + QString::fromLatin1(name.toUtf8().toHex()) + QStringLiteral(".lock");
}

}  // namespace

QString TableLock::stepHolders(const QString& dir, const QString& name) { return holders(stepPath(dir, name)); }

QString TableLock::serverStepHolders(const ServerPlace& place, const QString& name) {
  return serverHolderNames(detail::serverLockKey(place, QStringLiteral(".step-") + name));
}

std::shared_ptr<TableLock> TableLock::step(const QString& dir, const QString& name, const QString& busyText, int waitMs) {
  const QString key = stepPath(dir, name);
  acquire(tryExclusive, dir, key, name, waitMs, busyText);
  return std::shared_ptr<TableLock>(new TableLock(key, true));
}

namespace {

// The innermost ReleaseTogether of the thread and the server locks it is to let go.
thread_local TableLock::ReleaseTogether* releasing = nullptr;
thread_local std::vector<std::pair<detail::ServerLockKey, bool>> pendingReleases;

}  // namespace

TableLock::ReleaseTogether::ReleaseTogether() : outer_(releasing) { releasing = this; }

TableLock::ReleaseTogether::~ReleaseTogether() {
  releasing = outer_;
  if (outer_ || pendingReleases.empty()) return;
  std::vector<std::pair<detail::ServerLockKey, bool>> locks;
  locks.swap(pendingReleases);
  detail::releaseManyOnServer(locks);
}

bool TableLock::held() const {
  std::shared_ptr<detail::ServerLockKey> server;
  {
    std::lock_guard<std::mutex> guard(registryMutex());
    auto it = registry().find(key_);
    if (it == registry().end()) return false;
    server = it->server;
  }
  return !server || detail::serverLockHeld(*server);
}

bool StepLock::stillHeld() const { return lock_ && lock_->held(); }

TableLock::~TableLock() {
  std::lock_guard<std::mutex> guard(registryMutex());
  auto& reg = registry();
  auto it = reg.find(key_);
  if (it == reg.end()) return;
  if (!exclusive_ && --it->sharedUsers > 0) return;
  // A lock let go here and taken again by this process before the batch goes is taken on the
  // same session, which counts it twice: the batch then lets go only the older one.
  if (it->server && releasing)
    pendingReleases.push_back({*it->server, it->exclusive});
  else if (it->server)
    detail::releaseOnServer(*it->server, it->exclusive);
  else
    release(it->fd, key_, it->exclusive);
  reg.erase(it);
}

}  // namespace lumera::db
