// lumeractl backup, restore and delete: the round trip of plans with conflicts skipped, added
// under new ids or overwritten, refusals with a non-zero exit, and masters with one copy missing.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "common/SelectBackUpDate.h"
#include "common/comDir.h"
#include "tests/keep/keep_testing.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using test::planPath;

namespace {

using test::Ctl;
using test::ctl;

// Two patients with one plan each, read back below as 0000101_1 (パスA) and 0000102_1 (パスB).
struct KeepCtl : ::testing::Test {
  test::TempInstall inst;
  QTemporaryDir bkup;
  QString kango;
  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    kango = inst.kangoDir();
    test::addPatients(inst, {{"0000101", "山田 花子", "中村", "小林"}, {"0000102", "小山 次郎", "伊藤", "加藤"}});
    test::storePlan("0000101", {{QStringLiteral("説明"), QStringLiteral("パスA")}});
    test::storePlan("0000102", {{QStringLiteral("説明"), QStringLiteral("パスB")}});
  }
};

TEST_F(KeepCtl, PlansRoundTripWithConflicts) {
  Ctl c = ctl({"backup", "plans", bkup.path()});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  // A whole plan is four tables, and each plan is backed up as all four.
  EXPECT_EQ(test::planTables(bkup.path(), "0000101_1"), 4);
  EXPECT_EQ(test::planTables(bkup.path(), "0000102_1"), 4);

  // Changing the live path name makes 0000101_1 differ from its copy, so a restore meets a
  // conflict.
  test::setPlanPath(kango, "0000101_1", "変更後");
  c = ctl({"delete", "plans", "0000102_1"});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_EQ(test::planTables(kango, "0000102_1"), 0);

  // Without a flag the conflict is skipped and named; the free plan comes back.
  c = ctl({"restore", "plans", bkup.path()});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_TRUE(c.out.contains("処理しない: 0000101_1  現在: 変更後  バックアップ: パスA")) << c.out.toStdString();
  EXPECT_EQ(planPath(kango, "0000101_1"), "変更後");
  EXPECT_EQ(planPath(kango, "0000102_1"), "パスB");

  // --as-new with an id puts the copy under the patient's next serial, 2, and leaves plan 1 as it
  // was.
  c = ctl({"restore", "plans", bkup.path(), "--as-new", "0000101_1"});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_EQ(planPath(kango, "0000101_1"), "変更後");
  EXPECT_EQ(planPath(kango, "0000101_2"), "パスA");

  // With no id given, --overwrite takes every plan of the folder and replaces the live plan 1 with
  // its copy.
  c = ctl({"restore", "plans", "--overwrite", bkup.path()});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_EQ(planPath(kango, "0000101_1"), "パスA");
}

// Exit code 1 is for work that is refused and 2 for a command line that cannot be used; 20261301
// has no month 13, while 20261201 is a valid day for which no archive exists.
TEST_F(KeepCtl, RefusalsExitNonZeroWithAMessage) {
  struct Case {
    QStringList args;
    int rc;
    QString says;
  } cases[] = {
      {{"backup", "plans", bkup.path() + "/ない"}, 1, "存在しないフォルダが指定されています"},
      {{"backup", "plans", bkup.path(), "0000999_1"}, 1, "0000999_1"},
      {{"delete", "plans", "0000999_1"}, 1, "0000999_1"},
      {{"delete", "plans"}, 2, ""},
      {{"restore", "plans", "--overwrite", "--as-new", bkup.path()}, 2, "同時に指定できません"},
      {{"restore", "plans", "--date", "20261301"}, 2, "YYYYMMDD"},
      {{"restore", "plans", "--date", "20261201"}, 1, "ファイルがありません。："},
      {{"backup", "masters", bkup.path(), "--only", "kanja,xyz"}, 2, "xyz"},
  };
  for (const Case& k : cases) {
    const Ctl c = ctl(k.args);
    EXPECT_EQ(c.rc, k.rc) << k.args.join(' ').toStdString() << "\n" << c.err.toStdString();
    EXPECT_TRUE(c.err.contains(k.says)) << k.args.join(' ').toStdString() << "\n" << c.err.toStdString();
  }
  // None of the cases may have touched the live plan, so it still has all four tables.
  EXPECT_EQ(test::planTables(kango, "0000101_1"), 4);
}

