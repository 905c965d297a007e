// Interoperability with the archivers a ward may meet: archives we write are tested, listed
// and extracted byte for byte by lhasa, bsdtar and jlha; archives jlha writes (levels 0–2,
// every method it has) extract with ours.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include "platform/lha/lha.h"
#include "platform/text/sjis.h"
#include "tests/lha/lha_test_util.h"

using namespace lumera::lha;
using namespace lumera::lha::test;

namespace {

// Samples chosen to trip peers: CP932 names, an empty file, random data, a member of many blocks,
// and a 215-byte name that makes a 256-byte header needing a pad byte.
std::vector<Sample> interopSamples() {
  return {
      {"M_患者情報.db", tableLikeBytes(40000, 31)},
      {"D_項目詳細.db", tableLikeBytes(200000, 32)},
      {"S_日付説明.db", QByteArray()},
      // 表, ソ and 能 end in 0x5C in CP932, the byte that is "\" in ASCII.
      {"表示ソ能.txt", tableLikeBytes(3000, 33)},
      {"random.bin", randomBytes(70000, 34)},
      {"big.db", tableLikeBytes(1500000, 35) + randomBytes(20000, 36)},
      {QString(212, QLatin1Char('L')) + ".db", QByteArray("header needs a pad byte")},
  };
}

std::vector<Sample> manySamples() {
  std::vector<Sample> s;
  for (int i = 0; i < 5000; ++i)
    s.push_back({QStringLiteral("D_患者%1_1_%2.db").arg(i, 4, 10, QLatin1Char('0')).arg("HDRC"[i % 4]),
                 tableLikeBytes(i % 1500, quint32(i))});
  return s;
}

// Expected folder after extraction, keyed by the name bytes a peer writes.
QMap<QByteArray, QByteArray> expectedFolder(const std::vector<Sample>& samples, bool rawCp932) {
  QMap<QByteArray, QByteArray> m;
  for (const Sample& s : samples)
    m.insert(rawCp932 ? *lumera::text::toCp932(s.name) : s.name.toUtf8(), s.data);
  return m;
}

struct Listing {
  QStringList names;
  QList<qint64> sizes;
};

// Runs one peer on an archive. lhasa prints CP932 names as "?" and writes them as raw bytes.
class Peer {
 public:
  explicit Peer(QString name) : name_(std::move(name)), path_(peerPath(name_)) {}
  bool installed() const { return !path_.isEmpty(); }
  bool rawNames() const { return name_ == QLatin1String("lhasa"); }

  // CRC test of every member; the number of members it passed.
  std::optional<int> test(const QString& archive) const {
    const PeerRun r = name_ == QLatin1String("lhasa") ? runPeer(path_, {"t", archive})
                      : name_ == QLatin1String("jlha") ? runPeer(path_, {"tq", archive})
                                                        : runPeer(path_, {"-tf", archive});
    if (r.exitCode != 0) return std::nullopt;
    if (name_ == QLatin1String("lhasa")) return int(r.out.count(QStringLiteral("- Tested")));
    return -1;
  }

  // bsdtar and jlha print the names; lhasa's listing shows "?" for them.
  Listing list(const QString& archive) const {
    Listing l;
    const bool bsdtar = name_ == QLatin1String("bsdtar");
    const PeerRun r = bsdtar ? runPeer(path_, {"--options", "hdrcharset=CP932", "-tvf", archive})
                             : runPeer(path_, {"ly", archive});  // y: names in CP932
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The size is the fifth column of bsdtar's verbose listing and the second of jlha's; the name
    // is the last column.
    const int sizeField = bsdtar ? 4 : 1;
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // jlha member lines begin with '['; other lines are headings and totals.
      if (!bsdtar && !line.startsWith(QLatin1Char('['))) continue;
      const QStringList f = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
      // Lines too short to hold both a size and a name are skipped.
      if (f.size() <= sizeField + 1) continue;
      l.names << f.last();
      l.sizes << f[sizeField].toLongLong();
    }
    return l;
  }

  PeerRun extract(const QString& archive, const QString& folder) const {
    QDir().mkpath(folder);
    if (name_ == QLatin1String("bsdtar"))
      return runPeer(path_, {"--options", "hdrcharset=CP932", "-xf", archive, "-C", folder});
    if (name_ == QLatin1String("jlha")) return runPeer(path_, {"xqyw=" + folder, archive});
    // Only lhasa reaches this branch among the instantiated peers.
    return runPeer(path_, {"xqfw=" + folder, archive});
  }

 private:
  QString name_;
  QString path_;
};

