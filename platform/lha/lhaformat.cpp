/*
 * Encodes and decodes LHA member headers byte by byte, with every multi-byte field little-endian.
 * makeLevel2Header lays out a level-2 header from a common record, a name record and a code-page
 * record, then stamps the header CRC. readMemberHeader reads one header at an offset with pread
 * and checks its checksum or CRC and its bounds against the file size. It gathers extended records
 * through takeExtended into a MemberHeader and a local time state. memberPath turns the stored
 * name and folder bytes into text, which callers then test with isPlainFileName, isHiddenName and
 * memberNameSet.
 */
#include "platform/lha/lhaformat.h"

#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/lha/crc16.h"
#include "platform/text/sjis.h"

namespace lumera::lha {

namespace {

// Extended record type bytes; in level 2, type 0x00 carries the header CRC, and takeExtended skips
// unknown types.
constexpr uint8_t kExtCommon = 0x00;
constexpr uint8_t kExtName = 0x01;
constexpr uint8_t kExtDir = 0x02;
constexpr uint8_t kExtWindowsTimes = 0x41;
constexpr uint8_t kExtLargeSizes = 0x42;
constexpr uint8_t kExtCodePage = 0x46;
constexpr uint8_t kExtUnixTime = 0x54;
// Fixed part of a level-2 header before its first extended record; its last two bytes, 24 and 25,
// hold that record's size.
constexpr int kLevel2BaseSize = 26;

// b must already reach at+2 bytes; only the low 16 bits of v are stored.
void put16(QByteArray& b, int at, uint32_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray& b, int at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// For example, the bytes 01 02 03 04 read as 0x04030201.
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

// Reads exactly size bytes at offset; false at end of file or on a read error.
bool readAt(int fd, uint64_t offset, void* buf, size_t size) {
  auto* p = static_cast<char*>(buf);
  while (size > 0) {
    // pread leaves the descriptor's position alone. A short read advances and loops, EINTR
    // retries, and 0 (end of file) or any other error returns false.
    const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// MS-DOS date and time (local time, two-second steps) as used by levels 0 and 1.
int64_t dosTimeToUnix(uint32_t v) {
  // Seconds are stored halved, so a field of 30 gives 60, which the min below clamps to 59.
  const int sec = int(v & 0x1F) * 2, min = int((v >> 5) & 0x3F), hour = int((v >> 11) & 0x1F);
  const int day = int((v >> 16) & 0x1F), month = int((v >> 21) & 0x0F);
  const int year = 1980 + int(v >> 25);
  const QDate d(year, month, day);
  const QTime t(hour, min, std::min(sec, 59));
  // An impossible date, such as month 0 or 31 February, yields 0 rather than an invalid time.
  if (!d.isValid() || !t.isValid()) return 0;
  return QDateTime(d, t).toSecsSinceEpoch();
}

bool looksLikeMethod(const uint8_t* m) {
  return m[0] == '-' && m[1] == 'l' && m[4] == '-';
}

// readMemberHeader prefers the Unix time, then the Windows time, then the DOS time of the base
// header.
struct ExtState {
  bool haveUnixTime = false;
  int64_t unixTime = 0;
  bool haveWindowsTime = false;
  int64_t windowsTime = 0;
};

// One extended header record (type and data, without the trailing next-size field).
void takeExtended(const uint8_t* rec, uint32_t dataSize, MemberHeader* h, ExtState* st) {
  // rec[0] is the type and the data follows it. A record too short for its field is ignored, not
  // rejected.
  const uint8_t* data = rec + 1;
  switch (rec[0]) {
    case kExtName:
      h->nameBytes = QByteArray(reinterpret_cast<const char*>(data), dataSize);
      break;
    case kExtDir:
      h->dirBytes = QByteArray(reinterpret_cast<const char*>(data), dataSize);
      break;
    case kExtCodePage:
      if (dataSize >= 4) h->utf8 = get32(data) == 65001;
      break;
    case kExtUnixTime:
      if (dataSize >= 4) {
        st->haveUnixTime = true;
        st->unixTime = get32(data);
      }
      break;
    case kExtWindowsTimes:
      // Creation, modification, access as FILETIME (100 ns since 1601).
      if (dataSize >= 24) {
        // Skips the creation time; dividing by 10^7 gives seconds, and 11644473600 is the number
        // of seconds from 1601 to 1970.
        const uint64_t ft = get64(data + 8);
        st->haveWindowsTime = true;
        st->windowsTime = static_cast<int64_t>(ft / 10000000ull) - 11644473600ll;
      }
      break;
    case kExtLargeSizes:
      // Overrides the 32-bit base sizes; for level 1, the extended-record total is still
      // subtracted from this packed size afterwards.
      if (dataSize >= 16) {
        h->packedSize = get64(data);
        h->originalSize = get64(data + 8);
      }
      break;
    default:
      break;
  }
}

}  // namespace

QByteArray makeLevel2Header(const char method[5], uint32_t packedSize, uint32_t originalSize,
                            uint32_t unixTime, uint16_t dataCrc, const QByteArray& nameBytes) {
  // Each record is a type byte, its data, and the 2-byte size of the next record.
  const int commonSize = 1 + 2 + 2;
  const int nameSize = 1 + int(nameBytes.size()) + 2;
  const int codePageSize = 1 + 4 + 2;
  int total = kLevel2BaseSize + commonSize + nameSize + codePageSize;
  // For example, 256 becomes 257; the extra zero byte trails the last record and is counted in
  // both the size and the CRC.
  if (total % 256 == 0) ++total;

  QByteArray h(total, '\0');
  put16(h, 0, uint32_t(total));
  std::memcpy(h.data() + 2, method, 5);
  put32(h, 7, packedSize);
  put32(h, 11, originalSize);
  put32(h, 15, unixTime);
  // Bytes 19 to 25 hold attribute 0x20, level 2, the data CRC, the OS byte 'U', and then the first
  // record's size.
  h[19] = char(0x20);
  h[20] = char(2);
  put16(h, 21, dataCrc);
  h[23] = 'U';
  put16(h, 24, uint32_t(commonSize));

  int at = kLevel2BaseSize;
  // The CRC slot stays zero until every other byte is in place, because the CRC covers the whole
  // header, slot included.
  const int crcAt = at + 1;
  h[at] = char(kExtCommon);
  put16(h, at + 3, uint32_t(nameSize));
  at += commonSize;

  h[at] = char(kExtName);
  std::memcpy(h.data() + at + 1, nameBytes.constData(), size_t(nameBytes.size()));
  // The code-page record is last, so its next size (set below) is 0 and ends the chain.
  put16(h, at + nameSize - 2, uint32_t(codePageSize));
  at += nameSize;

  h[at] = char(kExtCodePage);
  put32(h, at + 1, 932);
  put16(h, at + 5, 0);

  // readMemberHeader zeroes the same two bytes before it compares against this value.
  put16(h, crcAt, crc16(0, h.constData(), size_t(h.size())));
  return h;
}

ScanResult readMemberHeader(int fd, uint64_t offset, uint64_t fileSize, MemberHeader* h) {
  *h = MemberHeader{};
  h->headerOffset = offset;
  // An offset at or past the end means the end mark is missing, which counts as truncation.
  if (offset >= fileSize) return ScanResult::Truncated;
  uint8_t first = 0;
  if (!readAt(fd, offset, &first, 1)) return ScanResult::Truncated;
  // This byte is the size byte at level 0 or 1 and the low size byte at level 2, which is why
  // makeLevel2Header pads.
  if (first == 0) return ScanResult::End;

  // 22 bytes cover the method, sizes, time and level byte 20, plus byte 21, the level-0/1 name
  // length.
  uint8_t base[22];
  if (offset + sizeof base > fileSize || !readAt(fd, offset, base, sizeof base))
    return ScanResult::Truncated;
  if (!looksLikeMethod(base + 2)) return ScanResult::Corrupt;
  h->method = QByteArray(reinterpret_cast<const char*>(base + 2), 5);
  h->level = base[20];
  h->packedSize = get32(base + 7);
  h->originalSize = get32(base + 11);
  ExtState st;

  if (h->level == 0 || h->level == 1) {
    // Byte 0 counts the header from byte 2 on, and byte 1 is the 8-bit sum of those bytes.
    const uint32_t size = uint32_t(base[0]) + 2;
    if (offset + size > fileSize) return ScanResult::Truncated;
    QByteArray buf(size, '\0');
    auto* b = reinterpret_cast<uint8_t*>(buf.data());
    if (!readAt(fd, offset, b, size)) return ScanResult::Truncated;
    uint8_t sum = 0;
    for (uint32_t i = 2; i < size; ++i) sum = uint8_t(sum + b[i]);
    if (sum != b[1]) return ScanResult::Corrupt;
    const uint32_t nameLen = b[21];
    // For example, a 12-byte name at level 1 needs 22 + 12 + 2 (CRC) + 3 (OS byte and first record
    // size) = 39 bytes.
    const uint32_t need = 22 + nameLen + 2 + (h->level == 1 ? 3 : 0);
    if (need > size) return ScanResult::Corrupt;
    h->nameBytes = QByteArray(reinterpret_cast<const char*>(b + 22), nameLen);
    h->crc = uint16_t(get16(b + 22 + nameLen));
    const int64_t dosTime = dosTimeToUnix(get32(b + 15));

    uint64_t extTotal = 0;
    if (h->level == 1) {
      // Extended headers follow the base header and count as packed data.
      uint32_t next = get16(b + 25 + nameLen);
      uint64_t at = offset + size;
      while (next != 0) {
        // Below 3 there would be no room for the type byte and the next size, and next - 3 would
        // wrap.
        if (next < 3) return ScanResult::Corrupt;
        if (at + next > fileSize) return ScanResult::Truncated;
        QByteArray rec(next, '\0');
        auto* r = reinterpret_cast<uint8_t*>(rec.data());
        if (!readAt(fd, at, r, next)) return ScanResult::Truncated;
        takeExtended(r, next - 3, h, &st);
        extTotal += next;
        at += next;
        next = get16(r + next - 2);
      }
      // For example, a packed size of 1000 with two 5-byte records leaves 990 bytes of member
      // data.
      if (extTotal > h->packedSize) return ScanResult::Corrupt;
      h->packedSize -= extTotal;
    }
    h->unixTime = st.haveUnixTime ? st.unixTime : st.haveWindowsTime ? st.windowsTime : dosTime;
    h->dataOffset = offset + size + extTotal;
  } else if (h->level == 2) {
    const uint32_t size = get16(base);
    if (size < kLevel2BaseSize) return ScanResult::Corrupt;
    if (offset + size > fileSize) return ScanResult::Truncated;
    QByteArray buf(size, '\0');
    auto* b = reinterpret_cast<uint8_t*>(buf.data());
    if (!readAt(fd, offset, b, size)) return ScanResult::Truncated;
    h->unixTime = get32(b + 15);
    h->crc = uint16_t(get16(b + 21));
    uint32_t next = get16(b + 24);
    // Level-2 records lie inside the header itself, so each one is bounded by size rather than by
    // fileSize.
    uint32_t at = kLevel2BaseSize;
    int crcAt = -1;
    while (next != 0) {
      if (next < 3 || at + next > size) return ScanResult::Corrupt;
      // Without a common record of at least 5 bytes, crcAt stays -1 and no header CRC is checked.
      if (b[at] == kExtCommon && next >= 5) crcAt = int(at) + 1;
      takeExtended(b + at, next - 3, h, &st);
      const uint32_t following = get16(b + at + next - 2);
      at += next;
      next = following;
    }
    if (crcAt >= 0) {
      const uint32_t stored = get16(b + crcAt);
      // Only the local copy is changed; the file is not written.
      b[crcAt] = b[crcAt + 1] = 0;
      if (crc16(0, b, size) != stored) return ScanResult::Corrupt;
    }
    h->dataOffset = offset + size;
  } else {
    // Any level above 2 is reported as unsupported rather than corrupt.
    return ScanResult::Unsupported;
  }

  // Written as a subtraction so a huge packed size cannot overflow; for example, fileSize 100,
  // dataOffset 90 and packedSize 20 is Truncated.
  if (h->dataOffset > fileSize || h->packedSize > fileSize - h->dataOffset)
    return ScanResult::Truncated;
  return ScanResult::Member;
}

QString memberPath(const MemberHeader& h) {
  auto decode = [&](const QByteArray& bytes) {
    return h.utf8 ? QString::fromUtf8(bytes) : text::fromCp932(bytes);
  };
  if (h.dirBytes.isEmpty()) return decode(h.nameBytes);
  // Every separator is kept, so that a leading one still reads as an absolute path.
  QStringList parts;
  // A folder part starting with 0xFF splits off an empty first part, so the path starts with "/",
  // which callers refuse as absolute.
  for (const QByteArray& part : h.dirBytes.split('\xFF')) parts << decode(part);
  QString path = parts.join(QLatin1Char('/'));
  // Adds the closing separator only when the folder part lacked one.
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path + decode(h.nameBytes);
}

bool isPlainFileName(const QString& name) {
  // U+FFFD is what failed decoding leaves, so an undecodable name is refused here as well.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0 ||
        c == QChar::ReplacementCharacter)
      return false;
  return true;
}

bool isHiddenName(const QString& name) { return name.startsWith(QLatin1Char('.')); }

bool memberNameSet(QSet<QString>* seen, const QString& name) {
  // Case folding makes "Data" and "DATA" one key; the first is recorded, and later equal names
  // return false without changing the set.
  const QString key = name.toCaseFolded();
  if (seen->contains(key)) return false;
  seen->insert(key);
  return true;
}

}  // namespace lumera::lha
