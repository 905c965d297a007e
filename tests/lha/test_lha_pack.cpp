// Packing: what the encoder writes decodes to the same bytes, headers carry what readers need,
// and a failed pack leaves the old archive alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

#include "platform/lha/crc16.h"
#include "platform/lha/lha.h"
#include "tests/lha/lha_test_util.h"
#include "tests/support/testenv.h"

using namespace lumera::lha;
using namespace lumera::lha::test;

namespace {

QByteArray repeatBlock(qsizetype period, qsizetype size, quint32 seed) {
  const QByteArray block = randomBytes(period, seed);
  QByteArray out;
  while (out.size() < size) out += block;
  out.truncate(size);
  return out;
}

QByteArray smallAlphabet(int symbols, qsizetype size, quint32 seed) {
  QByteArray b = randomBytes(size, seed);
  for (char& c : b) c = char('a' + uchar(c) % symbols);
  return b;
}

}  // namespace

TEST(LhaCrc16, CheckValue) {
  // The standard check value of CRC-16/ARC, the CRC of LHA members.
  EXPECT_EQ(crc16(0, "123456789", 9), 0xBB3D);
  // Continuing over pieces gives the same result as one pass.
  EXPECT_EQ(crc16(crc16(0, "12345", 5), "6789", 4), 0xBB3D);
}

// Data shapes that reach the encoder's corners: tiny inputs, one repeated symbol (blocks whose
// tables hold a single code), matches at the window's edge, few distinct symbols, long inputs
// spanning many blocks, incompressible data.
TEST(LhaPack, RoundTripsEveryShape) {
  struct Case {
    const char* name;
    QByteArray data;
    const char* method;
  } cases[] = {
      {"one.bin", QByteArray("x"), "-lh0-"},
      {"three.bin", QByteArray("abc"), "-lh0-"},
      {"zeros.bin", QByteArray(3 << 20, '\0'), "-lh5-"},
      // Repeats 8191 bytes back are the farthest matches we use; 8192 back are out of reach.
      {"period8191.bin", repeatBlock(8191, 100000, 1), "-lh5-"},
      {"period8192.bin", repeatBlock(8192, 100000, 2), "-lh0-"},
      {"two_symbols.bin", smallAlphabet(2, 200000, 4), "-lh5-"},
      {"three_symbols.bin", smallAlphabet(3, 70000, 5), "-lh5-"},
      {"table.db", tableLikeBytes(1300000, 6), "-lh5-"},
      {"random.bin", randomBytes(200000, 7), "-lh0-"},
      // Statistics that change inside one member: the blocks must follow.
      {"mixed.bin", randomBytes(100000, 8) + QByteArray(50000, 'z') + tableLikeBytes(90000, 9),
       "-lh5-"},
      // Above 8 MB a member is packed from its file through a window that slides: matches
      // reach back across the slides, and one that does not shrink is stored after all.
      {"big_table.db", tableLikeBytes(9 << 20, 10), "-lh5-"},
      {"big_period8191.bin", repeatBlock(8191, (9 << 20) + 12345, 11), "-lh5-"},
      {"big_random.bin", randomBytes((8 << 20) + 1, 12), "-lh0-"},
  };
  QTemporaryDir dir;
  std::vector<Sample> samples;
  for (const Case& c : cases) samples.push_back({QString::fromLatin1(c.name), c.data});
  writeSamples(dir.filePath("in"), samples);
  const QString archive = dir.filePath("shapes.lzh");
  ASSERT_EQ(PackArchive(archive, dir.filePath("in"), namesOf(samples)), kLhaOk);

  QList<ArchiveMember> listed;
  ASSERT_EQ(ListArchive(archive, &listed), kLhaOk);
  ASSERT_EQ(listed.size(), qsizetype(std::size(cases)));
  for (qsizetype i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(listed[i].name, QString::fromLatin1(cases[i].name));
    EXPECT_EQ(listed[i].method, QString::fromLatin1(cases[i].method));
    EXPECT_EQ(listed[i].size, cases[i].data.size());
    if (listed[i].method == QLatin1String("-lh5-")) {
      EXPECT_LT(listed[i].packedSize, listed[i].size);
    }
  }

  ASSERT_EQ(ExtractArchive(archive, dir.filePath("out")), kLhaOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("out/") + QLatin1String(c.name))) == c.data);
  }
  // A second, independent decoder over the same archive.
  if (const QString lhasa = peerPath("lhasa"); !lhasa.isEmpty()) {
    const PeerRun r = runPeer(lhasa, {"t", archive});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  }
}

