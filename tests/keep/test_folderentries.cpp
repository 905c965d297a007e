// Entries of a backup folder that carry a table's name but are no regular file (a link to a file
// elsewhere, a FIFO, a folder) are never read as that table: a restore through lumeractl refuses
// them, names the entry and changes nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "common/CommonFunc.h"
#include "tests/keep/keep_testing.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using test::planPath;

namespace {

using test::Ctl;

// A FIFO opened for reading would wait for a writer for ever: the time limit shows it.
Ctl ctl(const QStringList& args) { return test::ctl(args, 30000); }

// Puts an entry of the given kind in place of path; a link leads to target.
void makeEntry(const QString& kind, const QString& path, const QString& target) {
  QFile::remove(path);
  if (kind == "link") {
    ASSERT_TRUE(QFile::link(target, path));
  } else if (kind == "fifo") {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
  } else if (kind == "folder") {
    ASSERT_TRUE(QDir().mkdir(path));
  }
}

QStringList patientNames(const QString& dataDir) {
  db::Connection c{test::LocationOf(dataDir)};
  const db::Rows r = c.query("SELECT \"氏名\" FROM \"M_患者情報\" ORDER BY \"患者番号\"");
  QStringList out;
  for (int i = 0; i < r.size(); ++i) out << r.value(i, 0).toString();
  return out;
}

struct FolderEntries : ::testing::Test {
  test::TempInstall inst;
  QTemporaryDir bkup, elsewhere;
  QString kango;
  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    kango = inst.kangoDir();
    test::storeOnePlan(inst);
  }
};

}  // namespace

TEST_F(FolderEntries, APlanRestoreRefusesATableThatIsNoRegularFile) {
  ASSERT_EQ(ctl({"backup", "plans", bkup.path()}).rc, 0);
  // Somewhere outside the backup folder: a rows table of another content.
  ASSERT_TRUE(QFile::copy(bkup.filePath("D_0000101_1_R.db"), elsewhere.filePath("D_0000101_1_R.db")));
  {
    db::Connection c{test::LocationOf(elsewhere.path())};
    c.exec("UPDATE \"D_0000101_1_R\" SET \"項目１\" = '外のファイル'");
  }
  test::setPlanPath(kango, "0000101_1", "現在");
  for (const QString kind : {"link", "fifo", "folder"}) {
    SCOPED_TRACE(kind.toStdString());
    const QString entry = bkup.filePath("D_0000101_1_R.db");
    makeEntry(kind, entry, elsewhere.filePath("D_0000101_1_R.db"));
    const Ctl c = ctl({"restore", "plans", "--overwrite", bkup.path(), "0000101_1"});
    EXPECT_EQ(c.rc, 1) << c.out.toStdString();
    EXPECT_TRUE(c.err.contains("D_0000101_1_R は通常のファイルではないため使えません")) << c.err.toStdString();
    EXPECT_TRUE(c.err.contains(entry)) << c.err.toStdString();
    // The live plan is as it was, every table of it.
    EXPECT_EQ(planPath(kango, "0000101_1"), "現在");
    db::Connection live{test::LocationOf(kango)};
    EXPECT_EQ(live.query("SELECT \"項目１\" FROM \"D_0000101_1_R\"").value(0, 0).toString(), "食事");
    QFile::remove(entry);
    QDir().rmdir(entry);
  }
}

TEST_F(FolderEntries, AMasterRestoreRefusesATableThatIsNoRegularFile) {
  ASSERT_EQ(ctl({"backup", "masters", bkup.path(), "--only", "kanja"}).rc, 0);
  ASSERT_TRUE(QFile::copy(bkup.filePath("M_患者情報.db"), elsewhere.filePath("M_患者情報.db")));
  {
    db::Connection c{test::LocationOf(elsewhere.path())};
    c.exec("UPDATE \"M_患者情報\" SET \"氏名\" = '外のファイル'");
  }
  const QStringList before = patientNames(inst.dataDir());
  for (const QString kind : {"link", "fifo", "folder"}) {
    SCOPED_TRACE(kind.toStdString());
    const QString entry = bkup.filePath("M_患者情報.db");
    makeEntry(kind, entry, elsewhere.filePath("M_患者情報.db"));
    const Ctl c = ctl({"restore", "masters", bkup.path(), "--only", "kanja"});
    EXPECT_EQ(c.rc, 1) << c.out.toStdString();
    EXPECT_TRUE(c.err.contains("M_患者情報 は通常のファイルではないため使えません")) << c.err.toStdString();
    EXPECT_EQ(patientNames(inst.dataDir()), before);
    QFile::remove(entry);
    QDir().rmdir(entry);
  }
}