// The second plan of patient 0000101 takes serial 2, so the folder holds three plans and the one
// that fails is the first of them.
TEST_F(KeepCtl, ABackupGoesPastAPlanItCannotCopyAndNamesIt) {
  test::storePlan("0000101", {{QStringLiteral("説明"), QStringLiteral("パスA2")}});
  // Another tool wrote a row name longer than its field (its rule counts characters only).
  sqlite3* h = nullptr;
  // The row is written through sqlite3 directly, bypassing the program's own writing, with a value
  // of 20 characters.
  ASSERT_EQ(sqlite3_open(QFile::encodeName(kango + "/D_0000101_1_R.db").constData(), &h), SQLITE_OK);
  const QByteArray sql = QStringLiteral("UPDATE \"D_0000101_1_R\" SET \"項目１\" = '%1'").arg(QString(20, QChar(0x3042))).toUtf8();
  const int rc = sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr);
  sqlite3_close(h);
  ASSERT_EQ(rc, SQLITE_OK);

  const Ctl c = ctl({"backup", "plans", bkup.path()});
  // The backup exits 1, names the plan and the count (1 of 3), leaves none of that plan's tables
  // in the folder, and still backs up the plans after it.
  EXPECT_EQ(c.rc, 1);
  EXPECT_TRUE(c.err.contains("バックアップ 異常終了\nパスID 0000101_1 でエラー発生")) << c.err.toStdString();
  EXPECT_TRUE(c.err.contains("次の 1件は処理できませんでした（3件中）：\n0000101_1")) << c.err.toStdString();
  EXPECT_EQ(test::planTables(bkup.path(), "0000101_1"), 0);
  EXPECT_EQ(planPath(bkup.path(), "0000101_2"), "パスA2");  // the plans after it are backed up
  EXPECT_EQ(planPath(bkup.path(), "0000102_1"), "パスB");
}

// A link inside bkup that leads to the plan folder must be refused like the folder itself, and the
// data folder must stay without plan tables.
TEST_F(KeepCtl, APlanBackupIntoTheSuitesOwnFoldersIsRefused) {
  const QString link = bkup.filePath("計画へのリンク");
  ASSERT_TRUE(QFile::link(kango, link));
  for (const QString& folder : {kango, link, inst.dataDir()}) {
    const Ctl c = ctl({"backup", "plans", folder});
    EXPECT_EQ(c.rc, 1) << folder.toStdString();
    EXPECT_TRUE(c.err.contains("バックアップ先に本システムの")) << c.err.toStdString();
  }
  EXPECT_EQ(test::planTables(inst.dataDir(), "0000101_1"), 0);
  // The module itself refuses too, whoever calls it.
  QString err;
  EXPECT_EQ(KKBackupPlans({"0000101_1"}, kango, err), -1);
  EXPECT_TRUE(err.contains("看護計画データフォルダ")) << err.toStdString();
}

TEST_F(KeepCtl, APlanIdTheSuiteCannotHaveWrittenIsNotRestored) {
  ASSERT_EQ(ctl({"backup", "plans", bkup.path()}).rc, 0);
  // The first plan again under a serial that is no number.
  const db::Location b = test::LocationOf(bkup.path());
  // Each of the four tables of plan 1 is also put in the folder under the serial "abc".
  for (const QString k : {"H", "D", "R", "C"})
    b.replace("D_0000101_abc_" + k, b, "D_0000101_1_" + k);
  test::setPlanPath(kango, "0000101_1", "変更後");
  Ctl c = ctl({"restore", "plans", "--overwrite", bkup.path()});
  // The bad id stops the whole restore: even the valid copy of plan 1 is not written, as its path
  // name shows.
  EXPECT_EQ(c.rc, 1);
  EXPECT_TRUE(c.err.contains("パスID 0000101_abc は回復できません")) << c.err.toStdString();
  EXPECT_EQ(planPath(kango, "0000101_1"), "変更後");  // nothing restored
  EXPECT_EQ(planPath(kango, "0000101_abc"), "-");
  // New serials of that patient are still handed out.
  c = ctl({"restore", "plans", "--as-new", bkup.path(), "0000101_1"});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_EQ(planPath(kango, "0000101_2"), "パスA");
}