// The level-2 header fields readers rely on, read back from the archive's bytes.
TEST(LhaPack, WritesLevel2HeadersWithUtcTimeAndPadding) {
  QTemporaryDir dir;
  // 41 header bytes plus a 215-byte name make 256: the header needs its pad byte.
  const QString longName = QString(212, QLatin1Char('P')) + QStringLiteral(".db");
  const std::vector<Sample> samples = {{QStringLiteral("M_患者情報.db"), tableLikeBytes(5000, 1)},
                                       {longName, QByteArray("pad")}};
  writeSamples(dir.filePath("in"), samples);
  // 2004-02-13 12:34:56 UTC, set on the files as their modification time.
  const qint64 stamp = QDateTime(QDate(2004, 2, 13), QTime(12, 34, 56), Qt::UTC).toSecsSinceEpoch();
  for (const Sample& s : samples) {
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath("in/" + s.name)).constData(),
                          times, 0),
              0);
  }
  const QString archive = dir.filePath("h.lzh");
  ASSERT_EQ(PackArchive(archive, dir.filePath("in"), namesOf(samples)), kLhaOk);

  const QByteArray a = readFile(archive);
  auto u16 = [&](qsizetype at) { return uint(uchar(a[at])) | (uint(uchar(a[at + 1])) << 8); };
  auto u32 = [&](qsizetype at) { return u16(at) | (u16(at + 2) << 16); };
  const QByteArray name1 = "M_\x8a\xb3\x8e\xd2\x8f\xee\x95\xf1.db";  // CP932
  const qsizetype h1 = 41 + name1.size();
  EXPECT_EQ(u16(0), uint(h1));
  EXPECT_EQ(a.mid(2, 5), QByteArray("-lh5-"));
  EXPECT_EQ(u32(15), uint(stamp));
  EXPECT_EQ(uchar(a[19]), 0x20);
  EXPECT_EQ(uchar(a[20]), 2);
  EXPECT_EQ(u16(21), crc16(0, samples[0].data.constData(), size_t(samples[0].data.size())));
  EXPECT_EQ(a[23], 'U');
  EXPECT_EQ(uchar(a[26]), 0x00);  // common header first: its CRC covers the whole header
  QByteArray zeroed = a.left(h1);
  zeroed[27] = zeroed[28] = 0;
  EXPECT_EQ(u16(27), crc16(0, zeroed.constData(), size_t(zeroed.size())));
  EXPECT_EQ(uchar(a[31]), 0x01);
  EXPECT_EQ(a.mid(32, name1.size()), name1);
  const qsizetype cp = 32 + name1.size() + 2;
  EXPECT_EQ(uchar(a[cp]), 0x46);
  EXPECT_EQ(u32(cp + 1), 932u);

  const qsizetype h2at = h1 + qsizetype(u32(7));
  EXPECT_EQ(u16(h2at), 257u);
  EXPECT_EQ(a.mid(h2at + 2, 5), QByteArray("-lh0-"));
  EXPECT_EQ(a.at(h2at + 256), '\0');  // the pad byte
  EXPECT_EQ(a.mid(h2at + 257, 3), QByteArray("pad"));
  EXPECT_EQ(a.right(1), QByteArray(1, '\0'));  // end mark
  EXPECT_EQ(a.size(), h2at + 257 + 3 + 1);

  QList<ArchiveMember> listed;
  ASSERT_EQ(ListArchive(archive, &listed), kLhaOk);
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0].modified, QDateTime::fromSecsSinceEpoch(stamp, Qt::UTC));
  EXPECT_EQ(listed[1].name, longName);
  EXPECT_EQ(listed[0].headerLevel, 2);
}