class LhaPeer : public ::testing::TestWithParam<const char*> {
 protected:
  // Both archives are packed once and shared by every peer; a failed ASSERT here only leaves this
  // function early.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    samples_ = interopSamples();
    many_ = manySamples();
    writeSamples(dir_->filePath("in"), samples_);
    writeSamples(dir_->filePath("many"), many_);
    ASSERT_EQ(PackArchive(dir_->filePath("ours.lzh"), dir_->filePath("in"), namesOf(samples_)),
              kLhaOk);
    ASSERT_EQ(PackArchive(dir_->filePath("many.lzh"), dir_->filePath("many"), namesOf(many_)),
              kLhaOk);
  }
  // Resetting the pointer deletes the temporary folder and all outputs in it.
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    peer_ = std::make_unique<Peer>(QString::fromLatin1(GetParam()));
    // A missing peer skips its tests instead of failing them.
    if (!peer_->installed()) GTEST_SKIP() << GetParam() << " is not installed";
  }

  void checkArchive(const QString& archive, const std::vector<Sample>& samples) {
    const std::optional<int> tested = peer_->test(archive);
    ASSERT_TRUE(tested.has_value());
    // A negative count means the peer gives no per-member count to compare.
    if (*tested >= 0) {
      EXPECT_EQ(*tested, int(samples.size()));
    }

    if (!peer_->rawNames()) {
      const Listing l = peer_->list(archive);
      EXPECT_EQ(l.names, namesOf(samples));
      ASSERT_EQ(l.sizes.size(), qsizetype(samples.size()));
      for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(l.sizes[qsizetype(i)], samples[i].data.size());
    }

    // Named after the peer and the sample count, so each run extracts into its own folder.
    const QString out = dir_->filePath(QStringLiteral("out-%1-%2").arg(GetParam()).arg(samples.size()));
    const PeerRun r = peer_->extract(archive, out);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(folderDifference(folderContent(out), expectedFolder(samples, peer_->rawNames())), "");
    // Removed with removeTree, since a peer may have written CP932 names that are not valid UTF-8.
    removeTree(out);
  }

  static std::unique_ptr<QTemporaryDir> dir_;
  static std::vector<Sample> samples_;
  static std::vector<Sample> many_;
  std::unique_ptr<Peer> peer_;
};
std::unique_ptr<QTemporaryDir> LhaPeer::dir_;
std::vector<Sample> LhaPeer::samples_;
std::vector<Sample> LhaPeer::many_;

// Checked against all seven interop samples.
TEST_P(LhaPeer, ReadsOurArchive) { checkArchive(dir_->filePath("ours.lzh"), samples_); }

TEST_P(LhaPeer, ReadsOurArchiveOfFiveThousandMembers) {
  checkArchive(dir_->filePath("many.lzh"), many_);
}

INSTANTIATE_TEST_SUITE_P(Peers, LhaPeer, ::testing::Values("lhasa", "bsdtar", "jlha"),
                         [](const auto& info) { return std::string(info.param); });

// jlha's options: a0/a1/a2 header level, z = stored, o5/o6/o7 = -lh5-/-lh6-/-lh7-, y = CP932
// names.
class LhaFromJlha : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(LhaFromJlha, ExtractsByteForByte) {
  const QString jlha = peerPath("jlha");
  if (jlha.isEmpty()) GTEST_SKIP() << "jlha is not installed";
  // level is the header level 0–2 and method one of jlha's method options.
  const auto [level, method] = GetParam();
  const std::vector<Sample> samples = {
      {"M_患者情報.db", tableLikeBytes(30000, 41)},
      {"表示ソ能.txt", QByteArray("hyouji")},
      {"S_日付説明.db", QByteArray()},
      {"random.bin", randomBytes(20000, 42)},
      // Long enough that -lh6-/-lh7- reach back past the 8 KiB window of -lh5-.
      {"D_項目詳細.db", tableLikeBytes(200000, 43) + randomBytes(40000, 44) +
                            tableLikeBytes(200000, 43)},
  };
  QTemporaryDir dir;
  writeSamples(dir.filePath("in"), samples);
  const QString archive = dir.filePath("j.lzh");
  // jlha runs in the input folder so members are stored under bare names, with quiet output and
  // CP932 names.
  const PeerRun made = runPeer(
      jlha, QStringList{QStringLiteral("a%1%2qy").arg(level).arg(method), archive} + namesOf(samples),
      dir.filePath("in"));
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

  QList<ArchiveMember> listed;
  ASSERT_EQ(ListArchive(archive, &listed), kLhaOk);
  ASSERT_EQ(listed.size(), qsizetype(samples.size()));
  // "z" maps to stored; "o5" becomes "-lh5-" from its second character.
  const QString packedMethod = std::string_view(method) == "z"
                                   ? QStringLiteral("-lh0-")
                                   : QStringLiteral("-lh%1-").arg(QChar(method[1]));
  for (qsizetype i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].name, samples[size_t(i)].name);
    EXPECT_EQ(listed[i].headerLevel, level);
    EXPECT_EQ(listed[i].size, samples[size_t(i)].data.size());
  }
  // Only the last, largest member's method is compared.
  EXPECT_EQ(listed[4].method, packedMethod);

  ASSERT_EQ(ExtractArchive(archive, dir.filePath("out")), kLhaOk);
  // Names are compared as UTF-8, the form our extractor writes.
  EXPECT_EQ(folderDifference(folderContent(dir.filePath("out")), expectedFolder(samples, false)), "");
}

INSTANTIATE_TEST_SUITE_P(LevelsAndMethods, LhaFromJlha,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values("z", "o5", "o6", "o7")),
                         [](const auto& info) {
                           // Gives test names such as "level2_o6".
                           return "level" + std::to_string(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param);
                         });

}  // namespace
