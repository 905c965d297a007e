#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <dirent.h>
#include <signal.h>
#include <string>
#include <cstring>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/lha/crc16.h"
#include "platform/lha/fileio.h"
#include "platform/lha/lha.h"
#include "platform/lha/lhaformat.h"

namespace lumera::lha {

namespace {

struct ScannedMember {
  MemberHeader header;
  QString name;
};

int openArchive(const QString& archivePath, Fd* fd, uint64_t* size) {
  // Without O_NONBLOCK a FIFO given as the archive would block the open until a writer comes.
  fd->reset(::open(localPath(archivePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd->valid()) return errno == ENOENT || errno == ENOTDIR ? kLhaArchiveMissing
                                                               : kLhaArchiveUnreadable;
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return kLhaArchiveUnreadable;
  ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
  *size = static_cast<uint64_t>(st.st_size);
  return kLhaOk;
}

// Walks the header chain up to the end mark without reading member data.
int scanArchive(int fd, uint64_t fileSize, std::vector<ScannedMember>* members) {
  uint64_t offset = 0;
  for (;;) {
    ScannedMember m;
    switch (readMemberHeader(fd, offset, fileSize, &m.header)) {
      case ScanResult::End:
        return kLhaOk;
      case ScanResult::Truncated:
        return kLhaTruncated;
      case ScanResult::Corrupt:
        return kLhaCorrupt;
      case ScanResult::Unsupported:
        return kLhaUnsupported;
      case ScanResult::Member:
        break;
    }
    m.name = memberPath(m.header);
    offset = m.header.dataOffset + m.header.packedSize;
    members->push_back(std::move(m));
  }
}

bool extractableMethod(const QByteArray& method) {
  return method == "-lh0-" || method == "-lh5-" || method == "-lh6-" || method == "-lh7-";
}

// libarchive converts every member name from CP932 to the current locale's character set and
// gives up on the whole archive when it cannot (in the "C" locale, for any Japanese name).
// This thread therefore reads archives in a UTF-8 locale, whatever the process uses; the
// names we write come from our own header scan all the same.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      locale_ = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
      if (locale_) break;
    }
    if (locale_) previous_ = ::uselocale(locale_);
  }
  ~Utf8LocaleScope() {
    if (!locale_) return;
    ::uselocale(previous_);
    ::freelocale(locale_);
  }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t locale_ = static_cast<locale_t>(nullptr);
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Scratch folder inside the target, ".lumera-extract-<pid>-XXXXXX": member i is decoded into
// file "i" there and leaves it only by rename, so nothing outside the target folder is ever
// touched and an interrupted extraction leaves no half-written file under a member's name.
// Before the first rename a marker "MOVE" lists the members' names: from then on the
// extraction is complete, and a later RecoverExtractions() finishes the renames of a killed
// one. Without the marker, the scratch folder is simply removed.
const char kMarker[] = "MOVE";

QRegularExpression scratchRe() {
  static const QRegularExpression re(QStringLiteral("^\\.lumera-extract-(?:(\\d+)-)?[A-Za-z0-9]{6}$"));
  return re;
}

// Removes a scratch folder and its files (numbered members and the marker only).
void removeScratch(int dirFd, const QByteArray& name) {
  Fd d(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (d.valid()) {
    if (DIR* dir = ::fdopendir(::dup(d.get()))) {
      std::vector<std::string> names;
      while (dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
      ::closedir(dir);
      for (const std::string& n : names) ::unlinkat(d.get(), n.c_str(), 0);
    }
  }
  ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR);
}

// Moves the members a marker lists from the scratch folder into the target; members already
// moved are skipped. False when one could not be moved.
bool finishMoves(int scratchFd, int targetFd, const QList<QByteArray>& names) {
  char num[24];
  for (int i = 0; i < names.size(); ++i) {
    std::snprintf(num, sizeof num, "%d", i);
    struct stat st {};
    if (::fstatat(scratchFd, num, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (::renameat(scratchFd, num, targetFd, names[i].constData()) != 0) return false;
  }
  return true;
}

QList<QByteArray> readMarker(int scratchFd) {
  Fd m(::openat(scratchFd, kMarker, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!m.valid()) return {};
  QByteArray all;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(m.get(), buf, sizeof buf);
    if (n <= 0) break;
    all.append(buf, qsizetype(n));
  }
  // The marker is complete only with its end line; a partial one means "not yet moving".
  if (!all.endsWith("\nEND\n")) return {};
  QList<QByteArray> names = all.left(all.size() - 5).split('\n');
  if (!names.isEmpty() && names.last().isEmpty()) names.removeLast();
  for (const QByteArray& n : names)
    if (!isPlainFileName(QFile::decodeName(n))) return {};
  return names;
}

class ScratchFolder {
 public:
  ScratchFolder(const QByteArray& target, size_t count) : count_(count) {
    QByteArray tmpl = target + "/.lumera-extract-" + QByteArray::number(::getpid()) + "-XXXXXX";
    if (::mkdtemp(tmpl.data())) {
      path_ = tmpl;
      fd_.reset(::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }
  ~ScratchFolder() {
    char name[24];
    if (fd_.valid())
      for (size_t i = 0; i < count_; ++i) {
        std::snprintf(name, sizeof name, "%zu", i);
        ::unlinkat(fd_.get(), name, 0);
      }
    if (fd_.valid()) ::unlinkat(fd_.get(), kMarker, 0);
    fd_.reset();
    if (!path_.isEmpty()) ::rmdir(path_.constData());
  }
  bool valid() const { return fd_.valid(); }

  // Creates the file of member i; safe from several threads.
  Fd create(size_t i) const {
    char name[24];
    std::snprintf(name, sizeof name, "%zu", i);
    return Fd(::openat(fd_.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  }
  // Writes the marker that commits the extraction to its renames.
  bool commit(const std::vector<QByteArray>& names) {
    QByteArray all;
    for (const QByteArray& n : names) all += n + '\n';
    all += "END\n";
    Fd m(::openat(fd_.get(), kMarker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return m.valid() && writeAll(m.get(), all.constData(), size_t(all.size())) && m.close();
  }
  // Moves member i to name in the folder dirFd.
  bool moveTo(size_t i, int dirFd, const QByteArray& name) {
    char num[24];
    std::snprintf(num, sizeof num, "%zu", i);
    return ::renameat(fd_.get(), num, dirFd, name.constData()) == 0;
  }
  // Removes member i's file before the marker is written: a member that is not to be put in
  // place. Recovery skips a member whose file is gone, as it skips one already moved.
  void drop(size_t i) {
    char num[24];
    std::snprintf(num, sizeof num, "%zu", i);
    ::unlinkat(fd_.get(), num, 0);
  }

 private:
  QByteArray path_;
  Fd fd_;
  size_t count_ = 0;
};

// Copies the current libarchive entry's data into out; checks size and CRC.
int decodeMember(archive* a, int out, const MemberHeader& h) {
  uint16_t crc = 0;
  uint64_t total = 0;
  for (;;) {
    const void* buf = nullptr;
    size_t len = 0;
    la_int64_t off = 0;
    const int r = archive_read_data_block(a, &buf, &len, &off);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      // libarchive checks the CRC itself at the member's end; with every byte delivered, a
      // failure is a CRC mismatch, else the data did not decode.
      return total == h.originalSize && crc != h.crc ? kLhaCrcError : kLhaCorrupt;
    }
    if (static_cast<uint64_t>(off) != total || len > h.originalSize - total) return kLhaCorrupt;
    if (!writeAll(out, buf, len)) return kLhaWriteFailed;
    crc = crc16(crc, buf, len);
    total += len;
  }
  if (total != h.originalSize) return kLhaCorrupt;
  if (crc != h.crc) return kLhaCrcError;
  return kLhaOk;
}

// A run of consecutive members decoded by one reader.
struct Run {
  size_t first = 0;
  size_t end = 0;  // one past the last
};

// Runs of about a megabyte of archive (or 64 members): enough work each to pay for a reader of
// their own, small enough to share out evenly.
std::vector<Run> splitIntoRuns(const std::vector<ScannedMember>& members) {
  std::vector<Run> runs;
  size_t i = 0;
  while (i < members.size()) {
    Run r{i, i};
    uint64_t bytes = 0;
    while (r.end < members.size() && r.end - r.first < 64 && (r.end == r.first || bytes < (1u << 20)))
      bytes += members[r.end++].header.packedSize + 64;
    runs.push_back(r);
    i = r.end;
  }
  return runs;
}

// Hands libarchive the bytes of a run (headers and data of its members, read with pread) and
// then the end mark, as if the run were an archive of its own.
struct RunSource {
  int fd;
  uint64_t offset;
  uint64_t end;
  bool endMarkGiven = false;
  std::vector<char> buf = std::vector<char>(256 * 1024);
  static la_ssize_t read(archive* a, void* self, const void** out) {
    auto* s = static_cast<RunSource*>(self);
    *out = s->buf.data();
    if (s->offset >= s->end) {
      if (s->endMarkGiven) return 0;
      s->endMarkGiven = true;
      s->buf[0] = 0;
      return 1;
    }
    const size_t want = size_t(std::min<uint64_t>(s->buf.size(), s->end - s->offset));
    for (;;) {
      const ssize_t n = ::pread(s->fd, s->buf.data(), want, off_t(s->offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        archive_set_error(a, EIO, "read failed");
        return -1;
      }
      s->offset += uint64_t(n);
      return n;
    }
  }
};

// Decodes the members of a run into their scratch files; *at is the member a failure concerns.
int decodeRun(int fd, const std::vector<ScannedMember>& members, const Run& run, const ScratchFolder& scratch,
              size_t* at) {
  *at = run.first;
  const ScannedMember& last = members[run.end - 1];
  RunSource source{fd, members[run.first].header.headerOffset, last.header.dataOffset + last.header.packedSize};
  std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
  archive_read_support_format_lha(a.get());
  // Level 0/1 headers do not say their code page; the suite's archives use CP932.
  archive_read_set_format_option(a.get(), "lha", "hdrcharset", "CP932");
  if (archive_read_open(a.get(), &source, nullptr, &RunSource::read, nullptr) != ARCHIVE_OK)
    return kLhaArchiveUnreadable;
  for (size_t i = run.first; i < run.end; ++i) {
    *at = i;
    const ScannedMember& m = members[i];
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    // A warning here is a name libarchive could not convert; the name we use is our own.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return kLhaCorrupt;
    if (!archive_entry_size_is_set(entry) ||
        static_cast<uint64_t>(archive_entry_size(entry)) != m.header.originalSize)
      return kLhaCorrupt;
    Fd out = scratch.create(i);
    if (!out.valid()) return kLhaWriteFailed;
    if (int d = decodeMember(a.get(), out.get(), m.header); d != kLhaOk) return d;
    const struct timespec times[2] = {{0, UTIME_NOW}, {m.header.unixTime, 0}};
    ::futimens(out.get(), times);
    if (!out.close()) return kLhaWriteFailed;
  }
  // The run must end where our scan ended it: no member libarchive sees that we did not.
  *at = run.end - 1;
  archive_entry* entry = nullptr;
  if (archive_read_next_header(a.get(), &entry) != ARCHIVE_EOF) return kLhaCorrupt;
  return kLhaOk;
}

}  // namespace

int ExtractArchive(const QString& archivePath, const QString& targetFolder, QString* detail) {
  auto fail = [&](int number, const QString& what) {
    if (detail) *detail = what;
    return number;
  };
  if (detail) detail->clear();

  Fd fd;
  uint64_t fileSize = 0;
  if (int r = openArchive(archivePath, &fd, &fileSize); r != kLhaOk)
    return fail(r, archivePath);
  std::vector<ScannedMember> members;
  if (int r = scanArchive(fd.get(), fileSize, &members); r != kLhaOk)
    return fail(r, archivePath);
  QSet<QString> seen;
  for (const ScannedMember& m : members) {
    if (m.name.contains(QChar::ReplacementCharacter)) return fail(kLhaUndecodableName, m.name);
    if (m.header.isDirectory() || !isPlainFileName(m.name) || m.name.contains(QLatin1Char('\n')))
      return fail(kLhaRefusedMemberName, m.name);
    if (!extractableMethod(m.header.method)) return fail(kLhaUnsupported, m.name);
    // Two copies of one table: the later would silently win over the earlier.
    if (!memberNameSet(&seen, m.name)) return fail(kLhaDuplicateMemberName, m.name);
  }

  if (!QDir().mkpath(targetFolder)) return fail(kLhaCannotCreateFolder, targetFolder);
  // What an extraction killed here before left behind is finished or cleared first.
  RecoverExtractions(targetFolder);
  // An archive of nothing but the end mark; libarchive does not take it for an archive at all.
  if (members.empty()) return kLhaOk;
  const QByteArray target = localPath(QDir(targetFolder).absolutePath());
  Fd targetFd(::open(target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!targetFd.valid()) return fail(kLhaCannotCreateFolder, targetFolder);
  ScratchFolder scratch(target, members.size());
  if (!scratch.valid()) return fail(kLhaWriteFailed, targetFolder);

  // Members are independent streams: runs of them are decoded side by side, each run by a
  // reader of its own over its part of the archive. The first failure in archive order is
  // the one reported, as a single reader would have met it.
  const std::vector<Run> runs = splitIntoRuns(members);
  std::atomic<size_t> nextRun{0};
  std::atomic<size_t> firstFailure{members.size()};
  std::mutex failureMutex;
  int failureNumber = kLhaOk;
  auto work = [&] {
    const Utf8LocaleScope utf8;
    for (;;) {
      const size_t r = nextRun.fetch_add(1);
      if (r >= runs.size() || runs[r].first > firstFailure.load()) return;
      size_t at = runs[r].first;
      const int d = decodeRun(fd.get(), members, runs[r], scratch, &at);
      if (d != kLhaOk) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (at < firstFailure.load()) {
          firstFailure = at;
          failureNumber = d;
        }
      }
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t workers = std::min<size_t>({cores, 8u, runs.size()});
  {
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
  }
  if (firstFailure.load() < members.size()) {
    const size_t i = firstFailure.load();
    return fail(failureNumber, failureNumber == kLhaArchiveUnreadable ? archivePath : members[i].name);
  }

  // Hidden members were decoded, so that their damage is seen as any other's, but they are not
  // put in place: in the suite's folders such names are the engine's own records.
  for (size_t i = 0; i < members.size(); ++i)
    if (isHiddenName(members[i].name)) scratch.drop(i);

  // A folder in the way of a member would stop the renames half-way; look before moving any.
  for (const ScannedMember& m : members) {
    if (isHiddenName(m.name)) continue;
    struct stat st {};
    if (::fstatat(targetFd.get(), localPath(m.name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
      return fail(kLhaWriteFailed, m.name);
  }
  std::vector<QByteArray> names;
  for (const ScannedMember& m : members) names.push_back(localPath(m.name));
  if (!scratch.commit(names)) return fail(kLhaWriteFailed, targetFolder);
  for (size_t i = 0; i < members.size(); ++i)
    if (!isHiddenName(members[i].name) && !scratch.moveTo(i, targetFd.get(), names[i]))
      return fail(kLhaWriteFailed, members[i].name);
  return kLhaOk;
}

QStringList RecoverExtractions(const QString& folder) {
  QStringList lines;
  const QByteArray target = localPath(QDir(folder).absolutePath());
  Fd targetFd(::open(target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!targetFd.valid()) return lines;
  // One pass over the folder's names; only those of scratch folders are looked at further (a
  // target folder holds thousands of tables).
  QStringList scratchNames;
  if (DIR* dir = ::fdopendir(::dup(targetFd.get()))) {
    while (dirent* d = ::readdir(dir))
      if (std::strncmp(d->d_name, ".lumera-extract-", 16) == 0) scratchNames << QFile::decodeName(d->d_name);
    ::closedir(dir);
  }
  for (const QString& e : scratchNames) {
    const auto m = scratchRe().match(e);
    if (!m.hasMatch()) continue;
    const QByteArray name = localPath(e);
    if (!m.captured(1).isEmpty()) {
      const pid_t pid = pid_t(m.captured(1).toLongLong());
      if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still at work
    } else {
      // The older form names no process: an hour-old one is no live extraction.
      if (QFileInfo(QDir(folder).filePath(e)).lastModified().secsTo(QDateTime::currentDateTime()) < 3600) continue;
    }
    Fd scratchFd(::openat(targetFd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!scratchFd.valid()) continue;
    const QList<QByteArray> names = readMarker(scratchFd.get());
    if (!names.isEmpty()) {
      if (!finishMoves(scratchFd.get(), targetFd.get(), names)) continue;
      lines << QStringLiteral("中断された展開を完了しました（%1 個のファイル）: %2").arg(names.size()).arg(folder);
    } else {
      lines << QStringLiteral("中断された展開の一時フォルダを削除しました: %1").arg(QDir(folder).filePath(e));
    }
    scratchFd.reset();
    removeScratch(targetFd.get(), name);
  }
  return lines;
}

int ListArchive(const QString& archivePath, QList<ArchiveMember>* members) {
  members->clear();
  Fd fd;
  uint64_t fileSize = 0;
  if (int r = openArchive(archivePath, &fd, &fileSize); r != kLhaOk) return r;
  std::vector<ScannedMember> scanned;
  if (int r = scanArchive(fd.get(), fileSize, &scanned); r != kLhaOk) return r;
  for (const ScannedMember& s : scanned) {
    ArchiveMember m;
    m.name = s.name;
    m.size = static_cast<qint64>(s.header.originalSize);
    m.packedSize = static_cast<qint64>(s.header.packedSize);
    m.method = QString::fromLatin1(s.header.method);
    m.modified = QDateTime::fromSecsSinceEpoch(s.header.unixTime, Qt::UTC);
    m.crc = s.header.crc;
    m.headerLevel = s.header.level;
    members->append(m);
  }
  return kLhaOk;
}

}  // namespace lumera::lha
