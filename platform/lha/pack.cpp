#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/lha/crc16.h"
#include "platform/lha/fileio.h"
#include "platform/lha/lh5encoder.h"
#include "platform/lha/lha.h"
#include "platform/lha/lhaformat.h"
#include "platform/text/sjis.h"

namespace lumera::lha {

namespace {

// One member, read and compressed, ready to be written.
struct PackedMember {
  int error = kLhaOk;
  QString streamFrom;              // packed by the writer straight from this file
  QByteArray nameBytes;
  qint64 mtime = 0;
  QByteArray header;
  QByteArray raw;                  // the member's bytes
  std::vector<uint8_t> packed;     // the -lh5- stream, when it is smaller
  bool stored = true;
};

PackedMember packBytes(QByteArray raw, qint64 mtime, const QByteArray& nameBytes) {
  PackedMember m;
  if (static_cast<uint64_t>(raw.size()) > 0xFFFFFFFFull) {
    m.error = kLhaInputTooLarge;
    return m;
  }
  m.raw = std::move(raw);
  const auto* data = reinterpret_cast<const uint8_t*>(m.raw.constData());
  const size_t size = size_t(m.raw.size());
  const uint16_t crc = crc16(0, data, size);
  m.stored = size == 0 || !packLh5(data, size, &m.packed);
  if (m.stored)
    m.packed.clear();
  else
    m.raw.clear();  // only the packed stream is written
  const auto dataSize = static_cast<uint32_t>(m.stored ? size : m.packed.size());
  m.header = makeLevel2Header(m.stored ? "-lh0-" : "-lh5-", dataSize, static_cast<uint32_t>(size),
                              static_cast<uint32_t>(std::clamp<qint64>(mtime, 0, 0xFFFFFFFFll)), crc, nameBytes);
  return m;
}

// Files above this size are not held in memory: the writer packs them from the file.
constexpr uint64_t kStreamAbove = 8u << 20;

// The bytes and time of a file (or, for a large one, where to stream it from); 0 or an
// archiver number.
int readFile(const QString& path, MemberData* out) {
  Fd in(::open(localPath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return (errno == ENOENT || errno == ENOTDIR) ? kLhaInputMissing : kLhaInputUnreadable;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kLhaInputUnreadable;
  if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) return kLhaInputTooLarge;
  if (static_cast<uint64_t>(st.st_size) > kStreamAbove) {
    out->streamFrom = path;
    out->mtime = st.st_mtim.tv_sec;
    return kLhaOk;
  }
  out->bytes.resize(qsizetype(st.st_size));
  const ssize_t got = readAll(in.get(), out->bytes.data(), size_t(st.st_size));
  if (got < 0) return kLhaInputUnreadable;
  // A file that shrank while being read is stored as far as it was read.
  out->bytes.truncate(qsizetype(got));
  out->mtime = st.st_mtim.tv_sec;
  return kLhaOk;
}

// The members of one group, read together and compressed; error and detail of a failed read.
struct PackedGroup {
  int error = kLhaOk;
  QString detail;
  std::vector<PackedMember> members;
  // Memory the group holds until it is written.
  size_t bytes() const {
    size_t n = 0;
    for (const PackedMember& m : members) n += size_t(m.raw.size()) + m.packed.size();
    return n;
  }
};

// Reads and compresses members on worker threads, a few ahead of the writer, and hands them
// over in archive order. Compression dominates packing time and members are independent.
class MemberPipeline {
 public:
  using Work = std::function<PackedGroup(qsizetype)>;

  MemberPipeline(qsizetype count, Work work) : count_(count), work_(std::move(work)) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype workers = std::min<qsizetype>(std::min(cores, 8u), count);
    // Keeps memory bounded: a worker starts a member only while few wait for the writer or
    // those waiting hold little. A count alone stalled the other workers behind one large
    // member (a font among hundreds of small texts) until it was done.
    ahead_ = 2 * workers;
    results_.resize(size_t(count));
    for (qsizetype w = 0; w < workers; ++w) threads_.emplace_back([this] { loop(); });
  }

  ~MemberPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Waits for member i (taken in order) and passes it on.
  PackedGroup take(qsizetype i) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return results_[size_t(i)].has_value(); });
    PackedGroup m = std::move(*results_[size_t(i)]);
    results_[size_t(i)].reset();
    waiting_ -= m.bytes();
    taken_ = i + 1;
    lock.unlock();
    wake_.notify_all();
    return m;
  }

 private:
  void loop() {
    for (;;) {
      qsizetype i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] {
          return stop_ || next_ >= count_ || next_ < taken_ + ahead_ || waiting_ < kWaitingBytes;
        });
        if (stop_ || next_ >= count_) return;
        i = next_++;
      }
      PackedGroup m = work_(i);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ += m.bytes();
        results_[size_t(i)] = std::move(m);
      }
      done_.notify_all();
    }
  }

  const qsizetype count_;
  Work work_;
  static constexpr size_t kWaitingBytes = 32u << 20;
  qsizetype ahead_ = 1;
  size_t waiting_ = 0;  // bytes held by packed groups the writer has not taken yet
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::optional<PackedGroup>> results_;
  qsizetype next_ = 0;
  qsizetype taken_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Buffered output to the temporary archive; remembers the first write failure.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(int fd) : fd_(fd) { buf_.reserve(kBufSize); }
  void write(const void* data, size_t size) {
    if (failed_) return;
    offset_ += size;
    if (buf_.size() + size > kBufSize) flush();
    if (size >= kBufSize) {
      failed_ = !writeAll(fd_, data, size);
      return;
    }
    const auto* p = static_cast<const char*>(data);
    buf_.insert(buf_.end(), p, p + size);
  }
  bool flush() {
    if (!failed_ && !buf_.empty()) failed_ = !writeAll(fd_, buf_.data(), buf_.size());
    buf_.clear();
    return !failed_;
  }
  bool failed() const { return failed_; }
  int fd() const { return fd_; }
  // Bytes written so far: where the next write lands in the file.
  uint64_t offset() const { return offset_; }
  // Drops everything from offset on (after a flush).
  bool truncateTo(uint64_t offset) {
    if (failed_ || ::ftruncate(fd_, off_t(offset)) != 0 || ::lseek(fd_, off_t(offset), SEEK_SET) < 0)
      return !(failed_ = true);
    offset_ = offset;
    return true;
  }

 private:
  static constexpr size_t kBufSize = 1 << 20;
  uint64_t offset_ = 0;
  int fd_;
  std::vector<char> buf_;
  bool failed_ = false;
};

