#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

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
  QByteArray header;
  std::unique_ptr<uint8_t[]> raw;  // the file's bytes
  size_t rawSize = 0;
  std::vector<uint8_t> packed;     // the -lh5- stream, when it is smaller
  bool stored = true;
};

PackedMember packOne(const QString& path, const QByteArray& nameBytes) {
  PackedMember m;
  Fd in(::open(localPath(path).constData(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) {
    m.error = (errno == ENOENT || errno == ENOTDIR) ? kLhaInputMissing : kLhaInputUnreadable;
    return m;
  }
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    m.error = kLhaInputUnreadable;
    return m;
  }
  if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) {
    m.error = kLhaInputTooLarge;
    return m;
  }
  m.raw.reset(new uint8_t[static_cast<size_t>(st.st_size) + 1]);
  const ssize_t got = readAll(in.get(), m.raw.get(), static_cast<size_t>(st.st_size));
  if (got < 0) {
    m.error = kLhaInputUnreadable;
    return m;
  }
  // A file that shrank while being read is stored as far as it was read.
  m.rawSize = static_cast<size_t>(got);

  const uint16_t crc = crc16(0, m.raw.get(), m.rawSize);
  m.stored = m.rawSize == 0 || !packLh5(m.raw.get(), m.rawSize, &m.packed);
  if (m.stored) m.packed.clear();
  const auto dataSize = static_cast<uint32_t>(m.stored ? m.rawSize : m.packed.size());
  const int64_t mtime = std::clamp<int64_t>(st.st_mtim.tv_sec, 0, 0xFFFFFFFFll);
  m.header = makeLevel2Header(m.stored ? "-lh0-" : "-lh5-", dataSize,
                              static_cast<uint32_t>(m.rawSize), static_cast<uint32_t>(mtime), crc,
                              nameBytes);
  return m;
}

// Reads and compresses members on worker threads, a few ahead of the writer, and hands them
// over in archive order. Compression dominates packing time and members are independent.
class MemberPipeline {
 public:
  using Work = std::function<PackedMember(qsizetype)>;

  MemberPipeline(qsizetype count, Work work) : count_(count), work_(std::move(work)) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype workers = std::min<qsizetype>(std::min(cores, 8u), count);
    // Keeps memory bounded: at most this many members wait, read and packed, for the writer.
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
  PackedMember take(qsizetype i) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return results_[size_t(i)].has_value(); });
    PackedMember m = std::move(*results_[size_t(i)]);
    results_[size_t(i)].reset();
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
        wake_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < taken_ + ahead_; });
        if (stop_ || next_ >= count_) return;
        i = next_++;
      }
      PackedMember m = work_(i);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        results_[size_t(i)] = std::move(m);
      }
      done_.notify_all();
    }
  }

  const qsizetype count_;
  Work work_;
  qsizetype ahead_ = 1;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::optional<PackedMember>> results_;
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

 private:
  static constexpr size_t kBufSize = 1 << 20;
  int fd_;
  std::vector<char> buf_;
  bool failed_ = false;
};

// A new file beside the archive, created with the ordinary permissions (0666 less the umask)
// since it becomes the archive itself.
Fd createTemporary(const QString& archivePath, QByteArray* tempPath) {
  const QFileInfo fi(archivePath);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = fi.absolutePath() + QLatin1String("/.") + fi.fileName() +
                         QLatin1Char('.') +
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

}  // namespace

int PackArchive(const QString& archivePath, const QString& folder, const QStringList& fileNames,
                QString* detail) {
  auto fail = [&](int number, const QString& what) {
    if (detail) *detail = what;
    return number;
  };
  if (detail) detail->clear();
  if (fileNames.isEmpty()) return kLhaNoFiles;

  std::vector<QByteArray> nameBytes;
  nameBytes.reserve(size_t(fileNames.size()));
  for (const QString& name : fileNames) {
    const std::optional<QByteArray> cp932 = text::toCp932(name);
    // The name's extended header has a 16-bit size.
    if (!isPlainFileName(name) || !cp932 || cp932->size() > 60000)
      return fail(kLhaBadFileName, name);
    nameBytes.push_back(*cp932);
  }

  QByteArray tempPath;
  Fd out = createTemporary(archivePath, &tempPath);
  if (!out.valid()) return fail(kLhaCannotCreateArchive, archivePath);
  auto discard = [&](int number, const QString& what) {
    out.reset();
    ::unlink(tempPath.constData());
    return fail(number, what);
  };

  ArchiveWriter writer(out.get());
  const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  MemberPipeline pipeline(fileNames.size(), [&](qsizetype i) {
    return packOne(base + fileNames[i], nameBytes[size_t(i)]);
  });
  for (qsizetype i = 0; i < fileNames.size(); ++i) {
    const PackedMember m = pipeline.take(i);
    if (m.error != kLhaOk) return discard(m.error, fileNames[i]);
    writer.write(m.header.constData(), size_t(m.header.size()));
    if (m.stored)
      writer.write(m.raw.get(), m.rawSize);
    else
      writer.write(m.packed.data(), m.packed.size());
    if (writer.failed()) return discard(kLhaWriteFailed, archivePath);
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

}  // namespace lumera::lha
