#pragma once
// LHA member headers: writing level 2, reading levels 0, 1 and 2.
//
// Every header starts with the method ("-lh5-"), packed and original size, a time, the level
// (byte 20), the data CRC-16 and, from level 1 on, a chain of extended headers (type byte,
// data, size of the next one). An archive ends with one 0 byte where the next header would
// start.
#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>

namespace lumera::lha {

// Bytes of a level-2 header for a member named by nameBytes (CP932, no folder part): common
// header with the header CRC, name, code page 932. The header is padded by one byte when its
// size would be a multiple of 256, since a reader that sees a 0 low size byte takes it for the
// end of the archive.
QByteArray makeLevel2Header(const char method[5], uint32_t packedSize, uint32_t originalSize,
                            uint32_t unixTime, uint16_t dataCrc, const QByteArray& nameBytes);

struct MemberHeader {
  QByteArray method;       // five characters, "-lh5-"
  int level = 0;
  QByteArray nameBytes;    // as stored
  QByteArray dirBytes;     // folder part as stored (level 1/2 extended header 2), 0xFF separated
  bool utf8 = false;       // the header declares code page 65001
  uint64_t packedSize = 0;   // data only, extended headers of level 1 excluded
  uint64_t originalSize = 0;
  int64_t unixTime = 0;
  uint16_t crc = 0;
  uint64_t headerOffset = 0;
  uint64_t dataOffset = 0;
  bool isDirectory() const { return method == "-lhd-"; }
};

enum class ScanResult { Member, End, Truncated, Corrupt, Unsupported };

// Reads the member header at offset of a file of fileSize bytes (descriptor fd, read with
// pread). Member: *h filled, next header at h->dataOffset + h->packedSize. End: the end mark.
// Truncated: the file ends inside a header or member data, or before the end mark.
ScanResult readMemberHeader(int fd, uint64_t offset, uint64_t fileSize, MemberHeader* h);

// The member's path as text: folder part (0xFF → "/") and name, decoded from CP932 (or UTF-8
// when the header says so). Undecodable bytes become U+FFFD.
QString memberPath(const MemberHeader& h);

// A name that may be written into the target folder: not empty, no folder part (neither "/"
// nor "\"), not "." or "..", no NUL and nothing that failed to decode.
bool isPlainFileName(const QString& name);

// A name beginning with "." (hidden on this system; in the suite's folders, the engine's own
// lock folder, intent records and temporary files).
bool isHiddenName(const QString& name);

// Adds name to the set of member names seen, compared without regard to case as table names
// are (full-width letters included); false when an equal name was there already.
bool memberNameSet(QSet<QString>* seen, const QString& name);

}  // namespace lumera::lha