TEST_F(KeepCtl, PlansFromTheAutomaticArchiveOfADay) {
  QString backupDir;
  ASSERT_EQ(TLCDir().GetBackupDir(backupDir), 0);
  // The day's automatic archive, named by AutoBackupFileName for that day and "K", is packed from
  // all D_ files of the plan folder.
  ASSERT_EQ(PackArchive(nullptr, backupDir + "/" + AutoBackupFileName(QDate(2026, 12, 3), "K"), {kango + "/D_*.*"}), 0);
  ASSERT_EQ(ctl({"delete", "plans", "0000101_1", "0000102_1"}).rc, 0);
  // Only the plan whose id is given comes back from the archive; the other stays deleted.
  const Ctl c = ctl({"restore", "plans", "--date", "20261203", "0000102_1"});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_EQ(planPath(kango, "0000101_1"), "-");
  EXPECT_EQ(planPath(kango, "0000102_1"), "パスB");
}

TEST_F(KeepCtl, MastersWithOneCopyMissing) {
  // --only limits the backup to the listed masters, which is why M_基本情報.db must be absent.
  Ctl c = ctl({"backup", "masters", bkup.path(), "--only", "hizuke,kanja"});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_TRUE(QFile::exists(bkup.path() + "/M_患者情報.db"));
  EXPECT_FALSE(QFile::exists(bkup.path() + "/M_基本情報.db"));
  QFile::remove(bkup.path() + "/M_患者情報.db");
  // The patient copy is gone, so the restore exits 1 while the day master still ends normally.
  c = ctl({"restore", "masters", bkup.path()});
  EXPECT_EQ(c.rc, 1);
  EXPECT_TRUE(c.err.contains("回復エラー 患者マスタ：")) << c.err.toStdString();
  EXPECT_TRUE(c.out.contains("○正常終了：\n    ・日付説明マスタ\n")) << c.out.toStdString();
}

// The live patient master is compared byte for byte before and after the refused backups.
TEST_F(KeepCtl, MastersAreNotBackedUpIntoTheSuitesOwnFolders) {
  const QString master = inst.dataDir() + "/M_患者情報.db";
  QFile f(master);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  for (const QString& folder : {inst.dataDir(), kango}) {
    Ctl c = ctl({"backup", "masters", folder});
    EXPECT_EQ(c.rc, 1) << c.out.toStdString();
    EXPECT_TRUE(c.err.contains("は指定できません")) << c.err.toStdString();
    EXPECT_FALSE(c.out.contains("正常終了")) << c.out.toStdString();
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_FALSE(QFile::exists(kango + "/M_患者情報.db"));
}

TEST_F(KeepCtl, APatientMasterOfAnotherStructureIsNotRestored) {
  Ctl c = ctl({"backup", "masters", bkup.path(), "--only", "kanja"});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  // The copy loses all but two fields.
  QFile::remove(bkup.path() + "/M_患者情報.db");
  // The replacement copy has two fields; the restore must refuse it for its field count.
  test::LocationOf(bkup.path())
      .create(db::TableDef{"M_患者情報", {{"患者番号", db::Kind::Text, 10, true}, {"氏名", db::Kind::Text, 50, false}}, {}});
  c = ctl({"restore", "masters", bkup.path(), "--only", "kanja"});
  EXPECT_EQ(c.rc, 1) << c.out.toStdString();
  EXPECT_TRUE(c.err.contains("M_患者情報")) << c.err.toStdString();
  EXPECT_TRUE(c.err.contains("項目数が違います")) << c.err.toStdString();
  db::Connection m{inst.data()};
  // The live master keeps the two patients of SetUp and its seven fields.
  EXPECT_EQ(m.query("SELECT count(*) FROM \"M_患者情報\"").value(0, 0).toInt(), 2);
  EXPECT_EQ(inst.data().structure("M_患者情報").fields.size(), 7);
}

}  // namespace
