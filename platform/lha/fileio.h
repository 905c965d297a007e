#pragma once
// Small POSIX helpers shared by packing and extraction: descriptors that close themselves,
// full writes and reads that retry on interruption.
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace lumera::lha {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes and reports whether the close succeeded (a network file system may report a
  // failed write only here).
  bool close() {
    const int f = release();
    return f < 0 || ::close(f) == 0;
  }

 private:
  int fd_ = -1;
};

bool writeAll(int fd, const void* data, size_t size);
// Reads up to size bytes; returns the count read (less only at end of file) or -1 on error.
ssize_t readAll(int fd, void* data, size_t size);

inline QByteArray localPath(const QString& path) { return QFile::encodeName(path); }

}  // namespace lumera::lha