TEST(LhaPack, ReplacesAnArchiveOnlyWhenComplete) {
  QTemporaryDir dir;
  writeSamples(dir.filePath("in"), {{"M_a.db", QByteArray("first")}, {"M_b.db", QByteArray("b")}});
  const QString archive = dir.filePath("LM20040213M.lzh");
  ASSERT_EQ(PackArchive(archive, dir.filePath("in"), {"M_a.db", "M_b.db"}), kLhaOk);

  // A second pack of the same day replaces the archive whole.
  writeFile(dir.filePath("in/M_a.db"), "second");
  ASSERT_EQ(PackArchive(archive, dir.filePath("in"), {"M_a.db"}), kLhaOk);
  QList<ArchiveMember> listed;
  ASSERT_EQ(ListArchive(archive, &listed), kLhaOk);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].size, 6);
  const QByteArray second = readFile(archive);

  // Failures keep the archive and leave no temporary file beside it.
  struct Case {
    QStringList names;
    int result;
  } failures[] = {
      {{"M_a.db", "M_missing.db"}, kLhaInputMissing},
      {{"M_a.db", "../in/M_b.db"}, kLhaBadFileName},
      {{"sub/M_a.db"}, kLhaBadFileName},
      {{".."}, kLhaBadFileName},
      {{""}, kLhaBadFileName},
      {{QString::fromUcs4(U"M_\U0001F600.db")}, kLhaBadFileName},  // no CP932 form
      // The engine's own records never travel in an archive: extraction would not write them.
      {{"M_a.db", ".intent-1-0000000c.txt"}, kLhaBadFileName},
      // One name twice, or twice but for case, would make the archive's content ambiguous.
      {{"M_a.db", "M_b.db", "M_a.db"}, kLhaDuplicateMemberName},
      {{"M_a.db", "m_A.DB"}, kLhaDuplicateMemberName},
      {{}, kLhaNoFiles},
  };
  QDir(dir.path()).mkpath("in/folder.db");
  for (const Case& c : failures) {
    SCOPED_TRACE(c.names.join(',').toStdString());
    QString detail;
    EXPECT_EQ(PackArchive(archive, dir.filePath("in"), c.names, &detail), c.result);
    EXPECT_TRUE(readFile(archive) == second);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"LM20040213M.lzh"});
  }
  QString detail;
  EXPECT_EQ(PackArchive(archive, dir.filePath("in"), {"folder.db"}, &detail), kLhaInputUnreadable);
  EXPECT_EQ(detail, "folder.db");
  EXPECT_EQ(PackArchive(dir.filePath("no/such/folder/x.lzh"), dir.filePath("in"), {"M_a.db"}),
            kLhaCannotCreateArchive);
}

// Disk full, simulated with a file size limit in a child process: packing and extraction
// both report a write failure and leave nothing half-written.
LUMERA_CHILD_MODE("lha-limited", [](const QStringList& args) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{rlim_t(args[0].toLongLong()), rlim_t(args[0].toLongLong())};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  if (args[1] == "pack") return PackArchive(args[2], args[3], args.mid(4));
  return ExtractArchive(args[2], args[3]);
});

TEST(LhaPack, WriteFailureChangesNothing) {
  QTemporaryDir dir;
  const QByteArray big = randomBytes(300000, 11);
  writeSamples(dir.filePath("in"), {{"M_big.db", big}, {"M_small.db", QByteArray("s")}});
  const QString archive = dir.filePath("a.lzh");
  ASSERT_EQ(PackArchive(archive, dir.filePath("in"), {"M_small.db"}), kLhaOk);
  const QByteArray old = readFile(archive);

  auto pack = lumera::test::startChild(
      "lha-limited", {"100000", "pack", archive, dir.filePath("in"), "M_small.db", "M_big.db"});
  ASSERT_TRUE(pack->waitForFinished(60000));
  EXPECT_EQ(pack->exitCode(), kLhaWriteFailed);
  EXPECT_TRUE(readFile(archive) == old);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.lzh"});

  const QString full = dir.filePath("full.lzh");
  ASSERT_EQ(PackArchive(full, dir.filePath("in"), {"M_small.db", "M_big.db"}), kLhaOk);
  QDir().mkpath(dir.filePath("out"));
  writeFile(dir.filePath("out/M_small.db"), "old");
  auto extract = lumera::test::startChild("lha-limited", {"100000", "x", full, dir.filePath("out")});
  ASSERT_TRUE(extract->waitForFinished(60000));
  EXPECT_EQ(extract->exitCode(), kLhaWriteFailed);
  EXPECT_EQ(folderContent(dir.filePath("out")),
            (QMap<QByteArray, QByteArray>{{"M_small.db", "old"}}));
}
