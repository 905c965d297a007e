// Extraction: unsafe names are refused, damaged and truncated archives fail with their own
// number, and a failure leaves the target folder exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

#include "platform/lha/crc16.h"
#include "platform/lha/lha.h"
#include "platform/text/sjis.h"
#include "tests/lha/lha_test_util.h"
#include "tests/support/testenv.h"

using namespace lumera::lha;
using namespace lumera::lha::test;

namespace {

// Writes v little-endian into the two bytes at b[at] and b[at+1], which must already exist; put32
// stores the low half first, e.g. 0x12345678 becomes 78 56 34 12.
void put16(QByteArray& b, qsizetype at, uint v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray& b, qsizetype at, uint v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// One extended header of a level-2 member: its type byte and its payload, without the two-byte
// size that links it to the next one.
struct Ext {
  uchar type;
  QByteArray data;
};

// A level-2 member with the given extended headers after the common one, data stored as is.
// Written here independently of the packer, so that the reader is checked against a second
// writer.
QByteArray level2Member(const QByteArray& method, const QByteArray& data,
                        const std::vector<Ext>& exts) {
  // 26 base bytes plus the 5-byte common extended header (type 0, header CRC, next size); each
  // further extended header adds a type byte, its data and a next-size field, e.g. the name
  // "ok.db" gives 31 + 3 + 5 = 39.
  qsizetype size = 26 + 5;
  for (const Ext& e : exts) size += 3 + e.data.size();
  QByteArray h(size, '\0');
  // Level 2 stores the whole header length in the first two bytes.
  put16(h, 0, uint(size));
  h.replace(2, 5, method);
  put32(h, 7, uint(data.size()));
  put32(h, 11, uint(data.size()));
  put32(h, 15, 1076675696u);
  h[19] = 0x20;
  h[20] = 2;
  put16(h, 21, crc16(0, data.constData(), size_t(data.size())));
  h[23] = 'U';
  // Size of the first extended header, the common one that starts at offset 26.
  put16(h, 24, 5);
  qsizetype at = 26;
  h[at] = 0;
  // Next-size field of the common header at 29: it points to the first extended header, or is 0
  // when there are none.
  put16(h, at + 3, exts.empty() ? 0 : uint(3 + exts[0].data.size()));
  at += 5;
  for (size_t i = 0; i < exts.size(); ++i) {
    h[at] = char(exts[i].type);
    h.replace(at + 1, exts[i].data.size(), exts[i].data);
    at += 1 + exts[i].data.size();
    // The last extended header gets next size 0, which ends the chain.
    put16(h, at, i + 1 < exts.size() ? uint(3 + exts[i + 1].data.size()) : 0);
    at += 2;
  }
  // CRC over the finished header, written into the common header's CRC field at 27.
  put16(h, 27, crc16(0, h.constData(), size_t(h.size())));
  return h + data;
}

// A stored member with a name header (0x01) and, when dir is given, a folder header (0x02).
QByteArray level2Stored(const QByteArray& name, const QByteArray& data,
                        const QByteArray& dir = {}) {
  std::vector<Ext> exts{{0x01, name}};
  if (!dir.isEmpty()) exts.push_back({0x02, dir});
  return level2Member("-lh0-", data, exts);
}

// A level-0 member: name in the base header, one-byte checksum instead of a CRC.
QByteArray level0Stored(const QByteArray& name, const QByteArray& data) {
  QByteArray h(24 + name.size(), '\0');
  // Level 0 counts the header from byte 2, so it is two less than the buffer without its data; the
  // name length sits at 21 and the data CRC right after the name.
  h[0] = char(22 + name.size());
  h.replace(2, 5, "-lh0-");
  put32(h, 7, uint(data.size()));
  put32(h, 11, uint(data.size()));
  put32(h, 15, 0x302D6000u);  // 2004-01-13 12:00:00, DOS format
  h[19] = 0x20;
  h[21] = char(name.size());
  h.replace(22, name.size(), name);
  put16(h, 22 + name.size(), crc16(0, data.constData(), size_t(data.size())));
  uchar sum = 0;
  // The checksum is the byte sum, modulo 256, of everything after the first two bytes, so it must
  // be computed last.
  for (qsizetype i = 2; i < h.size(); ++i) sum = uchar(sum + uchar(h[i]));
  h[1] = char(sum);
  return h + data;
}

// Target folder with one file in it, inside a parent holding the archive.
struct Scene {
  QTemporaryDir dir;
  // target and archive are siblings inside one temporary folder, so extraction that escapes the
  // target shows up in the parent.
  QString target() const { return dir.filePath("target"); }
  QString archive() const { return dir.filePath("a.lzh"); }
  Scene() {
    QDir().mkpath(target());
    writeFile(target() + "/keep.db", "keep");
  }
  // Besides the target keeping only keep.db, the parent must hold just the archive and the target:
  // no temporary or escaped file may be left beside them.
  void expectUntouched() const {
    EXPECT_EQ(folderContent(target()), (QMap<QByteArray, QByteArray>{{"keep.db", "keep"}}));
    const auto parent = folderContent(dir.path());
    EXPECT_EQ(parent.keys(), (QList<QByteArray>{"a.lzh", "target"}));
  }
};

}  // namespace

TEST(LhaExtract, RefusesUnsafeMemberNamesBeforeWritingAnything) {
  // An absolute path under /tmp made unique by the process id; the test checks afterwards that
  // nothing was written there.
  const QByteArray escape = "/tmp/lumera-lha-escape-" + QByteArray::number(::getpid());
  struct Case {
    const char* what;
    QByteArray member;
    // Most cases expect this refusal; a case overrides it where another result applies.
    int number = kLhaRefusedMemberName;
  } cases[] = {
      {"parent folder", level2Stored("../x", "evil")},
      {"absolute path", level2Stored(escape, "evil")},
      {"folder part", level2Stored("a/b", "evil")},
      {"backslash folder", level2Stored("a\\b", "evil")},
      {"dot dot", level2Stored("..", "evil")},
      {"folder header ..", level2Stored("x", "evil", "..\xFF")},
      {"folder header root", level2Stored(escape.mid(5), "evil", "\xFFtmp\xFF")},
      {"folder header plain", level2Stored("x", "evil", "sub\xFF")},
      {"byte outside CP932", level2Stored("a\xFF" "b", "evil"), kLhaUndecodableName},
      {"line break", level2Stored("a\nb", "evil")},
      {"level 0 parent", level0Stored("..\\x", "evil")},
      {"level 0 absolute", level0Stored(escape, "evil")},
      {"folder entry", level2Member("-lhd-", {}, {{0x01, "sub"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    // A good member comes first and the end mark (one zero byte) last, so a refusal must happen
    // before ok.db is written, not when the bad member is reached.
    writeFile(s.archive(), level2Stored("ok.db", "fine") + c.member + QByteArray(1, '\0'));
    QString detail;
    EXPECT_EQ(ExtractArchive(s.archive(), s.target(), &detail), c.number);
    EXPECT_FALSE(detail.isEmpty());
    s.expectUntouched();
    EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(escape)));
    // "../x" resolved against the target would land here in the parent.
    EXPECT_FALSE(QFileInfo::exists(s.dir.filePath("x")));
  }
}

// Case folding covers ASCII and CP932 full-width letters alike; the second member is placed after
// a good one, so the check must scan all names before writing.
TEST(LhaExtract, RefusesTwoMembersOfOneNameBeforeWritingAnything) {
  struct Case {
    const char* what;
    QByteArray first, second;
  } cases[] = {
      {"same name", "M_a.db", "M_a.db"},
      {"case only", "M_a.db", "m_A.DB"},
      {"full-width case only", "D_\x82\x60.db", "d_\x82\x81.DB"},  // Ａ and ａ in CP932
      {"hidden ones too", ".x", ".X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    writeFile(s.archive(), level2Stored(c.first, "one") + level2Stored("ok.db", "fine") +
                               level2Stored(c.second, "two") + QByteArray(1, '\0'));
    QString detail;
    EXPECT_EQ(ExtractArchive(s.archive(), s.target(), &detail), kLhaDuplicateMemberName);
    // The detail names the second, clashing member, decoded from CP932.
    EXPECT_EQ(detail, lumera::text::fromCp932(c.second));
    s.expectUntouched();
  }
}

// Members whose names start with a dot are skipped on extraction but still have their data
// checked.
TEST(LhaExtract, LeavesHiddenMembersOutButChecksThem) {
  // An archive that carries a grouped replacement's intent record and a lock file: in a work
  // folder they would be taken for the engine's own and acted on.
  const QByteArray intent = "D_0001001_1_H.db\t.tmp-1-aaaaaaaa.db\n";
  {
    Scene s;
    writeFile(s.archive(), level2Stored(".intent-1-0000000c.txt", intent) + level2Stored("M_a.db", "a") +
                               level2Stored(".locks", "") + level2Stored("M_b.db", "b") + QByteArray(1, '\0'));
    ASSERT_EQ(ExtractArchive(s.archive(), s.target()), kLhaOk);
    EXPECT_EQ(folderContent(s.target()),
              (QMap<QByteArray, QByteArray>{{"keep.db", "keep"}, {"M_a.db", "a"}, {"M_b.db", "b"}}));
  }
  {
    // A damaged hidden member is damage all the same.
    Scene s;
    QByteArray bad = level2Stored(".intent-1-0000000c.txt", intent);
    // Flips a byte inside the member's stored data, so its CRC no longer matches.
    bad[bad.size() - 3] = char(bad[bad.size() - 3] ^ 0x5A);
    writeFile(s.archive(), level2Stored("M_a.db", "a") + bad + QByteArray(1, '\0'));
    EXPECT_EQ(ExtractArchive(s.archive(), s.target()), kLhaCrcError);
    s.expectUntouched();
  }
}

TEST(LhaExtract, TruncatedOrDamagedArchiveFailsAndLeavesTheFolderAlone) {
  // M_a.db is compressible and M_b.db random, so the packer compresses the first and stores the
  // second (asserted below); the damage offsets depend on that.
  QTemporaryDir src;
  const QByteArray text = tableLikeBytes(60000, 21);
  const QByteArray noise = randomBytes(10000, 22);
  writeSamples(src.filePath("in"), {{"M_a.db", text}, {"M_b.db", noise}});
  const QString packed = src.filePath("p.lzh");
  ASSERT_EQ(PackArchive(packed, src.filePath("in"), {"M_a.db", "M_b.db"}), kLhaOk);
  QList<ArchiveMember> m;
  ASSERT_EQ(ListArchive(packed, &m), kLhaOk);
  ASSERT_EQ(m[0].method, "-lh5-");
  ASSERT_EQ(m[1].method, "-lh0-");
  const QByteArray good = readFile(packed);
  // 41 header bytes plus the 6-byte name "M_a.db"; the first data follows its header directly, and
  // the second header follows the first member's packed data.
  const qsizetype header1 = 41 + 6;
  const qsizetype data1 = header1;
  const qsizetype header2 = data1 + m[0].packedSize;
  const qsizetype data2 = header2 + 41 + 6;

  auto cut = [&](qsizetype n) { return good.left(n); };
  // XOR with 0x5A changes a byte to another value whatever it was.
  auto flip = [&](qsizetype at) {
    QByteArray b = good;
    b[at] = char(b[at] ^ 0x5A);
    return b;
  };
  struct Case {
    const char* what;
    QByteArray archive;
    std::vector<int> results;  // what the damage may be reported as
  } cases[] = {
      {"cut in the first header", cut(10), {kLhaTruncated}},
      {"cut in the first data", cut(data1 + 100), {kLhaTruncated}},
      {"cut in the second header", cut(header2 + 20), {kLhaTruncated}},
      {"cut in the last data", cut(data2 + 5000), {kLhaTruncated}},
      {"no end mark", cut(good.size() - 1), {kLhaTruncated}},
      {"empty file", QByteArray(), {kLhaTruncated}},
      {"stored byte changed", flip(data2 + 4321), {kLhaCrcError}},
      {"packed byte changed", flip(data1 + m[0].packedSize / 2), {kLhaCrcError, kLhaCorrupt}},
      {"header byte changed", flip(header2 + 30), {kLhaCorrupt}},
      {"level 0 checksum wrong",
       [] {
         QByteArray b = level0Stored("x.db", "data") + QByteArray(1, '\0');
         // Bytes 22 to 25 hold the name "x.db"; replacing the '.' changes the header without
         // updating its byte sum.
         b[24] = 'y';
         return b;
       }(),
       {kLhaCorrupt}},
      {"not an archive", QByteArray("PK\x03\x04 this is something else entirely"), {kLhaCorrupt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    writeFile(s.archive(), c.archive);
    const int r = ExtractArchive(s.archive(), s.target());
    // Any of the listed results passes; the actual number is printed on failure.
    EXPECT_NE(std::find(c.results.begin(), c.results.end(), r), c.results.end()) << r;
    s.expectUntouched();
  }
}

TEST(LhaExtract, ReplacesSameNamedFilesAndKeepsOthers) {
  QTemporaryDir dir;
  // The empty file checks that a zero-length member is written, under its UTF-8 name.
  writeSamples(dir.filePath("in"), {{"M_a.db", QByteArray("new a")}, {"空.db", QByteArray()}});
  ASSERT_EQ(PackArchive(dir.filePath("a.lzh"), dir.filePath("in"), {"M_a.db", "空.db"}), kLhaOk);
  writeSamples(dir.filePath("out"), {{"M_a.db", "old a"}, {"other.db", "other"}});
  ASSERT_EQ(ExtractArchive(dir.filePath("a.lzh"), dir.filePath("out")), kLhaOk);
  EXPECT_EQ(folderContent(dir.filePath("out")),
            (QMap<QByteArray, QByteArray>{
                {"M_a.db", "new a"}, {"other.db", "other"}, {"\xe7\xa9\xba.db", ""}}));
}

// For each unusable archive the "out" folder must end up with nothing in it; an archive holding
// only the end mark is a success that writes nothing.
TEST(LhaExtract, ReportsArchivesItCannotUse) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("folder.lzh"));
  writeFile(dir.filePath("lh1.lzh"), level2Member("-lh1-", "x", {{0x01, "a.db"}}) + '\0');
  writeFile(dir.filePath("lzs.lzh"), level2Member("-lzs-", "x", {{0x01, "a.db"}}) + '\0');
  writeFile(dir.filePath("nothing.lzh"), QByteArray(1, '\0'));
  struct Case {
    const char* archive;
    int result;
  } cases[] = {
      {"missing.lzh", kLhaArchiveMissing},
      {"folder.lzh", kLhaArchiveUnreadable},
      {"lh1.lzh", kLhaUnsupported},
      {"lzs.lzh", kLhaUnsupported},
      {"nothing.lzh", kLhaOk},  // no members: nothing to do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    EXPECT_EQ(ExtractArchive(dir.filePath(c.archive), dir.filePath("out")), c.result);
    EXPECT_TRUE(folderContent(dir.filePath("out")).isEmpty());
  }
  // A target that cannot be a folder.
  writeFile(dir.filePath("file"), "x");
  writeFile(dir.filePath("ok.lzh"), level2Stored("a.db", "a") + '\0');
  // "file" is a regular file, so no folder can be created beneath it.
  EXPECT_EQ(ExtractArchive(dir.filePath("ok.lzh"), dir.filePath("file/sub")),
            kLhaCannotCreateFolder);
  // A folder where a member goes: nothing is moved into place, not even the members before it.
  writeFile(dir.filePath("two.lzh"), level2Stored("b.db", "b") + level2Stored("a.db", "a") + '\0');
  // A folder occupies a.db's name; b.db comes before it in the archive but must not be placed
  // either, since all members are moved in only after all are ready.
  QDir().mkpath(dir.filePath("busy/a.db"));
  EXPECT_EQ(ExtractArchive(dir.filePath("two.lzh"), dir.filePath("busy")), kLhaWriteFailed);
  EXPECT_EQ(folderContent(dir.filePath("busy")), (QMap<QByteArray, QByteArray>{{"a.db", "<dir>"}}));
}

// A caller without a UTF-8 locale (a script, a service) still extracts Japanese names.
LUMERA_CHILD_MODE("lha-extract-c-locale", [](const QStringList& args) {
  // The C locale is set only in this child process, so the test process keeps its own locale.
  std::setlocale(LC_ALL, "C");
  return ExtractArchive(args[0], args[1]);
});

TEST(LhaExtract, WorksInTheCLocale) {
  QTemporaryDir dir;
  writeSamples(dir.filePath("in"), {{"M_患者情報.db", tableLikeBytes(20000, 51)}});
  ASSERT_EQ(PackArchive(dir.filePath("a.lzh"), dir.filePath("in"), {"M_患者情報.db"}), kLhaOk);
  auto child = lumera::test::startChild("lha-extract-c-locale",
                                        {dir.filePath("a.lzh"), dir.filePath("out")});
  // The child's exit code is the extraction result.
  ASSERT_TRUE(child->waitForFinished(60000));
  EXPECT_EQ(child->exitCode(), kLhaOk);
  EXPECT_EQ(folderContent(dir.filePath("out")), folderContent(dir.filePath("in")));
}
