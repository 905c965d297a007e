#pragma once
// LHA archives (.lzh) for the suite's backups: packing with our own -lh5- encoder, extraction
// through libarchive behind our own header checks, and listing.
//
// Every operation returns an archiver number: 0 on success, otherwise one of the numbers
// below, which the programs show in their messages and archiverErrorText() explains.
//
//   No. Meaning
//   0   success
//   1   no file to pack was given
//   2   a file to pack does not exist
//   3   a file to pack cannot be read (no permission, not a regular file, read error)
//   4   a file name cannot be stored (folder part, "."/"..", a hidden name beginning with ".",
//       or a character outside CP932)
//   5   a file to pack is 4 GiB or larger (the header's size fields hold 32 bits)
//   6   the archive cannot be created in its folder, or not renamed into place
//   7   the archive to extract or list does not exist
//   8   the archive cannot be read
//   9   the archive ends too early (truncated, or no end mark)
//   10  the archive is damaged (header checksum or CRC wrong, bad structure, data that
//       does not decode)
//   11  CRC error: a member's extracted data differ from the CRC recorded for it
//   12  a member name was refused (folder part, "..", absolute path, a folder entry, or bytes
//       that are not CP932); nothing was extracted
//   13  unsupported header level or compression method (only -lh0-, -lh5-, -lh6-, -lh7-)
//   14  the target folder cannot be created
//   15  writing failed (disk full, quota, I/O error)
//   16  a member name's bytes are not CP932 (the archive was not made for this system)
//   17  two members have the same name (letter case aside): which copy is meant cannot be told
//       (refused when packing, and when extracting before anything is written)
//
// Failures change nothing: a new archive replaces the old one only once it is complete, and
// extraction renames its members into the target folder only after every member of the
// archive has been decoded and its CRC checked.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumera::lha {

enum ArchiverNumber : int {
  kLhaOk = 0,
  kLhaNoFiles = 1,
  kLhaInputMissing = 2,
  kLhaInputUnreadable = 3,
  kLhaBadFileName = 4,
  kLhaInputTooLarge = 5,
  kLhaCannotCreateArchive = 6,
  kLhaArchiveMissing = 7,
  kLhaArchiveUnreadable = 8,
  kLhaTruncated = 9,
  kLhaCorrupt = 10,
  kLhaCrcError = 11,
  kLhaRefusedMemberName = 12,
  kLhaUnsupported = 13,
  kLhaCannotCreateFolder = 14,
  kLhaWriteFailed = 15,
  kLhaUndecodableName = 16,
  kLhaDuplicateMemberName = 17,
};

// Japanese meaning of an archiver number, for messages.
QString archiverErrorText(int number);

// Packs folder/fileName for each name into archivePath, members named by the bare file name
// (stored in CP932), in the order given; hidden names and names given twice are refused: -lh5-, or -lh0- when a file is empty or does not
// shrink. The archive is written beside its final name and renamed over it at the end, so an
// archive of the same name is replaced atomically, or kept on failure. *detail (optional)
// receives the file name a failure concerns.
int PackArchive(const QString& archivePath, const QString& folder, const QStringList& fileNames,
                QString* detail = nullptr);

// The contents of a member to pack, with its modification time (seconds since the epoch).
struct MemberData {
  QByteArray bytes;
  qint64 mtime = 0;
  // Set instead of bytes for a file too large to hold: it is read while it is written into
  // the archive.
  QString streamFrom;
};

// Members whose contents are read together, at one moment (a plan's tables). read fills one
// MemberData per name, in order; it returns 0 or an archiver number with *detail naming what
// failed. Groups are read on worker threads, a few at a time.
struct MemberGroup {
  QStringList names;
  std::function<int(QList<MemberData>* data, QString* detail)> read;
};

// Packs the groups' members in order, as the file variant does; a failed read discards the
// archive and keeps any archive of that name.
int PackArchive(const QString& archivePath, const QList<MemberGroup>& groups, QString* detail = nullptr);

// Removes from folder the temporary archives of packers that were killed. Returns how many;
// *removed (optional) receives their names.
int RemoveStaleArchiveTemps(const QString& folder, QStringList* removed = nullptr);

// Completes or removes in folder what killed extractions left: an extraction that had decoded
// its whole archive finishes its renames; any other scratch folder goes. Returns one line for
// each (for the administrator), or nothing.
QStringList RecoverExtractions(const QString& folder);

// Extracts every member of archivePath into targetFolder (created when missing). Refuses
// member names with a folder part, "..", or an absolute path, and archives holding two members
// of the same name (compared without regard to case, as table names are), before writing
// anything. Hidden members (names beginning with ".") are checked like the others but never
// written: in the suite's folders such names are the engine's own records (locks, intent
// records of grouped replacements), which a copy from elsewhere must not stand in for. Members
// are decoded into a hidden scratch folder inside targetFolder and renamed into place only
// when the whole archive decoded with correct CRCs; a truncated or damaged archive leaves the
// folder as it was. Files of the same name are replaced. *detail receives the member
// name a failure concerns.
int ExtractArchive(const QString& archivePath, const QString& targetFolder,
                   QString* detail = nullptr);

struct ArchiveMember {
  QString name;          // folder part, if any, joined with "/"
  qint64 size = 0;       // original size
  qint64 packedSize = 0;
  QString method;        // "-lh5-", "-lh0-", …
  QDateTime modified;    // UTC
  quint16 crc = 0;
  int headerLevel = 0;
};

// Reads the member headers only (no data), for the administrator's tool.
int ListArchive(const QString& archivePath, QList<ArchiveMember>* members);

}  // namespace lumera::lha