// A new file beside the archive, created with the ordinary permissions (0666 less the umask)
// since it becomes the archive itself.
Fd createTemporary(const QString& archivePath, QByteArray* tempPath) {
  const QFileInfo fi(archivePath);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The packer's process number lets a later sweep tell a killed packer's file from a live one.
    const QString name = fi.absolutePath() + QLatin1String("/.") + fi.fileName() +
                         QLatin1Char('.') + QString::number(::getpid()) + QLatin1Char('-') +
                         QString::number(QRandomGenerator::global()->generate64(), 36) +
                         QLatin1String(".tmp");
    *tempPath = localPath(name);
    const int fd = ::open(tempPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return Fd(fd);
    if (errno != EEXIST) break;
  }
  return Fd();
}

void syncFolderOf(const QByteArray& path) {
  const QByteArray dir = localPath(QFileInfo(QFile::decodeName(path)).absolutePath());
  Fd d(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.valid()) ::fsync(d.get());
}

// Writes a member too large to hold straight from its file: its header first, the packed
// stream after it, then the header again with the sizes and CRC now known. A stream not
// smaller than the file is cut off again and the file's bytes are stored instead.
int writeStreamed(ArchiveWriter& writer, const PackedMember& m) {
  Fd in(::open(localPath(m.streamFrom).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return (errno == ENOENT || errno == ENOTDIR) ? kLhaInputMissing : kLhaInputUnreadable;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kLhaInputUnreadable;
  if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) return kLhaInputTooLarge;
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const auto size = static_cast<uint64_t>(st.st_size);
  const auto mtime = static_cast<uint32_t>(std::clamp<qint64>(st.st_mtim.tv_sec, 0, 0xFFFFFFFFll));
  auto readIn = [&](uint8_t* buf, size_t n) -> long {
    const ssize_t got = readAll(in.get(), buf, n);
    return got < 0 ? -1 : long(got);
  };
  auto finishHeader = [&](uint64_t at, const char* method, uint64_t packed, uint64_t original, uint16_t crc) {
    const QByteArray h = makeLevel2Header(method, uint32_t(packed), uint32_t(original), mtime, crc, m.nameBytes);
    return writer.flush() && ::pwrite(writer.fd(), h.constData(), size_t(h.size()), off_t(at)) == h.size();
  };

  const uint64_t at = writer.offset();
  const QByteArray placeholder = makeLevel2Header("-lh5-", 0, 0, mtime, 0, m.nameBytes);
  writer.write(placeholder.constData(), size_t(placeholder.size()));
  Lh5StreamInfo info;
  const Lh5StreamResult r = packLh5Stream(size, readIn, [&](const uint8_t* p, size_t n) {
    writer.write(p, n);
    return !writer.failed();
  }, &info);
  if (r == Lh5StreamResult::ReadFailed) return kLhaInputUnreadable;
  if (r == Lh5StreamResult::WriteFailed || writer.failed()) return kLhaWriteFailed;
  if (r == Lh5StreamResult::Packed)
    return finishHeader(at, "-lh5-", info.packedSize, info.consumed, info.crc) ? kLhaOk : kLhaWriteFailed;

  // Stored: the file once more, as far as it goes now.
  if (!writer.flush() || !writer.truncateTo(at) || ::lseek(in.get(), 0, SEEK_SET) != 0) return kLhaWriteFailed;
  writer.write(placeholder.constData(), size_t(placeholder.size()));
  std::vector<uint8_t> buf(1 << 20);
  uint64_t done = 0;
  uint16_t crc = 0;
  while (done < size) {
    const long got = readIn(buf.data(), size_t(std::min<uint64_t>(buf.size(), size - done)));
    if (got < 0) return kLhaInputUnreadable;
    if (got == 0) break;
    crc = crc16(crc, buf.data(), size_t(got));
    writer.write(buf.data(), size_t(got));
    done += uint64_t(got);
    if (writer.failed()) return kLhaWriteFailed;
  }
  return finishHeader(at, "-lh0-", done, done, crc) ? kLhaOk : kLhaWriteFailed;
}

}  // namespace

