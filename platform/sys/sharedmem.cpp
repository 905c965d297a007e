#include "platform/sys/sharedmem.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/rundir.h"

namespace lumera::sys {

namespace {

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

int flockRetry(int fd, int op) {
  int rc;
  do rc = ::flock(fd, op);
  while (rc != 0 && errno == EINTR);
  return rc;
}

// Region names are the program's own (for example "TextName1"); anything outside a plain file
// name alphabet is escaped so that a name can never reach outside the runtime folder.
QString fileNameFor(const QString& name) {
  QString out = QStringLiteral("shm-");
  const QByteArray utf8 = name.toUtf8();
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                       u == '_' || u == '-' || u == '.';
    if (plain)
      out += QLatin1Char(c);
    else
      out += QStringLiteral("%%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
  }
  if (out.size() > 200)
    out = QStringLiteral("shm-#") +
          QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex());
  return out;
}

}  // namespace

QString SharedRegion::backingPath(const QString& name, QString* ErrMsg) {
  const QString dir = userRuntimeDir(ErrMsg);
  if (dir.isEmpty()) return {};
  return dir + QLatin1Char('/') + fileNameFor(name);
}

SharedRegion::~SharedRegion() { close(); }

bool SharedRegion::open(const QString& name, int size) {
  close();
  error_.clear();
  if (name.isEmpty() || size <= 0) {
    error_ = QStringLiteral("共有メモリの名前または大きさが正しくありません");
    return false;
  }
  QString dirErr;
  const QString path = backingPath(name, &dirErr);
  if (path.isEmpty()) {
    error_ = dirErr;
    return false;
  }
  const QByteArray enc = QFile::encodeName(path);

  // A few rounds at most: a round is repeated only when the file was removed by its last holder
  // between our open and our lock.
  for (int round = 0; round < 50; ++round) {
    const int fd = ::open(enc.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      error_ = sysError();
      return false;
    }
    auto fail = [&](const QString& why) {
      error_ = why;
      ::close(fd);
      return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(sysError());
    if (st.st_uid != ::geteuid() || !S_ISREG(st.st_mode))
      return fail(QStringLiteral("他のユーザーの共有メモリです"));

    bool fresh = false;
    if (flockRetry(fd, LOCK_EX | LOCK_NB) == 0) {
      // Nobody holds the region: whatever it contains was left by processes that have ended.
      if (::fstat(fd, &st) != 0) return fail(sysError());
      if (st.st_nlink == 0) {
        ::close(fd);
        continue;
      }
      if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, size) != 0) return fail(sysError());
      fresh = true;
      // Downgrading is not atomic; another opener slipping in here finds the region already
      // zeroed and at most zeroes it again before either of us has written.
      if (flockRetry(fd, LOCK_SH) != 0) return fail(sysError());
    } else if (errno == EWOULDBLOCK) {
      // Waits only while another opener is zero-filling a fresh region.
      if (flockRetry(fd, LOCK_SH) != 0) return fail(sysError());
    } else {
      return fail(sysError());
    }

    if (::fstat(fd, &st) != 0) return fail(sysError());
    if (st.st_nlink == 0) {  // its last holder removed it while we waited
      ::close(fd);
      continue;
    }
    if (st.st_size < size && ::ftruncate(fd, size) != 0) return fail(sysError());
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return fail(sysError());

    fd_ = fd;
    view_ = static_cast<unsigned char*>(view);
    size_ = size;
    existed_ = !fresh;
    path_ = enc;
    return true;
  }
  error_ = QStringLiteral("共有メモリが開くたびに削除されました");
  return false;
}

void SharedRegion::close() {
  if (view_) ::munmap(view_, static_cast<size_t>(size_));
  view_ = nullptr;
  if (fd_ >= 0) {
    // The last holder removes the file. Holding the exclusive lock, no other process has the
    // region open, and nobody can have replaced the file under its name (that needs this lock).
    if (flockRetry(fd_, LOCK_EX | LOCK_NB) == 0) {
      struct stat st {};
      if (::fstat(fd_, &st) == 0 && st.st_nlink > 0) ::unlink(path_.constData());
    }
    ::close(fd_);
  }
  fd_ = -1;
  size_ = 0;
  existed_ = false;
  path_.clear();
}

}  // namespace lumera::sys
