#include "platform/db/lock.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/db/db.h"

namespace lumera::db {

namespace {

struct Entry {
  int fd = -1;
  int sharedUsers = 0;
  bool exclusive = false;
};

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
                  .arg(BaseName(table)));
}

}  // namespace

std::shared_ptr<TableLock> TableLock::shared(const QString& dir, const QString& table) {
  const QString key = lockPath(dir, table);
  auto& reg = registry();
  auto it = reg.find(key);
  if (it != reg.end()) {
    if (it->exclusive) inUse(table);
    ++it->sharedUsers;
    return std::shared_ptr<TableLock>(new TableLock(key, false));
  }
  const int fd = openLockFile(key);
  if (fd < 0) {
    // A read-only location (a backup medium) cannot hold lock files; reading it is still fine.
    Entry e;
    e.sharedUsers = 1;
    reg.insert(key, e);
    return std::shared_ptr<TableLock>(new TableLock(key, false));
  }
  // Another program holds it exclusively only for the moment of a pack or a replacement: wait a
  // little before giving up.
  for (int attempt = 0;; ++attempt) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK || attempt >= 40) {
      ::close(fd);
      inUse(table);
    }
    QThread::msleep(50);
  }
  Entry e;
  e.fd = fd;
  e.sharedUsers = 1;
  reg.insert(key, e);
  return std::shared_ptr<TableLock>(new TableLock(key, false));
}

std::shared_ptr<TableLock> TableLock::exclusive(const QString& dir, const QString& table) {
  const QString key = lockPath(dir, table);
  auto& reg = registry();
  if (reg.contains(key)) inUse(table);
  const int fd = openLockFile(key);
  if (fd < 0)
    throw Error(QStringLiteral("テーブル %1 のロックファイルを作成できません: %2").arg(BaseName(table), key));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    inUse(table);
  }
  Entry e;
  e.fd = fd;
  e.exclusive = true;
  reg.insert(key, e);
  return std::shared_ptr<TableLock>(new TableLock(key, true));
}

TableLock::~TableLock() {
  auto& reg = registry();
  auto it = reg.find(key_);
  if (it == reg.end()) return;
  if (!exclusive_ && --it->sharedUsers > 0) return;
  if (it->fd >= 0) ::close(it->fd);
  reg.erase(it);
}

}  // namespace lumera::db
