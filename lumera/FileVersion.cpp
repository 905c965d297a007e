/*
 * Reads a file's embedded version block and icon by walking its ELF section table directly through
 * QFile, then turns the block's Key=Value lines into the string fields and a numeric fixed record.
 * SetFileName calls read(), which clears every field first, so a file with no block or no icon
 * leaves them empty rather than keeping the previous file's values. ElfSections reads only the
 * header, the section table, the name table and the wanted sections, each within size limits, and
 * answers any malformed layout with false and no output. When the file has no icon of its own, the
 * desktop's icon is used, but only inside a QApplication.
 */
#include "lumera/FileVersion.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QStyle>

namespace lumera {

namespace {

// After trimming, the block's first line must equal this; otherwise the section counts as no
// version block at all.
const QByteArray kBlockHeader = QByteArrayLiteral("LUMERA-VERSIONINFO 1");
const QString kUnknown = QStringLiteral("UnKnown");

// Sizes beyond these are not ours: a corrupt or foreign file must not make us read megabytes.
constexpr qint64 kMaxSectionBytes = 1 << 20;
// Caps the section count, so the section table read is at most 65536 × shentsize bytes.
constexpr quint32 kMaxSections = 1 << 16;

// The named sections of an ELF file (32 or 64 bit, either byte order). Anything malformed ends
// the search quietly: a file that is not one of ours simply has no version block.
class ElfSections {
 public:
  explicit ElfSections(QFile& f) : f_(f) {}

  // Fills out with the content of each wanted section, keyed by name; when two sections share a
  // name, the first one is kept. Returns false on a non-ELF or malformed header; a section whose
  // name offset lies outside the name table is skipped without error.
  bool read(const QList<QByteArray>& wanted, QHash<QByteArray, QByteArray>& out) {
    fileSize_ = f_.size();
    const QByteArray ident = at(0, 64);
    // Per the ELF standard, ident[4] is the class (1 = 32-bit, 2 = 64-bit) and ident[5] the byte
    // order (1 = little, 2 = big endian); 52 bytes is the size of a 32-bit header, so a shorter
    // read cannot hold the fields used below.
    if (ident.size() < 52 || !ident.startsWith("\x7f" "ELF")) return false;
    wide_ = ident[4] == 2;
    if (!wide_ && ident[4] != 1) return false;
    big_ = ident[5] == 2;
    if (!big_ && ident[5] != 1) return false;

    // The offsets of e_shoff, e_shentsize, e_shnum and e_shstrndx differ between the 32- and
    // 64-bit header layouts; a section entry shorter than 40 or 64 bytes could not hold the fields
    // content() reads.
    const quint64 shoff = wide_ ? u64(ident, 0x28) : u32(ident, 0x20);
    const quint32 shentsize = u16(ident, wide_ ? 0x3A : 0x2E);
    quint32 shnum = u16(ident, wide_ ? 0x3C : 0x30);
    quint32 shstrndx = u16(ident, wide_ ? 0x3E : 0x32);
    if (shoff == 0 || shentsize < (wide_ ? 64u : 40u)) return false;
    // Very many sections: the real counts live in section 0.
    if (shnum == 0 || shstrndx == 0xFFFF) {
      // In that extended form, section 0's size field holds the count and its link field holds the
      // name table's index.
      const QByteArray s0 = at(shoff, shentsize);
      if (s0.size() < int(shentsize)) return false;
      if (shnum == 0) shnum = quint32(wide_ ? u64(s0, 0x20) : u32(s0, 0x14));
      if (shstrndx == 0xFFFF) shstrndx = u32(s0, wide_ ? 0x28 : 0x18);
    }
    // Once this check passes, header(shstrndx) lies inside table.
    if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum) return false;
    const QByteArray table = at(shoff, qint64(shnum) * shentsize);
    // A short read, such as a table that runs past the end of the file, fails the whole search.
    if (table.size() != qint64(shnum) * shentsize) return false;

    auto header = [&](quint32 i) { return table.mid(qsizetype(i) * shentsize, shentsize); };
    const QByteArray names = content(header(shstrndx));
    for (quint32 i = 0; i < shnum; ++i) {
      const QByteArray h = header(i);
      const quint32 nameOff = u32(h, 0);
      if (nameOff >= quint32(names.size())) continue;
      const char* raw = names.constData() + nameOff;
      // qstrnlen stops at the NUL or at the table's end, so a name without a terminator cannot
      // read past names.
      const QByteArray name(raw, qsizetype(qstrnlen(raw, uint(names.size() - nameOff))));
      if (wanted.contains(name) && !out.contains(name)) out.insert(name, content(h));
    }
    return true;
  }

