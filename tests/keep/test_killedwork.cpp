// Plan deletions, backups and restores killed half way through lumeractl: the next start (or the
// next use of the backup folder) leaves every plan whole, old or new, and no debris. And two
// restores as new plans run at once: each plan gets a serial of its own.
//
// The kill falls exactly where it hurts: strace stops the program with SIGKILL when it touches
// a chosen table file (its deletion, or the rename that puts its new copy in place).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/CommonFunc.h"
#include "tests/keep/keep_testing.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using test::planPath;

namespace {

struct Ctl {
  int rc = -1;
  bool killed = false;
  QString out, err;
};

// lumeractl with args; with killAt, killed the moment it deletes or renames onto that file.
Ctl ctl(const QStringList& args, const QString& killAt = {}) {
  QProcess p;
  const QString tool = test::suiteBinDir() + "/lumeractl";
  if (killAt.isEmpty())
    p.start(tool, args);
  else
    p.start("strace", QStringList{"-qq", "-f", "-o", "/dev/null", "-P", killAt, "-e", "trace=unlink,unlinkat,rename,renameat,renameat2",
                                  "-e", "inject=unlink,unlinkat,rename,renameat,renameat2:signal=KILL", tool} +
                          args);
  Ctl c;
  if (!p.waitForFinished(60000)) return c;
  c.killed = p.exitStatus() == QProcess::CrashExit || p.exitCode() == 128 + 9;
  c.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  c.out = QString::fromUtf8(p.readAllStandardOutput());
  c.err = QString::fromUtf8(p.readAllStandardError());
  return c;
}

QStringList debris(const QString& dir) {
  return QDir(dir).entryList({".intent-*", ".tmp-*"}, QDir::Files | QDir::Hidden);
}

// The staff text of the plan's first cell: with the path name it tells which version each
// table of the plan is.
QString cellText(const QString& dir, const QString& id) {
  const db::Location loc = test::LocationOf(dir);
  if (!loc.exists(MakeTableNameC(id))) return "-";
  db::Connection c(loc);
  return c.query(QStringLiteral("SELECT \"画面名称\" FROM \"%1\" WHERE \"日番号\" = 1").arg(db::BaseName(MakeTableNameC(id))))
      .value(0, 0)
      .toString();
}

void setVersion(const QString& dir, const QString& id, const QString& v) {
  test::setPlanPath(dir, id, v);
  db::Connection c{test::LocationOf(dir)};
  c.exec(QStringLiteral("UPDATE \"%1\" SET \"画面名称\" = ? WHERE \"日番号\" = 1").arg(db::BaseName(MakeTableNameC(id))), {v});
}

struct KilledWork : ::testing::Test {
  test::TempInstall inst;
  QTemporaryDir bkup;
  QString kango;
  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    if (QStandardPaths::findExecutable("strace").isEmpty()) GTEST_SKIP() << "strace is not installed";
    kango = inst.kangoDir();
    test::addPatients(inst, {{"0000101", "山田 花子", "中村", "小林"}, {"0000102", "小山 次郎", "伊藤", "加藤"}});
    for (const char* p : {"0000101", "0000102"})
      test::storePlan(p, {{QStringLiteral("説明"), QStringLiteral("旧")}},
                      {{QStringLiteral("項目１"), QStringLiteral("食事")}, {QStringLiteral("画面名称1"), QStringLiteral("旧")}});
  }
};

}  // namespace

TEST_F(KilledWork, AKilledPlanDeleteIsFinishedAtTheNextStart) {
  // Killed after the header went, before the day table.
  Ctl c = ctl({"delete", "plans", "0000101_1", "0000102_1"}, kango + "/D_0000101_1_D.db");
  ASSERT_TRUE(c.killed) << c.rc << c.err.toStdString();
  // The next start (check sweeps as every program's start does) finishes the deletion.
  c = ctl({"check"});
  EXPECT_EQ(c.rc, 0) << c.out.toStdString();
  EXPECT_FALSE(c.out.contains("テーブルが足りません")) << c.out.toStdString();
  EXPECT_EQ(test::planTables(kango, "0000101_1"), 0);
  EXPECT_EQ(test::planTables(kango, "0000102_1"), 4);  // never reached: whole
  EXPECT_EQ(debris(kango), QStringList());
}

