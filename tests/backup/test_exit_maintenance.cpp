// The housekeeping when the user leaves the suite, through the sequence itself, lumeractl
// autobackup and the launcher's end picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "common/CommonFunc.h"
#include "common/LMKangoRizirer.h"
#include "common/SelectBackUpDate.h"
#include "lumera/ExitMaintenance.h"
#include "lumera/FormStay.h"
#include "lumera/MenuWidgets.h"
#include "lumera/menu.h"
#include "platform/lha/lha.h"
#include "platform/ui/dialogs.h"
#include "tests/backup/backup_testing.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using lumera::test::filesIn;
using lumera::test::filesWithPrefix;
using lumera::test::rowCount;

namespace {

// Another program with a table open: a transaction that has read it.
LUMERA_CHILD_MODE("hold-table", [](const QStringList& a) {
  // Stands in for another program: it opens a transaction, reads the table named in a[1] and keeps
  // the transaction open for 30 s or until it is killed.
  db::Connection c{test::LocationOf(a[0])};
  db::Transaction tx(c);
  c.query("SELECT count(*) FROM \"" + a[1] + "\"");
  // "ready" comes only after the read, so the parent knows the table is held before it starts the
  // sequence.
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  QThread::sleep(30);
  return 0;
});

// Keeps every call in order, one list per kind of box, so tests can compare the exact texts and
// progress steps.
class RecordingView : public TExitMaintenanceView {
 public:
  void Progress(int p) override { progress << p; }
  void ErrorBox(const QString& t) override { errors << t; }
  void PlainBox(const QString& t) override { plains << t; }
  void InfoBox(const QString& t) override { infos << t; }
  QList<int> progress;
  QStringList errors, plains, infos;
};

// Member names sorted for direct comparison. An unreadable archive gives "<unreadable>", so any
// comparison with real names fails.
QStringList members(const QString& archive) {
  QList<lha::ArchiveMember> m;
  if (lha::ListArchive(archive, &m) != 0) return {"<unreadable>"};
  QStringList names;
  for (const auto& x : m) names << x.name;
  names.sort();
  return names;
}

QDateTime modified(const QString& path) { return QFileInfo(path).lastModified(); }

// All runs use this fixed day, so archive names are known in advance: LM20040213M.lzh and
// LM20040213K.lzh.
const QDate kDay(2004, 2, 13);

// The tables the sequence must pack and empty, written out here so that a table dropped from
// the product's lists fails a test instead of leaving it unchecked.
const QStringList kPacked{"M_患者情報.db", "D_項目情報.db", "D_項目詳細.db", "M_基本情報.db", "S_日付説明.db"};
// The work tables of the master folder, each given a row in SetUp and expected empty after a run.
const QStringList kLumeraWork{"WI_項目詳細.DB", "WI_項目情報.db", "WK_基本情報.DB", "WK_項目詳細.DB", "WK_項目情報.DB",
                              "WK_日付説明.DB", "wkM_患者情報2.DB", "wkM_患者情報.DB", "wkMI_患者情報.db"};
// The work and print tables of the plan folder, handled the same way.
const QStringList kKangoWork{"Template_DD.DB",        "Template_DH.DB",          "Template_DR.DB",
                             "Template_DRD.DB",       "WK_HEAD_看護計画.DB",     "WK_INFO_看護計画.DB",
                             "WK_看護計画.db",        "WK_看護計画一覧.db",      "WP_HEAD_看護計画.DB",
                             "WP_INFO_看護計画一覧.db", "WP_看護計画2.DB",       "WP_看護計画3.DB",
                             "WP_看護計画4.DB",       "WP_看護計画.DB",          "WP_看護計画_職員2.DB",
                             "WP_看護計画_職員3.DB",  "WP_看護計画_職員4.DB",    "WP_看護計画_職員.DB"};

}  // namespace