int PackArchive(const QString& archivePath, const QList<MemberGroup>& groups, QString* detail) {
  auto fail = [&](int number, const QString& what) {
    if (detail) *detail = what;
    return number;
  };
  if (detail) detail->clear();
  std::vector<std::vector<QByteArray>> nameBytes;
  qsizetype count = 0;
  QSet<QString> seen;
  for (const MemberGroup& g : groups) {
    nameBytes.emplace_back();
    for (const QString& name : g.names) {
      const std::optional<QByteArray> cp932 = text::toCp932(name);
      // The name's extended header has a 16-bit size. Hidden names are the engine's own records,
      // which extraction never writes: an archive holding one would not give back what it holds.
      if (!isPlainFileName(name) || isHiddenName(name) || !cp932 || cp932->size() > 60000)
        return fail(kLhaBadFileName, name);
      if (!memberNameSet(&seen, name)) return fail(kLhaDuplicateMemberName, name);
      nameBytes.back().push_back(*cp932);
      ++count;
    }
  }
  if (count == 0) return kLhaNoFiles;

  QByteArray tempPath;
  Fd out = createTemporary(archivePath, &tempPath);
  if (!out.valid()) return fail(kLhaCannotCreateArchive, archivePath);
  auto discard = [&](int number, const QString& what) {
    out.reset();
    ::unlink(tempPath.constData());
    return fail(number, what);
  };

  ArchiveWriter writer(out.get());
  MemberPipeline pipeline(groups.size(), [&](qsizetype i) {
    PackedGroup g;
    const MemberGroup& group = groups[i];
    QList<MemberData> data;
    g.error = group.read(&data, &g.detail);
    if (g.error == kLhaOk && data.size() != group.names.size()) {
      g.error = kLhaInputUnreadable;
      g.detail = group.names.value(0);
    }
    if (g.error != kLhaOk) return g;
    for (qsizetype k = 0; k < data.size(); ++k) {
      if (!data[k].streamFrom.isEmpty()) {
        PackedMember m;
        m.streamFrom = data[k].streamFrom;
        m.nameBytes = nameBytes[size_t(i)][size_t(k)];
        m.mtime = data[k].mtime;
        g.members.push_back(std::move(m));
        continue;
      }
      g.members.push_back(packBytes(std::move(data[k].bytes), data[k].mtime, nameBytes[size_t(i)][size_t(k)]));
      if (g.members.back().error != kLhaOk) {
        g.error = g.members.back().error;
        g.detail = group.names[k];
        break;
      }
    }
    return g;
  });
  for (qsizetype i = 0; i < groups.size(); ++i) {
    const PackedGroup g = pipeline.take(i);
    if (g.error != kLhaOk) return discard(g.error, g.detail.isEmpty() ? groups[i].names.value(0) : g.detail);
    for (qsizetype k = 0; k < qsizetype(g.members.size()); ++k) {
      const PackedMember& m = g.members[size_t(k)];
      if (!m.streamFrom.isEmpty()) {
        if (const int r = writeStreamed(writer, m); r != kLhaOk)
          return discard(r, r == kLhaWriteFailed ? archivePath : groups[i].names.value(k));
        continue;
      }
      writer.write(m.header.constData(), size_t(m.header.size()));
      if (m.stored)
        writer.write(m.raw.constData(), size_t(m.raw.size()));
      else
        writer.write(m.packed.data(), m.packed.size());
      if (writer.failed()) return discard(kLhaWriteFailed, archivePath);
    }
  }
  const char endMark = 0;
  writer.write(&endMark, 1);
  if (!writer.flush() || ::fsync(out.get()) != 0 || !out.close())
    return discard(kLhaWriteFailed, archivePath);
  if (::rename(tempPath.constData(), localPath(archivePath).constData()) != 0)
    return discard(kLhaCannotCreateArchive, archivePath);
  syncFolderOf(tempPath);
  return kLhaOk;
}