TEST_F(KilledWork, AKilledBackupIsFinishedBeforeTheFolderIsReadOrWrittenAgain) {
  ASSERT_EQ(ctl({"backup", "plans", bkup.path()}).rc, 0);
  setVersion(kango, "0000101_1", "新");
  setVersion(kango, "0000102_1", "新");
  // The new copies go in place from the cell table to the header: killed after the cells.
  Ctl c = ctl({"backup", "plans", bkup.path()}, bkup.filePath("D_0000101_1_R.db"));
  ASSERT_TRUE(c.killed) << c.rc << c.err.toStdString();
  // A restore from the folder takes each plan whole: the backup's renames are finished first,
  // before the list of the folder's plans is made.
  setVersion(kango, "0000101_1", "後");
  c = ctl({"restore", "plans", bkup.path(), "0000101_1"});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_TRUE(c.out.contains("処理しない: 0000101_1  現在: 後  バックアップ: 新")) << c.out.toStdString();
  c = ctl({"restore", "plans", "--overwrite", bkup.path(), "0000101_1"});
  ASSERT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_EQ(planPath(kango, "0000101_1"), cellText(kango, "0000101_1"));
  EXPECT_EQ(planPath(bkup.path(), "0000101_1"), "新");
  EXPECT_EQ(cellText(bkup.path(), "0000101_1"), "新");
  EXPECT_EQ(debris(bkup.path()), QStringList());
}

TEST_F(KilledWork, AKilledBackupsDebrisGoesWithTheNextBackupIntoTheFolder) {
  ASSERT_EQ(ctl({"backup", "plans", bkup.path()}).rc, 0);
  setVersion(kango, "0000101_1", "新");
  Ctl c = ctl({"backup", "plans", bkup.path()}, bkup.filePath("D_0000101_1_D.db"));
  ASSERT_TRUE(c.killed) << c.rc << c.err.toStdString();
  ASSERT_EQ(ctl({"backup", "plans", bkup.path(), "0000102_1"}).rc, 0);
  EXPECT_EQ(planPath(bkup.path(), "0000101_1"), "新");
  EXPECT_EQ(cellText(bkup.path(), "0000101_1"), "新");
  EXPECT_EQ(debris(bkup.path()), QStringList());
}

TEST(NewPlansThroughLumeractl, TwoRestoresAsNewAtOnceNeverGiveTwoPlansOneSerial) {
  test::TempInstall inst;
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  QTemporaryDir bkup;
  test::addPatients(inst, {{"0000101", "山田 花子", "中村", "小林"}});
  test::storePlan("0000101", {{QStringLiteral("説明"), QStringLiteral("パスA")}});
  ASSERT_EQ(ctl({"backup", "plans", bkup.path()}).rc, 0);
  test::setPlanPath(inst.kangoDir(), "0000101_1", "変更後");
  const QString tool = test::suiteBinDir() + "/lumeractl";
  const QStringList args = {"restore", "plans", "--as-new", bkup.path(), "0000101_1"};
  const int rounds = 8;
  for (int r = 0; r < rounds; ++r) {
    QProcess a, b;
    a.start(tool, args);
    b.start(tool, args);
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
  }
  // Each run added a plan of its own: none replaced another's.
  QStringList headers;
  for (const QString& t : inst.kango().tablesWithPrefix("D_0000101_"))
    if (IsHeaderTable(t)) headers << t;
  EXPECT_EQ(headers.size(), 1 + 2 * rounds);
  EXPECT_EQ(planPath(inst.kangoDir(), "0000101_1"), "変更後");
  EXPECT_EQ(planPath(inst.kangoDir(), QString("0000101_%1").arg(1 + 2 * rounds)), "パスA");
}