class ExitMaintenanceTest : public ::testing::Test {
 protected:
  // Every listed table gets one row, and the work folder gets a subfolder and an empty 展開済み.db.
  // Tests can then tell what the sequence emptied.
  void SetUp() override {
    ASSERT_TRUE(inst_.ok()) << test::str(inst_.error());
    // Every work and print table holds a row, the work folder a file and a folder.
    for (const QString& t : kLumeraWork) test::addRow(inst_.dataDir(), t);
    for (const QString& t : kKangoWork) test::addRow(inst_.kangoDir(), t);
    QDir().mkpath(workDir() + QStringLiteral("/sub"));
    QFile f(workDir() + QStringLiteral("/展開済み.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QString backupDir() const { return inst_.root() + QStringLiteral("/Lumera_Backup/圧縮"); }
  QString workDir() const { return inst_.root() + QStringLiteral("/Work"); }
  // Builds the archive path for a day and kind, e.g. 2004-02-13 with M gives LM20040213M.lzh in
  // the backup folder.
  QString archive(const QDate& d, const char* kind) const {
    return backupDir() + QStringLiteral("/LM") + d.toString("yyyyMMdd") + kind + QStringLiteral(".lzh");
  }
  // The total row count over both lists; zero means every work table was emptied.
  int workRows() const {
    int n = 0;
    for (const QString& t : kLumeraWork) n += rowCount(inst_.dataDir(), t);
    for (const QString& t : kKangoWork) n += rowCount(inst_.kangoDir(), t);
    return n;
  }
  test::TempInstall inst_{true};
  RecordingView view_;
};

TEST_F(ExitMaintenanceTest, ANormalEndEmptiesTheWorkTablesAndFolderAndArchivesEveryTable) {
  ASSERT_GE(workRows(), kLumeraWork.size() + kKangoWork.size());
  TExitMaintenance m(view_);
  EXPECT_TRUE(m.Run(kDay));
  EXPECT_EQ(view_.errors, QStringList());
  EXPECT_EQ(view_.plains, QStringList());
  // The progress steps reported by a clean run.
  EXPECT_EQ(view_.progress, (QList<int>{2, 4, 7}));

  for (const QString& t : kLumeraWork) EXPECT_EQ(rowCount(inst_.dataDir(), t), 0) << test::str(t);
  for (const QString& t : kKangoWork) EXPECT_EQ(rowCount(inst_.kangoDir(), t), 0) << test::str(t);
  EXPECT_EQ(filesIn(workDir()), QStringList());
  // Files are cleared from the work folder, but subfolders stay.
  EXPECT_TRUE(QFileInfo(workDir() + QStringLiteral("/sub")).isDir());

  const QStringList masters = filesWithPrefix(inst_.dataDir(), {"M_", "D_", "S_"});
  ASSERT_EQ(masters, (QStringList{"D_項目情報.db", "D_項目詳細.db", "M_基本情報.db", "M_患者情報.db", "S_日付説明.db"}));
  EXPECT_EQ(members(archive(kDay, "M")), masters);
  const QStringList plans = filesWithPrefix(inst_.kangoDir(), {"D_"});
  // The demo data holds eight plan tables, and the K archive must hold exactly those.
  ASSERT_EQ(plans.size(), 8);
  EXPECT_EQ(members(archive(kDay, "K")), plans);
  EXPECT_EQ(m.MasterArchive, archive(kDay, "M"));
  EXPECT_EQ(m.PlanArchive, archive(kDay, "K"));
}

// Plan 0001002_1's four tables are removed between two runs on the same day.
TEST_F(ExitMaintenanceTest, ASecondEndOnTheSameDayHoldsExactlyTheCurrentFiles) {
  TExitMaintenance m(view_);
  ASSERT_TRUE(m.Run(kDay));
  const QStringList both = members(archive(kDay, "K"));
  inst_.kango().remove(QStringList{MakeTableNameH("0001002_1"), MakeTableNameD("0001002_1"),
                                                    MakeTableNameR("0001002_1"), MakeTableNameC("0001002_1")});
  ASSERT_TRUE(m.Run(kDay));
  // On the server engine the first pair of archives for the day stands, and one info box names the
  // workstation that made it.
  if (test::ServerEngine()) {
    // A ward's archives are made once a day: the second end keeps the first pair and says so.
    EXPECT_EQ(members(archive(kDay, "K")), both);
    ASSERT_EQ(view_.infos.size(), 1);
    EXPECT_TRUE(view_.infos[0].startsWith(QStringLiteral("本日（2004/02/13）の自動バックアップは、端末 "))) << test::str(view_.infos[0]);
    view_.infos.clear();
  } else {
    // Otherwise the day's K archive is rewritten and holds only the remaining plan's four tables.
    EXPECT_EQ(members(archive(kDay, "K")), (QStringList{"D_0001001_1_C.db", "D_0001001_1_D.db", "D_0001001_1_H.db", "D_0001001_1_R.db"}));
  }
  // The next day writes new names and keeps the old archives.
  ASSERT_TRUE(m.Run(kDay.addDays(1)));
  EXPECT_EQ(members(archive(kDay.addDays(1), "K")), (QStringList{"D_0001001_1_C.db", "D_0001001_1_D.db", "D_0001001_1_H.db", "D_0001001_1_R.db"}));
  EXPECT_EQ(filesIn(backupDir()), (QStringList{"LM20040213K.lzh", "LM20040213M.lzh", "LM20040214K.lzh", "LM20040214M.lzh"}));
  EXPECT_EQ(view_.errors + view_.plains + view_.infos, QStringList());
}

TEST_F(ExitMaintenanceTest, AMasterHeldByAnotherProgramIsReportedTheOthersArePackedAndNoBackupIsMade) {
  // Every master's modification time is set back to 2001, so a packed table shows up as newer.
  const QDateTime past(QDate(2001, 1, 1), QTime(0, 0));
  for (const QString& f : kPacked) {
    QFile file(inst_.dataDir() + '/' + f);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
  }
  // The child holds M_患者情報 open in a transaction until it is killed after the run.
  auto holder = test::startChild("hold-table", {inst_.dataDir(), "M_患者情報"});
  ASSERT_EQ(test::readChildLine(*holder), "ready");

  TExitMaintenance m(view_);
  EXPECT_FALSE(m.Run(kDay));
  holder->kill();
  test::waitEnded(*holder);

  // Two errors are expected: the packing error naming the held table, then the fixed notice that
  // no backup is made.
  ASSERT_EQ(view_.errors.size(), 2) << test::str(view_.errors.join('\n'));
  EXPECT_TRUE(view_.errors[0].startsWith(QStringLiteral("DB圧縮エラー：")) &&
              view_.errors[0].contains(QStringLiteral("M_患者情報")))
      << test::str(view_.errors[0]);
  EXPECT_EQ(view_.errors[1], QStringLiteral("DB最適化処理でエラーが発生しました。\nバックアップ処理をせずに終了します。"));
  EXPECT_EQ(view_.plains, QStringList());
  // The held master keeps its old time, while each of the other four masters was packed.
  EXPECT_EQ(modified(inst_.dataDir() + QStringLiteral("/M_患者情報.db")), past);
  for (const QString& f : kPacked.mid(1))
    EXPECT_GT(modified(inst_.dataDir() + '/' + f), past) << test::str(f) << " was not packed";
  EXPECT_EQ(workRows(), 0);  // the work tables are emptied all the same
  EXPECT_FALSE(QFileInfo::exists(archive(kDay, "M")));
  EXPECT_FALSE(QFileInfo::exists(archive(kDay, "K")));
  // With the backup skipped, the work folder is not cleared: 展開済み.db stays.
  EXPECT_EQ(filesIn(workDir()), QStringList{"展開済み.db"});
}

// Each case arranges one fault in its own fresh installation. An expected error ending in …
// (U+2026) is matched by its start and the fixed closing line.
TEST_F(ExitMaintenanceTest, FailuresAreShownAndTheSequenceGoesOnOrStopsAsItShould) {
  struct Case {
    const char* what;
    std::function<void(const test::TempInstall&)> arrange;
    QStringList errors;  // exact texts, or a prefix ending in "…"
    QStringList plains;
    bool masterArchive, planArchive, workFolderEmptied, lastWorkTableEmptied;
  } cases[] = {
      {"a work table is missing",
       [](const test::TempInstall& i) { i.data().remove("WK_日付説明"); },
       {QStringLiteral("テーブル WK_日付説明 がありません…")}, {}, false, false, false, false},
      // The master folder's tables are emptied before the plan folder's: a failure in the plan
      // folder comes after the last master-folder table was emptied.
      {"a plan-folder work table is missing",
       [](const test::TempInstall& i) { i.kango().remove("Template_DD"); },
       {QStringLiteral("テーブル Template_DD がありません…")}, {}, false, false, false, true},
      {"no plan is stored",
       [](const test::TempInstall& i) {
         db::Location k = i.kango();
         k.remove(k.tablesWithPrefix("D_"));
       },
       {}, {QStringLiteral("看護計画DB圧縮エラー：1（圧縮するファイルが指定されていません）")}, true, false, true, true},
      {"the backup folder cannot be made",
       [](const test::TempInstall& i) {
         // A plain file put where the backup folder belongs makes it impossible to create the
         // folder.
         QDir(i.root() + QStringLiteral("/Lumera_Backup")).removeRecursively();
         QFile f(i.root() + QStringLiteral("/Lumera_Backup"));
         f.open(QIODevice::WriteOnly);
       },
       {QStringLiteral("バックアップディレクトリを作成できませんでした")}, {}, false, false, false, true},
  };
  for (const Case& c : cases) {
    test::TempInstall inst(true);
    ASSERT_TRUE(inst.ok());
    // Every case starts with a file in the work folder and a row in wkMI_患者情報. These show whether
    // the folder was cleared and whether emptying got as far as that table.
    QDir().mkpath(inst.root() + "/Work");
    QFile(inst.root() + "/Work/x.db").open(QIODevice::WriteOnly);
    test::addRow(inst.dataDir(), "wkMI_患者情報");
    c.arrange(inst);
    RecordingView view;
    TExitMaintenance m(view);
    EXPECT_FALSE(m.Run(kDay)) << c.what;
    ASSERT_EQ(view.errors.size(), c.errors.size()) << c.what << ": " << test::str(view.errors.join('\n'));
    for (int k = 0; k < c.errors.size(); ++k) {
      // A trailing … marks a prefix; the text must start with it and end with the line saying no
      // backup is made.
      if (c.errors[k].endsWith(QChar(0x2026)))
        EXPECT_TRUE(view.errors[k].startsWith(c.errors[k].chopped(1)) &&
                    view.errors[k].endsWith(QStringLiteral("\nバックアップ処理をせずに終了します。")))
            << c.what << ": " << test::str(view.errors[k]);
      else
        EXPECT_EQ(view.errors[k], c.errors[k]) << c.what;
    }
    EXPECT_EQ(view.plains, c.plains) << c.what;
    const QString bk = inst.root() + QStringLiteral("/Lumera_Backup/圧縮/LM20040213");
    EXPECT_EQ(QFileInfo::exists(bk + "M.lzh"), c.masterArchive) << c.what;
    EXPECT_EQ(QFileInfo::exists(bk + "K.lzh"), c.planArchive) << c.what;
    // The flags recorded for each case are checked here against what is on disk.
    EXPECT_EQ(filesIn(inst.root() + "/Work").isEmpty(), c.workFolderEmptied) << c.what;
    // A failure while emptying stops there: the tables after it keep their rows.
    EXPECT_EQ(rowCount(inst.dataDir(), "wkMI_患者情報") == 0, c.lastWorkTableEmptied) << c.what;
  }
}

// Two other archivers must read the archives: bsdtar lists the member names and lhasa tests each
// member's CRC.
TEST_F(ExitMaintenanceTest, PeerArchiversListTheAutomaticBackup) {
  TExitMaintenance m(view_);
  ASSERT_TRUE(m.Run(kDay));
  const QStringList masters = filesWithPrefix(inst_.dataDir(), {"M_", "D_", "S_"});
  QProcess bsdtar;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The C.UTF-8 locale with a CP932 header charset makes bsdtar print the Shift-JIS names as
  // UTF-8.
  env.insert("LC_ALL", "C.UTF-8");
  bsdtar.setProcessEnvironment(env);
  bsdtar.start("bsdtar", {"--options", "hdrcharset=CP932", "-tf", archive(kDay, "M")});
  ASSERT_TRUE(bsdtar.waitForFinished(30000));
  ASSERT_EQ(bsdtar.exitCode(), 0) << bsdtar.readAllStandardError().toStdString();
  QStringList listed = QString::fromUtf8(bsdtar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  listed.sort();
  EXPECT_EQ(listed, masters);
  // lhasa checks every member's CRC (it shows Shift-JIS names as "?", so only the count is read).
  QProcess lhasa;
  lhasa.start("lhasa", {"t", archive(kDay, "K")});
  ASSERT_TRUE(lhasa.waitForFinished(30000));
  EXPECT_EQ(lhasa.exitCode(), 0);
  // lhasa prints one "- Tested" per member, and the K archive has eight members.
  EXPECT_EQ(QString::fromUtf8(lhasa.readAllStandardOutput()).count(QStringLiteral("- Tested")), 8);
}

// lumeractl autobackup must print the two archive paths, M then K, one per line.
TEST_F(ExitMaintenanceTest, LumeractlAutobackupRunsTheSameSequence) {
  const test::DaySpan days;
  QProcess p;
  p.start(test::suiteBinDir() + QStringLiteral("/lumeractl"), {"autobackup"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  // Any day in the span is accepted, so a run that crosses midnight still passes.
  EXPECT_TRUE(days.any([&](const QDate& d) {
    const QString day = d.toString("yyyyMMdd");
    return out == backupDir() + "/LM" + day + "M.lzh\n" + backupDir() + "/LM" + day + "K.lzh\n";
  })) << out.toStdString();
  EXPECT_EQ(workRows(), 0);
  EXPECT_EQ(filesIn(workDir()), QStringList());

  // With a master held by another program it fails, and says why.
  auto holder = test::startChild("hold-table", {inst_.dataDir(), "M_患者情報"});
  ASSERT_EQ(test::readChildLine(*holder), "ready");
  QProcess q;
  q.start(test::suiteBinDir() + QStringLiteral("/lumeractl"), {"autobackup"});
  ASSERT_TRUE(q.waitForFinished(60000));
  holder->kill();
  test::waitEnded(*holder);
  // A ward on the server engine reports the day's archives as already made (作成済み) and exits with
  // 0.
  if (test::ServerEngine()) {
    // A ward's server packs its tables itself: a master in use on another workstation stops
    // nothing, and the day's archives are the ward's, made once.
    EXPECT_EQ(q.exitCode(), 0) << q.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(q.readAllStandardOutput()).contains(QStringLiteral("作成済み")));
    return;
  }
  // Otherwise the exit code is 1. Each message line on standard error starts with "エラー: ", and the
  // last one is the no-backup notice.
  EXPECT_EQ(q.exitCode(), 1);
  const QString err = QString::fromUtf8(q.readAllStandardError());
  EXPECT_TRUE(err.startsWith(QStringLiteral("エラー: DB圧縮エラー：")) &&
              err.endsWith(QStringLiteral("エラー: DB最適化処理でエラーが発生しました。\nバックアップ処理をせずに終了します。\n")))
      << test::str(err);
}

// Clicking the launcher's end picture must run the same sequence under a progress window titled
// 実行中, then close the menu and emit ended once.
TEST_F(ExitMaintenanceTest, TheLaunchersEndPictureRunsTheMaintenanceUnderItsProgressWindow) {
  const test::DaySpan days;
  test::PrivateRuntime rt;
  test::StandInFolder bin;
  bin.addRecorder("careplot");
  ui::ScriptedDialogs dialogs;
  Tmenu_form menu({"lumera"});
  menu.show();
  // What the progress window shows while the sequence runs.
  QString text, title;
  int maximum = -1, value = -1;
  // A zero-delay timer fires only when an event loop runs, which here happens while the end
  // sequence shows its progress window. The window is read mid-run, at value 2 of 7.
  QTimer::singleShot(0, [&] {
    if (auto* stay = menu.findChild<TFStay*>()) {
      text = stay->L_msg->text();
      title = stay->windowTitle();
      maximum = stay->ProgressBar1->maximum();
      value = stay->ProgressBar1->value();
    }
    // A second click meanwhile starts nothing.
    QTest::mouseClick(menu.ImageEnd, Qt::LeftButton);
    // The second clicks, on the end picture and the plan button, must start nothing: ended fires
    // once and the careplot recorder logs no launch.
    QTest::mouseClick(menu.BitBtnKK, Qt::LeftButton);
  });
  QSignalSpy ended(&menu, &Tmenu_form::ended);
  QTest::mouseClick(menu.ImageEnd, Qt::LeftButton);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(test::str(text), test::str(QStringLiteral("DBを最適化/バックアップしています。しばらくお待ち下さい。")));
  EXPECT_EQ(test::str(title), test::str(QStringLiteral("実行中")));
  EXPECT_EQ(maximum, 7);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(menu.findChild<TFStay*>(), nullptr);  // freed before the menu closed
  EXPECT_EQ(bin.markerLines(), QStringList());
  EXPECT_TRUE(dialogs.shown().isEmpty()) << test::str(dialogs.texts().join('\n'));
  EXPECT_EQ(workRows(), 0);
  EXPECT_TRUE(days.any([&](const QDate& d) { return QFileInfo::exists(archive(d, "M")); }));
  EXPECT_TRUE(days.any([&](const QDate& d) { return QFileInfo::exists(archive(d, "K")); }));
}

namespace {

// The plan program at work: its plan open, saved again and again.
LUMERA_CHILD_MODE("save-loop", [](const QStringList& a) {
  // Opens a plan's tables into the work tables and saves them back in an endless loop. It exits
  // with 3 if the open fails, or with 4 and the error text if a save fails.
  TLMKK kk;
  if (kk.OpenOrgtoWKKK(a[0]) != 0) return 3;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (;;)
    if (kk.SetWKKKtoOrg() != 0) {
      std::fprintf(stderr, "%s\n", kk.ErrMsg.toUtf8().constData());
      return 4;
    }
});

// Joins one row count per plan table with "/", so two states compare as one string.
QString planRows(const QString& kangoDir, const QString& id) {
  QStringList counts;
  for (const QString& t : PlanTableNames(id)) counts << QString::number(rowCount(kangoDir, t));
  return counts.join('/');
}

}  // namespace

TEST_F(ExitMaintenanceTest, TheNightlyBackupNeverEmptiesTheTablesOfAPlanBeingSaved) {
  // The first demo plan, with rows in every one of its tables.
  QString plan;
  // Picks the header table whose name sorts first among the D_ tables.
  for (const QString& t : inst_.kango().tablesWithPrefix("D_"))
    if (IsHeaderTable(t) && (plan.isEmpty() || t < plan)) plan = t;
  const QString planId = TableIDFromName(plan);
  const QString before = planRows(inst_.kangoDir(), planId);
  // A table with no rows shows up as "/0" in the joined counts.
  ASSERT_FALSE(before.contains("/0")) << test::str(before);

  // With the plan program saving in a loop, lumeractl autobackup runs three times.
  auto saver = test::startChild("save-loop", {planId});
  ASSERT_EQ(test::readChildLine(*saver), "ready");
  for (int round = 0; round < 3; ++round) {
    QProcess p;
    p.start(test::suiteBinDir() + QStringLiteral("/lumeractl"), {"autobackup"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The plan program holds its work tables: the job says so and leaves them alone.
    EXPECT_EQ(p.exitCode(), 1) << test::str(err);
    // Every run must fail with code 1 and report the work tables as in use by another program.
    EXPECT_TRUE(err.contains("は他のプログラムが使用中です")) << test::str(err);
  }
  // The saver is still running, so none of its saves failed during the backups.
  EXPECT_EQ(saver->state(), QProcess::Running) << saver->readAllStandardError().toStdString();
  saver->kill();
  test::waitEnded(*saver);
  // The plan folder is recovered before counting, and each table must still hold as many rows as
  // before.
  inst_.kango().recover();
  EXPECT_EQ(planRows(inst_.kangoDir(), planId), before);
}

TEST_F(ExitMaintenanceTest, NothingIsTouchedWhenAFolderOfTheSequenceIsUnknown) {
  // The plan alias is gone from the alias file.
  QFile conf(inst_.configDir() + "/aliases.conf");
  // The LUMERA_KANGO lines are removed from the alias file, so the plan folder's path cannot be
  // found.
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  QByteArray text = conf.readAll();
  conf.close();
  QByteArray kept;
  for (const QByteArray& line : text.split('\n'))
    if (!line.startsWith("LUMERA_KANGO")) kept += line + '\n';
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
  conf.write(kept);
  conf.close();
  // A row count and a modification time are taken before the run, to show afterwards that nothing
  // was emptied or packed.
  const int rows = rowCount(inst_.dataDir(), "wkM_患者情報");
  const QDateTime packed = modified(inst_.dataDir() + "/M_患者情報.db");

  TExitMaintenance m(view_);
  EXPECT_FALSE(m.Run(kDay));
  ASSERT_EQ(view_.errors.size(), 1);
  EXPECT_TRUE(view_.errors[0].startsWith("パス取得エラー:")) << test::str(view_.errors[0]);
  EXPECT_TRUE(view_.errors[0].endsWith("バックアップ処理をせずに終了します。"));
  EXPECT_EQ(rowCount(inst_.dataDir(), "wkM_患者情報"), rows);
  EXPECT_EQ(modified(inst_.dataDir() + "/M_患者情報.db"), packed);
  EXPECT_FALSE(QFileInfo::exists(archive(kDay, "M")));
}

TEST_F(ExitMaintenanceTest, ADamagedOrForeignTableIsNotPackedAndTheDaysArchiveIsKept) {
  TExitMaintenance first(view_);
  ASSERT_TRUE(first.Run(kDay)) << test::str(view_.errors.join('\n') + view_.plains.join('\n'));
  const QStringList good = members(archive(kDay, "M"));
  // A first clean run makes the day's M archive. M_基本情報.db is then made empty, or replaced with
  // plain text, before each rerun.
  struct Case {
    const char* what;
    QByteArray content;
  } cases[] = {{"zero length", QByteArray()}, {"not SQLite", QByteArray("病院の名前\n")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile f(inst_.dataDir() + "/M_基本情報.db");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.content);
    f.close();
    // A fresh recorder for each case; the TExitMaintenance below is constructed against it.
    view_ = RecordingView();
    TExitMaintenance m(view_);
    EXPECT_FALSE(m.Run(kDay));
    ASSERT_FALSE(view_.errors.isEmpty());
    EXPECT_TRUE(view_.errors[0].startsWith("DB圧縮エラー：") && view_.errors[0].contains("M_基本情報"))
        << test::str(view_.errors[0]);
    // The day's M archive is the one from the first run, member for member.
    EXPECT_EQ(members(archive(kDay, "M")), good);
  }
}

TEST_F(ExitMaintenanceTest, ArchivesHoldTablesOnlyAndStaleDebrisIsSwept) {
  // A writer's journal beside a master, and what killed packers and extractions left.
  QFile j(inst_.dataDir() + "/M_患者情報.db-journal");
  // A 512-byte journal beside the patient master. M_*.* matches it, yet the archive must hold only
  // the two .db files.
  ASSERT_TRUE(j.open(QIODevice::WriteOnly));
  j.write(QByteArray(512, '\0'));
  j.close();
  const QString dead = QString::number(test::deadProcessId());
  // A temporary archive and an extraction scratch folder, both named with a dead process's id, as
  // a killed packer and a killed extraction would leave them.
  QDir().mkpath(backupDir());
  QFile stale(backupDir() + "/.LM20040213K.lzh." + dead + "-abc.tmp");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  const QString scratch = workDir() + "/.lumera-extract-" + dead + "-Ab12Cd";
  ASSERT_TRUE(QDir().mkpath(scratch));
  QFile(scratch + "/0").open(QIODevice::WriteOnly);

  // Exactly the two leftovers are swept and reported.
  const QStringList swept = SweepInterruptedWork();
  EXPECT_EQ(swept.size(), 2) << test::str(swept.join('\n'));
  EXPECT_FALSE(QFileInfo::exists(stale.fileName()));
  EXPECT_FALSE(QFileInfo::exists(scratch));

  QString detail;
  ASSERT_EQ(PackArchive(nullptr, archive(kDay, "M"), {inst_.dataDir() + "/M_*.*"}, &detail), 0) << test::str(detail);
  EXPECT_EQ(members(archive(kDay, "M")), (QStringList{"M_基本情報.db", "M_患者情報.db"}));
}
