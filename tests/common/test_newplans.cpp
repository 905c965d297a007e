// New plans of one patient made by several programs at once: each gets a serial of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/LM_KKBKUP.h"
#include "tests/support/testenv.h"

using namespace lumera;

namespace {

struct NewPlans : ::testing::Test {
  test::TempInstall inst;
  db::Location kango = inst.kango();
  QTemporaryDir folder;

  void SetUp() override { ASSERT_TRUE(inst.ok()) << inst.error().toStdString(); }

  // A plan of patient 0000012 with a path name, saved by the plan storage module and copied
  // into the backup folder.
  void backedUpPlan(const QString& path) {
    TLMKK kk;
    ASSERT_EQ(kk.NewWKKK("0000012"), 0) << kk.ErrMsg.toStdString();
    kk.Connection().exec("UPDATE \"WK_HEAD_看護計画\" SET \"説明\" = ?", {path});
    kk.Connection().exec("UPDATE \"WK_看護計画\" SET \"項目１\" = '食事', \"画面名称1\" = '常食'");
    ASSERT_EQ(kk.SetWKKKtoOrg(), 0) << kk.ErrMsg.toStdString();
    QString err;
    ASSERT_EQ(KKBackupPlans({kk.TableID()}, folder.path(), err), 0) << err.toStdString();
  }
  QStringList headersOf(const QString& kanjaCD) {
    QStringList h;
    for (const QString& t : kango.tablesWithPrefix("D_" + kanjaCD + "_"))
      if (IsHeaderTable(t)) h << TableIDFromName(t);
    h.sort();
    return h;
  }
  QString pathOf(const QString& id) {
    db::Connection c(kango);
    return c.query(QStringLiteral("SELECT \"説明\" FROM \"%1\"").arg(db::BaseName(MakeTableNameH(id)))).value(0, 0).toString();
  }
};

// Waits for the go file, then restores the plan as new Count times.
LUMERA_CHILD_MODE("restore-as-new-loop", [](const QStringList& args) {
  const QString folder = args.value(0), id = args.value(1), go = args.value(2);
  const int count = args.value(3).toInt();
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  while (!QFileInfo::exists(go)) QThread::msleep(1);
  for (int i = 0; i < count; ++i) {
    QString err;
    if (KKRestorePlansAsNew({id}, folder, err) != 0) {
      std::fprintf(stderr, "%s\n", err.toUtf8().constData());
      return 4;
    }
  }
  return 0;
});

}  // namespace

TEST_F(NewPlans, TwoRestoresAsNewAtOnceNeverShareASerial) {
  backedUpPlan("元の計画");
  const QString go = folder.filePath("go");
  const int each = 15;
  auto a = test::startChild("restore-as-new-loop", {folder.path(), "0000012_1", go, QString::number(each)});
  auto b = test::startChild("restore-as-new-loop", {folder.path(), "0000012_1", go, QString::number(each)});
  ASSERT_TRUE(a->waitForReadyRead(10000));
  ASSERT_TRUE(b->waitForReadyRead(10000));
  QFile(go).open(QIODevice::WriteOnly);
  ASSERT_TRUE(a->waitForFinished(120000));
  ASSERT_TRUE(b->waitForFinished(120000));
  EXPECT_EQ(a->exitCode(), 0) << a->readAllStandardError().toStdString();
  EXPECT_EQ(b->exitCode(), 0) << b->readAllStandardError().toStdString();
  // Every restore made a plan of its own: none replaced another's.
  const QStringList ids = headersOf("0000012");
  EXPECT_EQ(ids.size(), 1 + 2 * each) << ids.join(' ').toStdString();
  EXPECT_TRUE(FindIncompletePlans(kango).isEmpty());
  for (int n = 1; n <= 1 + 2 * each; ++n) EXPECT_TRUE(ids.contains(MakeTableID("0000012", QString::number(n)))) << n;
}

TEST_F(NewPlans, ThreadsRestoringAsNewAtOnceNeverShareASerial) {
  backedUpPlan("元の計画");
  const int each = 10;
  std::atomic<int> failures{0};
  auto work = [&] {
    for (int i = 0; i < each; ++i) {
      QString err;
      if (KKRestorePlansAsNew({"0000012_1"}, folder.path(), err) != 0) ++failures;
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(headersOf("0000012").size(), 1 + 2 * each);
}

TEST_F(NewPlans, ANewPlanWhoseSerialAnotherProgramTookMeanwhileIsSavedUnderTheNext) {
  backedUpPlan("元の計画");
  // The editor opens a new plan for the patient: it will be the second.
  TLMKK kk;
  ASSERT_EQ(kk.NewWKKK("0000012"), 0);
  ASSERT_EQ(kk.TableID(), "0000012_2");
  kk.Connection().exec("UPDATE \"WK_HEAD_看護計画\" SET \"説明\" = '編集中の新しい計画'");
  // Meanwhile the plan data control program restores a plan of the same patient as new.
  QString err;
  ASSERT_EQ(KKRestorePlansAsNew({"0000012_1"}, folder.path(), err), 0) << err.toStdString();
  ASSERT_EQ(pathOf("0000012_2"), "元の計画");
  // The editor's save must not replace the restored plan.
  ASSERT_EQ(kk.SetWKKKtoOrg(), 0) << kk.ErrMsg.toStdString();
  EXPECT_EQ(kk.TableID(), "0000012_3");
  EXPECT_EQ(pathOf("0000012_2"), "元の計画");
  EXPECT_EQ(pathOf("0000012_3"), "編集中の新しい計画");
  // From now on it is that plan: a second save stays on it.
  kk.Connection().exec("UPDATE \"WK_HEAD_看護計画\" SET \"説明\" = '二度目の保存'");
  ASSERT_EQ(kk.SetWKKKtoOrg(), 0) << kk.ErrMsg.toStdString();
  EXPECT_EQ(headersOf("0000012"), (QStringList{"0000012_1", "0000012_2", "0000012_3"}));
  EXPECT_EQ(pathOf("0000012_3"), "二度目の保存");
}

TEST_F(NewPlans, ARestoreWaitsForAnotherProgramsNewPlanOfTheSamePatientAndSaysSoWhenItTakesTooLong) {
  backedUpPlan("元の計画");
  TNewPlanSerials other(kango);
  ASSERT_TRUE(other.Hold("0000012"));
  TNewPlanSerials mine(kango);
  EXPECT_FALSE(mine.Hold("0000012", 100));
  EXPECT_TRUE(mine.ErrMsg.contains("患者 0000012 の新しい看護計画を他のプログラムが作成中です")) << mine.ErrMsg.toStdString();
  // Another patient's step is free.
  EXPECT_TRUE(mine.Hold("0000013", 0));
  // A restore as new of the patient waits for the step and goes on once it is let go.
  std::thread release([&] {
    QThread::msleep(300);
    other.Release();
  });
  QString err;
  EXPECT_EQ(KKRestorePlansAsNew({"0000012_1"}, folder.path(), err), 0) << err.toStdString();
  release.join();
  EXPECT_EQ(headersOf("0000012"), (QStringList{"0000012_1", "0000012_2"}));
}
