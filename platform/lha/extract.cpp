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

#include <dirent.h>
#include <signal.h>
#include <string>
#include <cstring>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
  explicit ScratchFolder(const QByteArray& target) {
    QByteArray tmpl = target + "/.lumera-extract-" + QByteArray::number(::getpid()) + "-XXXXXX";
    if (::mkdtemp(tmpl.data())) {
      path_ = tmpl;
      fd_.reset(::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }
  ~ScratchFolder() {
    if (fd_.valid())
      for (size_t i = renamed_; i < created_; ++i) ::unlinkat(fd_.get(), fileName(i), 0);
    if (fd_.valid()) ::unlinkat(fd_.get(), kMarker, 0);
    fd_.reset();
    if (!path_.isEmpty()) ::rmdir(path_.constData());
  }
  bool valid() const { return fd_.valid(); }

  // Creates the file of member i (members come in order).
  Fd create(size_t i) {
    Fd f(::openat(fd_.get(), fileName(i), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (f.valid()) created_ = i + 1;
    return f;
  }
  // Writes the marker that commits the extraction to its renames.
  bool commit(const std::vector<QByteArray>& names) {
    QByteArray all;
    for (const QByteArray& n : names) all += n + '\n';
    all += "END\n";
    Fd m(::openat(fd_.get(), kMarker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return m.valid() && writeAll(m.get(), all.constData(), size_t(all.size())) && m.close();
  }
  // Moves member i (in order) to name in the folder dirFd.
  bool moveTo(size_t i, int dirFd, const QByteArray& name) {
    if (::renameat(fd_.get(), fileName(i), dirFd, name.constData()) != 0) return false;
    renamed_ = i + 1;
    return true;
  }

 private:
  const char* fileName(size_t i) {
    std::snprintf(name_, sizeof name_, "%zu", i);
    return name_;
  }

  QByteArray path_;
  Fd fd_;
  size_t created_ = 0;
  size_t renamed_ = 0;
  char name_[24] = {};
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
  for (const ScannedMember& m : members) {
    if (m.name.contains(QChar::ReplacementCharacter)) return fail(kLhaUndecodableName, m.name);
    if (m.header.isDirectory() || !isPlainFileName(m.name) || m.name.contains(QLatin1Char('\n')))
      return fail(kLhaRefusedMemberName, m.name);
    if (!extractableMethod(m.header.method)) return fail(kLhaUnsupported, m.name);
  }

  if (!QDir().mkpath(targetFolder)) return fail(kLhaCannotCreateFolder, targetFolder);
  // What an extraction killed here before left behind is finished or cleared first.
  RecoverExtractions(targetFolder);
  // An archive of nothing but the end mark; libarchive does not take it for an archive at all.
  if (members.empty()) return kLhaOk;
  const QByteArray target = localPath(QDir(targetFolder).absolutePath());
  Fd targetFd(::open(target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!targetFd.valid()) return fail(kLhaCannotCreateFolder, targetFolder);
  ScratchFolder scratch(target);
  if (!scratch.valid()) return fail(kLhaWriteFailed, targetFolder);

  const Utf8LocaleScope utf8;
  std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
  archive_read_support_format_lha(a.get());
  // Level 0/1 headers do not say their code page; the suite's archives use CP932.
  archive_read_set_format_option(a.get(), "lha", "hdrcharset", "CP932");
  if (::lseek(fd.get(), 0, SEEK_SET) != 0 ||
      archive_read_open_fd(a.get(), fd.get(), 64 * 1024) != ARCHIVE_OK)
    return fail(kLhaArchiveUnreadable, archivePath);

  for (size_t i = 0; i < members.size(); ++i) {
    const ScannedMember& m = members[i];
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    // A warning here is a name libarchive could not convert; the name we use is our own.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return fail(kLhaCorrupt, m.name);
    if (!archive_entry_size_is_set(entry) ||
        static_cast<uint64_t>(archive_entry_size(entry)) != m.header.originalSize)
      return fail(kLhaCorrupt, m.name);

    Fd out = scratch.create(i);
    if (!out.valid()) return fail(kLhaWriteFailed, m.name);
    if (int d = decodeMember(a.get(), out.get(), m.header); d != kLhaOk) return fail(d, m.name);
    const struct timespec times[2] = {{0, UTIME_NOW}, {m.header.unixTime, 0}};
    ::futimens(out.get(), times);
    if (!out.close()) return fail(kLhaWriteFailed, m.name);
  }
  archive_entry* entry = nullptr;
  if (archive_read_next_header(a.get(), &entry) != ARCHIVE_EOF)
    return fail(kLhaCorrupt, archivePath);

  // A folder in the way of a member would stop the renames half-way; look before moving any.
  for (const ScannedMember& m : members) {
    struct stat st {};
    if (::fstatat(targetFd.get(), localPath(m.name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
      return fail(kLhaWriteFailed, m.name);
  }
  std::vector<QByteArray> names;
  for (const ScannedMember& m : members) names.push_back(localPath(m.name));
  if (!scratch.commit(names)) return fail(kLhaWriteFailed, targetFolder);
  for (size_t i = 0; i < members.size(); ++i)
    if (!scratch.moveTo(i, targetFd.get(), names[i]))
      return fail(kLhaWriteFailed, members[i].name);
  return kLhaOk;
}

QStringList RecoverExtractions(const QString& folder) {
  QStringList lines;
  const QByteArray target = localPath(QDir(folder).absolutePath());
  Fd targetFd(::open(target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!targetFd.valid()) return lines;
  for (const QString& e : QDir(folder).entryList({QStringLiteral(".lumera-extract-*")}, QDir::Dirs | QDir::Hidden)) {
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