int PackArchive(const QString& archivePath, const QString& folder, const QStringList& fileNames,
                QString* detail) {
  const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  QList<MemberGroup> groups;
  for (const QString& name : fileNames) {
    const QString path = base + name;
    groups.append(MemberGroup{{name}, [path](QList<MemberData>* data, QString*) {
                                MemberData d;
                                const int r = readFile(path, &d);
                                if (r == kLhaOk) data->append(std::move(d));
                                return r;
                              }});
  }
  return PackArchive(archivePath, groups, detail);
}

int RemoveStaleArchiveTemps(const QString& folder, QStringList* removed) {
  int n = 0;
  QDir d(folder);
  // ".<archive>.<pid>-<random>.tmp"; files of the older form without a process number count
  // as stale once they are an hour old (no archive takes that long).
  static const QRegularExpression withPid(QStringLiteral("^\\..+\\.lzh\\.(\\d+)-[0-9a-z]+\\.tmp$"),
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression old(QStringLiteral("^\\..+\\.lzh\\.[0-9a-z]+\\.tmp$"),
                                      QRegularExpression::CaseInsensitiveOption);
  for (const QString& e : d.entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden)) {
    const auto m = withPid.match(e);
    bool stale = false;
    if (m.hasMatch()) {
      const pid_t pid = pid_t(m.captured(1).toLongLong());
      stale = pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
    } else if (old.match(e).hasMatch()) {
      stale = QFileInfo(d.filePath(e)).lastModified().secsTo(QDateTime::currentDateTime()) > 3600;
    }
    if (stale && QFile::remove(d.filePath(e))) {
      ++n;
      if (removed) removed->append(e);
    }
  }
  return n;
}

}  // namespace lumera::lha
