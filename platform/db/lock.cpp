#include "platform/db/lock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/db/db.h"

namespace lumera::db {

namespace {

struct Entry {
  int fd = -1;
  int sharedUsers = 0;
  bool exclusive = false;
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

int openLockFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

[[noreturn]] void inUse(const QString& table) {
  throw Error(QStringLiteral("テーブル %1 は他のプログラムが使用中です。そのプログラムを終了してから、もう一度実行してください。")
                  .arg(BaseName(table)),
              Error::Reason::Busy);
}

enum class Try { Got, Busy };

// One attempt without blocking; throws when the lock can never be had.
Try tryShared(const QString& key, const QString& table) {
  std::lock_guard<std::mutex> guard(registryMutex());
  auto& reg = registry();
  auto it = reg.find(key);
  if (it != reg.end()) {
    // This process's own maintenance holds it: waiting would only wait for ourselves.
    if (it->exclusive) inUse(table);
    ++it->sharedUsers;
    return Try::Got;
  }
  Entry e;
  e.sharedUsers = 1;
  e.fd = openLockFile(key);
  // A read-only location (a backup medium) cannot hold lock files; reading it is still fine.
  if (e.fd >= 0 && ::flock(e.fd, LOCK_SH | LOCK_NB) != 0) {
    const int why = errno;
    ::close(e.fd);
    if (why != EWOULDBLOCK) inUse(table);
    return Try::Busy;
  }
  reg.insert(key, e);
  return Try::Got;
}

Try tryExclusive(const QString& key, const QString& table) {
  std::lock_guard<std::mutex> guard(registryMutex());
  auto& reg = registry();
  // This process's own use stands in the way as much as another program's.
  if (reg.contains(key)) return Try::Busy;
  Entry e;
  e.exclusive = true;
  e.fd = openLockFile(key);
  if (e.fd < 0)
    throw Error(QStringLiteral("テーブル %1 のロックファイルを作成できません: %2").arg(BaseName(table), key));
  if (::flock(e.fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(e.fd);
    return Try::Busy;
  }
  reg.insert(key, e);
  return Try::Got;
}

template <typename Attempt>
void acquire(Attempt attempt, const QString& key, const QString& table, int waitMs) {
  const QDeadlineTimer deadline(waitMs);
  while (attempt(key, table) == Try::Busy) {
    if (deadline.hasExpired()) inUse(table);
    QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
  }
}

}  // namespace

std::shared_ptr<TableLock> TableLock::shared(const QString& dir, const QString& table, int waitMs) {
  const QString key = lockPath(dir, table);
  acquire(tryShared, key, table, waitMs);
  return std::shared_ptr<TableLock>(new TableLock(key, false));
}

std::shared_ptr<TableLock> TableLock::exclusive(const QString& dir, const QString& table, int waitMs) {
  const QString key = lockPath(dir, table);
  acquire(tryExclusive, key, table, waitMs);
  return std::shared_ptr<TableLock>(new TableLock(key, true));
}

TableLock::~TableLock() {
  std::lock_guard<std::mutex> guard(registryMutex());
  auto& reg = registry();
  auto it = reg.find(key_);
  if (it == reg.end()) return;
  if (!exclusive_ && --it->sharedUsers > 0) return;
  if (it->fd >= 0) ::close(it->fd);
  reg.erase(it);
}

}  // namespace lumera::db
