#pragma once
// A named shared-memory region of fixed size, private to the user, with create-or-open semantics:
// the process that brings the region into being sees it zero-filled, every later process sees
// what the others wrote.
//
// The region is a file in the user's runtime folder (userRuntimeDir(), a tmpfs on a normal
// session: exactly what shm_open would give, but inside a 0700 folder that is ours, so no other
// user can pre-create or read it, and a test can give itself a private namespace by pointing
// XDG_RUNTIME_DIR elsewhere). Qt's QSharedMemory (System V) is not used: a segment left behind by a
// killed process is attached again with its old content, and the region would not start empty.
//
// Liveness is tracked with flock on the region's own file: every process that has the region open
// holds a shared lock for as long as it does, and the kernel drops the lock when the process ends,
// however it ends. An opener that can take the exclusive lock therefore knows that no live process
// holds the region, and starts it afresh (zero-filled) whatever a dead process left in it. The last
// holder to close removes the file. An opener that finds it has locked a file already removed from
// the folder starts over, so two processes never end up on different regions of the same name.
#include <QByteArray>
#include <QString>

namespace lumera::sys {

class SharedRegion {
 public:
  SharedRegion() = default;
  ~SharedRegion();
  SharedRegion(const SharedRegion&) = delete;
  SharedRegion& operator=(const SharedRegion&) = delete;

  // Creates the region or opens the live one of that name. False with errorString() when it can
  // be neither created nor opened. A region opened before is closed first.
  bool open(const QString& name, int size);
  void close();

  bool isOpen() const { return view_ != nullptr; }
  // True when a live process already held the region at open (its content was kept).
  bool existed() const { return existed_; }
  unsigned char* data() const { return view_; }
  int size() const { return size_; }
  QString errorString() const { return error_; }

  // The file that backs a region of this name.
  static QString backingPath(const QString& name, QString* ErrMsg = nullptr);

 private:
  int fd_ = -1;
  unsigned char* view_ = nullptr;
  int size_ = 0;
  bool existed_ = false;
  QByteArray path_;
  QString error_;
};

}  // namespace lumera::sys