 private:
  QByteArray at(quint64 off, qint64 len) {
    // Returns empty for any range not wholly inside the file; comparing len with fileSize_ - off
    // rather than off + len cannot overflow with a huge offset.
    if (len <= 0 || off >= quint64(fileSize_) || len > fileSize_ - qint64(off)) return {};
    if (!f_.seek(qint64(off))) return {};
    return f_.read(len);
  }
  QByteArray content(const QByteArray& h) {
    const quint32 type = u32(h, 4);
    if (type == 8) return {};  // SHT_NOBITS: no bytes in the file
    const quint64 off = wide_ ? u64(h, 0x18) : u32(h, 0x10);
    const quint64 size = wide_ ? u64(h, 0x20) : u32(h, 0x14);
    // Empty and oversized sections yield nothing, so a forged size field never triggers a read
    // above 1 MiB.
    if (size == 0 || size > quint64(kMaxSectionBytes)) return {};
    return at(off, qint64(size));
  }
  // Reads an n-byte unsigned field at off in the file's byte order; a field outside b reads as 0
  // rather than failing. Example: bytes 34 12 read with n = 2 little-endian give 0x1234.
  quint64 get(const QByteArray& b, int off, int n) const {
    if (off < 0 || off + n > b.size()) return 0;
    quint64 v = 0;
    for (int i = 0; i < n; ++i) {
      // For little-endian data the loop walks from the last byte to the first, so either way the
      // most significant byte is shifted in first.
      const quint64 byte = static_cast<unsigned char>(b[off + (big_ ? i : n - 1 - i)]);
      v = (v << 8) | byte;
    }
    return v;
  }
  quint32 u16(const QByteArray& b, int off) const { return quint32(get(b, off, 2)); }
  quint32 u32(const QByteArray& b, int off) const { return quint32(get(b, off, 4)); }
  quint64 u64(const QByteArray& b, int off) const { return get(b, off, 8); }

  QFile& f_;
  qint64 fileSize_ = 0;
  bool wide_ = false;
  bool big_ = false;
};

// "a.b.c.d" → most and least significant words as the fixed record keeps them.
void versionWords(const QString& v, uint32_t& ms, uint32_t& ls) {
  const QStringList parts = v.split(QLatin1Char('.'));
  uint32_t n[4] = {0, 0, 0, 0};
  // Missing or non-numeric parts become 0, and each part is cut to 16 bits: "2.5.70000" gives 2,
  // 5, 70000 & 0xFFFF = 4464 and 0, so ms = 0x00020005 and ls = 0x11700000.
  for (int i = 0; i < 4 && i < parts.size(); ++i) n[i] = parts[i].toUInt() & 0xFFFF;
  ms = (n[0] << 16) | n[1];
  ls = (n[2] << 16) | n[3];
}

QPixmap scaledIcon(const QImage& img, int size) {
  return QPixmap::fromImage(img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

void TFileInfo::SetFileName(const QString& FileName) {
  // The same non-empty name does nothing; an empty name always reads, which clears every field.
  if (FileName == fileName_ && !FileName.isEmpty()) return;
  fileName_ = FileName;
  read();
}

void TFileInfo::read() {
  // Everything is reset first, so a failed or partial read never leaves the previous file's values
  // behind.
  hasBlock_ = false;
  productVersion_ = companyName_ = originalFilename_ = fileDescription_ = fileVersion_ =
      internalName_ = productName_ = legalCopyright_ = QString();
  fixed_ = TFixedFileInfo{};
  smallIcon_ = largeIcon_ = QPixmap();
  if (fileName_.isEmpty()) return;

  QHash<QByteArray, QByteArray> sections;
  QFile f(fileName_);
  // A file that cannot be opened or is not ELF leaves sections empty, so both the version block
  // and the icon come out absent.
  if (f.open(QIODevice::ReadOnly)) ElfSections(f).read({".lumera_version", ".lumera_icon"}, sections);

  const QByteArray block = sections.value(".lumera_version");
  QList<QByteArray> lines = block.split('\n');
  // An absent section fails this test, which leaves every string empty and the fixed record
  // zeroed.
  if (!lines.isEmpty() && lines.first().trimmed() == kBlockHeader) {
    hasBlock_ = true;
    QHash<QString, QString> values;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QString line = QString::fromUtf8(lines[i]);
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      // Lines with no "=" or starting with it are ignored; a later duplicate key replaces the
      // earlier one, and the value keeps everything after the first "=", so "A=b=c" stores "b=c".
      if (eq > 0) values.insert(line.left(eq), line.mid(eq + 1));
    }
    auto take = [&](const char* key) { return values.value(QLatin1String(key), kUnknown); };
    productVersion_ = take("ProductVersion");
    productName_ = take("ProductName");
    companyName_ = take("CompanyName");
    originalFilename_ = take("OriginalFilename");
    fileDescription_ = take("FileDescription");
    fileVersion_ = take("FileVersion");
    internalName_ = take("InternalName");
    legalCopyright_ = take("LegalCopyright");

    fixed_.dwSignature = 0xFEEF04BD;
    fixed_.dwStrucVersion = 0x00010000;
    // The numeric words are parsed from the raw values, so a missing key parses as an empty string
    // and gives zeros, while its string field reads "UnKnown".
    versionWords(values.value(QStringLiteral("FileVersion")), fixed_.dwFileVersionMS, fixed_.dwFileVersionLS);
    versionWords(values.value(QStringLiteral("ProductVersion")), fixed_.dwProductVersionMS,
                 fixed_.dwProductVersionLS);
    fixed_.dwFileFlagsMask = 0x3F;
    fixed_.dwFileType = 1;  // an application
  }

  QImage icon;
  // Empty or non-PNG data leaves icon null, which leads to the fallback below.
  icon.loadFromData(sections.value(".lumera_icon"), "PNG");
  if (!icon.isNull()) {
    smallIcon_ = scaledIcon(icon, 16);
    largeIcon_ = scaledIcon(icon, 32);
    return;
  }
  // No icon of our own: the desktop's icon for such a file, as a file manager would show it.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QIcon generic = QFileIconProvider().icon(QFileInfo(fileName_));
  // Used when the platform supplies no icon for the file.
  if (generic.isNull()) generic = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  smallIcon_ = generic.pixmap(16, 16);
  largeIcon_ = generic.pixmap(32, 32);
}

}  // namespace lumera
