// The plan data control program: the execute flow's refusals, the ticks each window starts
// with, the per-plan conflict questions of a restore and their summary, the overwriting
// restore, a removed automatic archive, deletion, and the menu's return to the launcher.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include "common/SelectBackUpDate.h"
#include "common/UnitHisComboBox.h"
#include "common/WorkTableModel.h"
#include "common/comDir.h"
#include "plankeep/ConfirmDataCopy.h"
#include "plankeep/DataListBackup.h"
#include "plankeep/DataListDelete.h"
#include "plankeep/DataListRestore.h"
#include "plankeep/MainPlankeep.h"
#include "platform/ui/dialogs.h"
#include "tests/keep/keep_testing.h"
#include "tests/support/widget_testing.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using namespace lumera::plankeep;
using test::planPath;
using ui::Answer;

namespace {

// Compared whole against the dialog log, so the window's wording and this text must change
// together.
const QString kNoneTicked = QStringLiteral("データが1件も選択されていません。処理を終了します。");

// Each test gets a temporary installation holding four patients with one stored plan each. dialogs
// records every message box the windows raise, which tests read with texts() and shown(), and it
// takes queued answers from answerNext; questions with no queued answer go ahead, as the backup
// test reaches its success message without queuing any.
struct PlanKeep : ::testing::Test {
  test::TempInstall inst;
  test::PrivateRuntime rt;
  test::StandInFolder bin;
  ui::ScriptedDialogs dialogs;
  QTemporaryDir progDir;  // history files
  QTemporaryDir bkup;
  QString kango;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    bin.addRecorder("lumera");
    kango = inst.kangoDir();
    test::addPatients(inst, {{"0000101", "山田 花子", "中村", "小林"},
                             {"0000102", "小山 次郎", "伊藤", "加藤"},
                             {"0000103", "田中 三郎", "中村", "吉田"},
                             {"0000104", "鈴木 四郎", "伊藤", "加藤"}});
    // Each plan's path name is パス followed by its patient code; the lists are ordered by path
    // name, so row 0 to row 3 are 0000101 to 0000104.
    for (const char* cd : {"0000101", "0000102", "0000103", "0000104"})
      test::storePlan(QString::fromUtf8(cd), {{QStringLiteral("説明"), QStringLiteral("パス") + QString::fromUtf8(cd)}});
  }

  // Used for the backup and restore windows: the history combo is pointed at progDir before
  // Prepare, so any folder the window remembers is written to the test's own temporary folder.
  // Prepare must return 0, and the window must be exposed before any click.
  template <class W>
  std::unique_ptr<W> open() {
    auto w = std::make_unique<W>();
    w->HisComboBoxTargetDir->setProgramDir(progDir.path());
    EXPECT_EQ(w->Prepare(), 0);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  // The delete window is opened the same way but without a history folder.
  std::unique_ptr<TFormDeleteDataList> openDelete() {
    auto w = std::make_unique<TFormDeleteDataList>();
    EXPECT_EQ(w->Prepare(), 0);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  // The four plans in the backup folder; then two live ones get other path names and the
  // fourth is deleted, so that the backup holds two conflicts and two free plans.
  void twoConflicts() {
    test::backupAll(bkup.path());
    test::setPlanPath(kango, "0000101_1", "変更後A");
    test::setPlanPath(kango, "0000102_1", "変更後B");
    // Deleting the live 0000104_1 leaves its backup copy with no same-ID plan, so restoring it is
    // free.
    TLMKK kk;
    kk.SetTableID("0000104_1");
    ASSERT_EQ(kk.DeleteOrg(), 0) << kk.ErrMsg.toStdString();
  }
  // setEditText alone does not reload the list (typing never does), so the change handler is
  // called directly; all four backed-up plans must then be listed.
  std::unique_ptr<TFormRestoreDataList> openRestoreOn(const QString& folder) {
    auto w = open<TFormRestoreDataList>();
    w->HisComboBoxTargetDir->setEditText(folder);
    w->HisComboBoxTargetDirChange();
    EXPECT_EQ(w->Model()->rowCount(), 4);
    return w;
  }
};

// Backup starts with every row ticked and delete with none. After clearing all ticks, executing
// shows only kNoneTicked and copies nothing. The backup window is destroyed before the delete
// window opens.
TEST_F(PlanKeep, EachWindowStartsWithItsTicksAndNoTickIsRefused) {
  auto b = open<TFormBackupDataList>();
  EXPECT_EQ(b->List().CountSelectedPlans(true), 4);  // backup: everything ticked
  EXPECT_EQ(b->windowTitle(), QStringLiteral("Lumera 看護計画表 データ管理/バックアップ"));
  b->BitBtnAllSelKaijo->click();
  b->HisComboBoxTargetDir->setEditText(bkup.path());
  b->BitBtnExecute->click();
  EXPECT_EQ(dialogs.texts(), QStringList{kNoneTicked});
  EXPECT_EQ(test::planTables(bkup.path(), "0000101_1"), 0);
  b.reset();

  auto d = openDelete();
  EXPECT_EQ(d->Model()->rowCount(), 4);
  EXPECT_EQ(d->List().CountSelectedPlans(true), 0);  // delete: nothing ticked
  EXPECT_FALSE(d->Model()->Checked(0).toBool());
}

// Exactly one message, an error, proves the folder is checked before the start question.
TEST_F(PlanKeep, BackupIntoAMissingFolderIsRefusedBeforeAnyQuestion) {
  auto w = open<TFormBackupDataList>();
  w->HisComboBoxTargetDir->setEditText(bkup.path() + "/ない");
  w->BitBtnExecute->click();
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
  EXPECT_EQ(dialogs.lastText(), QStringLiteral("存在しないフォルダが指定されています。再選択してください"));
}

// Three refused targets: the nursing plan data folder itself, a symbolic link to the data folder,
// which is refused under the data folder's name and so is resolved first, and the work folder.
// Nothing may be written anywhere, which the final checks confirm.
TEST_F(PlanKeep, BackupIntoTheSuitesOwnFoldersIsRefusedBeforeAnyQuestion) {
  QString workDir;
  ASSERT_EQ(TLCDir().GetWorkDir(workDir), 0);
  const QString link = bkup.filePath("データへのリンク");
  ASSERT_TRUE(QFile::link(inst.dataDir(), link));
  const QStringList before = QDir(kango).entryList(QDir::Files);
  struct Case {
    QString folder, says;
  } cases[] = {{kango, "看護計画データフォルダ"}, {link, "データフォルダ"}, {workDir, "作業フォルダ"}};
  auto w = open<TFormBackupDataList>();
  for (const Case& c : cases) {
    // Cleared each round so that shown() holds only this click's messages.
    dialogs.clear();
    w->HisComboBoxTargetDir->setEditText(c.folder);
    w->BitBtnExecute->click();
    ASSERT_EQ(dialogs.shown().size(), 1) << c.folder.toStdString();
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
    EXPECT_TRUE(dialogs.lastText().contains("バックアップ先に本システムの" + c.says)) << dialogs.lastText().toStdString();
  }
  EXPECT_EQ(QDir(kango).entryList(QDir::Files), before);
  EXPECT_EQ(test::planTables(workDir, "0000101_1"), 0);
  EXPECT_EQ(test::planTables(inst.dataDir(), "0000101_1"), 0);
}

TEST_F(PlanKeep, BackupCopiesTheTickedPlansAndRemembersTheFolder) {
  auto w = open<TFormBackupDataList>();
  // Unticking one of four leaves three, hence 3件 in the start question; the unticked plan has no
  // tables in the backup.
  w->Model()->SetChecked(1, false);  // the list is ordered by path name: パス0000102
  w->HisComboBoxTargetDir->setEditText(bkup.path());
  w->BitBtnExecute->click();
  EXPECT_EQ(dialogs.texts(), (QStringList{"3件の処理を開始します。よろしいですか？", "バックアップ 正常終了"}));
  EXPECT_EQ(test::planTables(bkup.path(), "0000101_1"), 4);
  EXPECT_EQ(test::planTables(bkup.path(), "0000102_1"), 0);
  EXPECT_EQ(w->HisComboBoxTargetDir->history().value(0), bkup.path());
}

// The first question's handler arms the watcher for the second before it clicks Button1, because
// the next question opens while that click is still being handled. The optional lets the second
// watcher be built inside the handler yet outlive it. Button1 on 0000101 adds the backup under a
// new ID, and CancelBtn on 0000102 skips it, giving counts 1 and 1 in the summary; the two free
// plans count as 2.
TEST_F(PlanKeep, ConflictsAnsweredOneByOne) {
  twoConflicts();
  auto w = openRestoreOn(bkup.path());
  std::optional<test::ExpectModal> second;
  QStringList asked;
  auto first = test::onModal<TDlgConfirmDataCopy>([&](TDlgConfirmDataCopy* d) {
    asked << d->LabelID->text() + "|" + d->LabelPath->text() + "|" + d->LabelPathBkup->text();
    second.emplace(test::onModal<TDlgConfirmDataCopy>([&](TDlgConfirmDataCopy* d2) {
      asked << d2->LabelID->text() + "|" + d2->LabelPath->text() + "|" + d2->LabelPathBkup->text();
      d2->CancelBtn->click();
    }));
    d->Button1->click();
  });
  w->BitBtnExecute1->click();
  // Each question shows the table name, the live path name and the backup's path name.
  EXPECT_EQ(asked, (QStringList{"D_0000101_1_H|変更後A|パス0000101", "D_0000102_1_H|変更後B|パス0000102"}));
  const QStringList texts = dialogs.texts();
  ASSERT_EQ(texts.size(), 3) << texts.join(" / ").toStdString();
  EXPECT_EQ(texts[0], "4件の処理を開始します。よろしいですか？");
  EXPECT_EQ(texts[1], "処理を開始します。よろしいですか？\r\r"
                      "  ＊同一ID・異なるパス名データで、異なるIDに変更後追加 ： 1件\r"
                      "  ＊同一ID・異なるパス名データで、処理をしない ： 1件\r"
                      "  ＊同一ID・異なるパス名データで、上書きする ： 0件\r"
                      "  ＊上記以外で上書きまたは追加するデータ ： 2件");
  EXPECT_EQ(texts[2], "回復 正常終了");
  EXPECT_EQ(planPath(kango, "0000101_1"), "変更後A");  // kept; the backup came in beside it
  EXPECT_EQ(planPath(kango, "0000101_2"), "パス0000101");
  EXPECT_EQ(test::planTables(kango, "0000101_2"), 4);
  EXPECT_EQ(planPath(kango, "0000102_1"), "変更後B");  // skipped
  // A dash is what planPath gives for a plan that does not exist.
  EXPECT_EQ(planPath(kango, "0000102_2"), "-");
  EXPECT_EQ(planPath(kango, "0000104_1"), "パス0000104");  // free: restored
}

// An answer for all (Button2 overwrite, Button4 skip) must end the questions after the first. The
// member pointer picks the button per case; both live paths are reset each round because the
// overwrite case restores them.
TEST_F(PlanKeep, AnAnswerForAllEndsTheQuestions) {
  twoConflicts();
  struct Case {
    QPushButton* TDlgConfirmDataCopy::*button;
    QString a, o;
    QString path1, path2;
  } cases[] = {
      {&TDlgConfirmDataCopy::Button2, "0", "2", "パス0000101", "パス0000102"},  // overwrite all
      {&TDlgConfirmDataCopy::Button4, "0", "0", "変更後A", "変更後B"},          // skip all
  };
  for (const Case& c : cases) {
    test::setPlanPath(kango, "0000101_1", "変更後A");
    test::setPlanPath(kango, "0000102_1", "変更後B");
    dialogs.clear();
    auto w = openRestoreOn(bkup.path());
    int questions = 0;
    // Any further question is an error: it is counted and closed.
    QTimer extra;
    // Polls every 5 ms while the modal loops run; any confirmation found is counted and closed
    // with the case's button, so an extra question fails the count instead of hanging the test.
    QObject::connect(&extra, &QTimer::timeout, [&] {
      if (auto* d = qobject_cast<TDlgConfirmDataCopy*>(QApplication::activeModalWidget())) {
        ++questions;
        (d->*c.button)->click();
      }
    });
    extra.start(5);
    w->BitBtnExecute1->click();
    extra.stop();
    EXPECT_EQ(questions, 1);
    const QStringList texts = dialogs.texts();
    ASSERT_EQ(texts.size(), 3) << texts.join(" / ").toStdString();
    EXPECT_TRUE(texts[1].contains("異なるIDに変更後追加 ： " + c.a + "件"));
    EXPECT_TRUE(texts[1].contains("上書きする ： " + c.o + "件"));
    EXPECT_EQ(planPath(kango, "0000101_1"), c.path1);
    EXPECT_EQ(planPath(kango, "0000102_1"), c.path2);
  }
}

// The overwriting restore asks no per-plan question, so only two messages appear. The unticked
// 0000103 keeps a path changed after listing, which shows that only ticked IDs are replaced.
TEST_F(PlanKeep, OverwritingRestoreReplacesEveryTickedIdWithoutAsking) {
  twoConflicts();
  auto w = openRestoreOn(bkup.path());
  w->Model()->SetChecked(2, false);  // パス0000103 stays out
  test::setPlanPath(kango, "0000103_1", "触らない");
  w->BitBtnExecute2->click();
  EXPECT_EQ(dialogs.texts(), (QStringList{"3件の処理を開始します。よろしいですか？", "回復 正常終了"}));
  EXPECT_EQ(planPath(kango, "0000101_1"), "パス0000101");
  EXPECT_EQ(planPath(kango, "0000102_1"), "パス0000102");
  EXPECT_EQ(planPath(kango, "0000103_1"), "触らない");
  EXPECT_EQ(planPath(kango, "0000104_1"), "パス0000104");
}

TEST_F(PlanKeep, DecliningTheSummaryRestoresNothing) {
  twoConflicts();
  auto w = openRestoreOn(bkup.path());
  // The only per-plan question is answered overwrite-all; then Yes to the start question and No to
  // the summary must abort before anything is written, so even the free 0000104 stays absent.
  auto q = test::onModal<TDlgConfirmDataCopy>([](TDlgConfirmDataCopy* d) { d->Button2->click(); });
  dialogs.answerNext(Answer::Yes);
  dialogs.answerNext(Answer::No);
  w->BitBtnExecute1->click();
  EXPECT_EQ(dialogs.lastText(), "処理を中止しました。");
  EXPECT_EQ(planPath(kango, "0000101_1"), "変更後A");
  EXPECT_EQ(planPath(kango, "0000104_1"), "-");
}

// The archive is packed under the automatic backup name so the date picker lists it, then removed
// inside the picker's handler. The window must name the missing file and leave the date empty
// while staying in automatic mode.
TEST_F(PlanKeep, ARemovedArchiveIsNamed) {
  QString backupDir;
  ASSERT_EQ(TLCDir().GetBackupDir(backupDir), 0);
  const QString name = AutoBackupFileName(QDate(2026, 12, 1), "K");
  const QString archive = backupDir + "/" + name;
  ASSERT_EQ(PackArchive(nullptr, archive, {kango + "/D_*.*"}), 0);
  auto w = open<TFormRestoreDataList>();
  auto pick = test::onModal<TFormSelectBackupDate>([&](TFormSelectBackupDate* f) {
    ASSERT_EQ(f->ListBoxDate->count(), 1);
    QFile::remove(archive);  // gone between the listing and the choice
    f->BitBtnSelect->click();
  });
  w->BitBtnSelectFile->click();
  EXPECT_TRUE(w->RadioButtonAuto->isChecked());
  ASSERT_FALSE(dialogs.shown().isEmpty());
  EXPECT_EQ(dialogs.shown()[0].text, "ファイルがありません。：" + archive + "\n処理を中止します。");
  EXPECT_TRUE(w->EditBackUpDate->text().isEmpty());
}

// 0000103_1 is deleted after packing, so it is free; the other three match the archive by ID and
// path name, so no question is asked and the restore ends normally.
TEST_F(PlanKeep, RestoreFromTheAutomaticArchiveOfADay) {
  QString backupDir;
  ASSERT_EQ(TLCDir().GetBackupDir(backupDir), 0);
  ASSERT_EQ(PackArchive(nullptr, backupDir + "/" + AutoBackupFileName(QDate(2026, 12, 2), "K"), {kango + "/D_*.*"}), 0);
  TLMKK kk;
  kk.SetTableID("0000103_1");
  ASSERT_EQ(kk.DeleteOrg(), 0);
  auto w = open<TFormRestoreDataList>();
  auto pick = test::onModal<TFormSelectBackupDate>([](TFormSelectBackupDate* f) { f->BitBtnSelect->click(); });
  w->BitBtnSelectFile->click();
  EXPECT_EQ(w->EditBackUpDate->text(), "2026/12/02");
  EXPECT_EQ(w->Model()->rowCount(), 4);
  w->BitBtnExecute1->click();  // no conflicts: the four are free
  EXPECT_EQ(dialogs.lastText(), "回復 正常終了") << dialogs.texts().join(" / ").toStdString();
  EXPECT_EQ(planPath(kango, "0000103_1"), "パス0000103");
}

// The plans an earlier extraction (of another day, another program) left in the work folder are
// never listed or restored: without a day nothing is, with one exactly that day's archive is.
TEST_F(PlanKeep, ARestoreFromTheAutomaticBackupTakesOnlyTheChosenDaysArchive) {
  // The day's archive holds only 0000101_1, while the work folder is filled with all four plans
  // under another path name. Restored plans must carry the archive's path names, never the work
  // folder's.
  QString backupDir, workDir;
  ASSERT_EQ(TLCDir().GetBackupDir(backupDir), 0);
  ASSERT_EQ(TLCDir().GetWorkDir(workDir), 0);
  ASSERT_EQ(PackArchive(nullptr, backupDir + "/" + AutoBackupFileName(QDate(2026, 12, 4), "K"),
                        {kango + "/D_0000101_1_*.*"}),
            0);
  // What another extraction left in the shared work folder: the four plans under other names.
  test::backupAll(bkup.path());
  // Backup copies placed in the work folder, as another extraction would leave them.
  for (const QString& f : QDir(bkup.path()).entryList({"D_*.db"}, QDir::Files))
    ASSERT_TRUE(QFile::copy(bkup.filePath(f), workDir + "/" + f)) << f.toStdString();
  for (const char* cd : {"0000101", "0000102", "0000103", "0000104"})
    test::setPlanPath(workDir, QString::fromUtf8(cd) + "_1", "作業フォルダの残り");
  test::setPlanPath(kango, "0000101_1", "現在");

  auto w = open<TFormRestoreDataList>();
  w->RadioButtonAuto->click();
  EXPECT_EQ(w->Model()->rowCount(), 0);  // no day chosen: nothing listed
  // A per-plan question would mean a restore had begun: it is closed, skipping the plan.
  QTimer skip;
  // Closes any per-plan question by skipping, so a restore that wrongly starts cannot hang the
  // test.
  QObject::connect(&skip, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<TDlgConfirmDataCopy*>(QApplication::activeModalWidget())) d->CancelBtn->click();
  });
  skip.start(5);
  // Both execute buttons must refuse without a chosen day and change nothing.
  for (QPushButton* b : {w->BitBtnExecute2, w->BitBtnExecute1}) {
    dialogs.clear();
    b->click();
    EXPECT_EQ(dialogs.texts(), QStringList{"回復する自動バックアップ日を選択してください。"});
    EXPECT_EQ(planPath(kango, "0000101_1"), "現在");
  }
  skip.stop();

  auto pick = test::onModal<TFormSelectBackupDate>([](TFormSelectBackupDate* f) { f->BitBtnSelect->click(); });
  w->BitBtnSelectFile->click();
  EXPECT_EQ(w->EditBackUpDate->text(), "2026/12/04");
  ASSERT_EQ(w->Model()->rowCount(), 1);  // what the day's archive holds
  // Another program unpacks something else into the work folder meanwhile.
  test::setPlanPath(workDir, "0000101_1", "別の展開");
  dialogs.clear();
  // The work folder was changed after the listing, yet the restore still yields パス0000101, so it
  // reads its own extraction.
  w->BitBtnExecute2->click();
  EXPECT_EQ(dialogs.texts(), (QStringList{"1件の処理を開始します。よろしいですか？", "回復 正常終了"}));
  EXPECT_EQ(planPath(kango, "0000101_1"), "パス0000101");
  for (const char* cd : {"0000102", "0000103", "0000104"})
    EXPECT_EQ(planPath(kango, QString::fromUtf8(cd) + "_1"), "パス" + QString::fromUtf8(cd));
  // The window's own extraction goes with it.
  w.reset();
  // Destroying the window must remove its hidden extraction folder from the work folder.
  EXPECT_EQ(QDir(workDir).entryList({".lumera-restore-*"}, QDir::Dirs | QDir::Hidden), QStringList());
}

// keyClicks types one character at a time; the radio staying on automatic shows no folder was read
// mid-typing, and Return finishes the edit and lists the four plans.
TEST_F(PlanKeep, TypingAFolderReloadsOnlyWhenFinished) {
  test::backupAll(bkup.path());
  auto w = open<TFormRestoreDataList>();
  w->RadioButtonAuto->setChecked(true);
  w->HisComboBoxTargetDir->lineEdit()->setFocus();
  QTest::keyClicks(w->HisComboBoxTargetDir->lineEdit(), bkup.path());
  EXPECT_TRUE(w->RadioButtonAuto->isChecked());  // nothing read while typing
  QTest::keyClick(w->HisComboBoxTargetDir->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(w->RadioButtonFolder->isChecked());
  EXPECT_EQ(w->Model()->rowCount(), 4);
}

// Rows 0 and 3 are 0000101 and 0000104. Yes to the count question and No to the second question
// abort with nothing deleted. The second click has no queued answers and goes through to the end.
TEST_F(PlanKeep, DeleteAsksTwiceAndDeletesTheTickedPlans) {
  auto w = openDelete();
  w->Model()->SetChecked(0, true);
  w->Model()->SetChecked(3, true);
  dialogs.answerNext(Answer::Yes);
  dialogs.answerNext(Answer::No);
  w->BitBtnExecute->click();
  EXPECT_EQ(dialogs.texts(), (QStringList{"2件の処理を開始します。よろしいですか？", "本当に削除してよろしいですか？",
                                          "処理を中止しました。"}));
  EXPECT_EQ(planPath(kango, "0000101_1"), "パス0000101");
  dialogs.clear();
  w->BitBtnExecute->click();
  EXPECT_EQ(dialogs.lastText(), "削除 正常終了");
  EXPECT_EQ(test::planTables(kango, "0000101_1"), 0);
  EXPECT_EQ(test::planTables(kango, "0000104_1"), 0);
  EXPECT_EQ(planPath(kango, "0000102_1"), "パス0000102");
  EXPECT_EQ(w->Model()->rowCount(), 2);  // reloaded, again with nothing ticked
  EXPECT_EQ(w->List().CountSelectedPlans(true), 0);
}

// Each window acts on the plans ticked in it, whatever other programs list meanwhile.
TEST_F(PlanKeep, AnotherProgramsListNeverChangesTheTicksOfTheDeleteWindow) {
  // Each round opens a fresh delete window, ticks its first row, lets another program rebuild its
  // own list, then deletes. The first row is always the lowest code still present, so the three
  // rounds remove 0000101, 0000102 and 0000103 in turn, and every other plan must keep all four
  // tables.
  QTemporaryDir pdf;
  struct Case {
    const char* what;
    std::function<void()> rebuild;
  } cases[] = {
      {"lumeractl plans", [] { EXPECT_EQ(test::ctl({"plans"}).rc, 0); }},
      {"lumeractl print plans", [&] { EXPECT_EQ(test::ctl({"print", "plans", "--pdf", pdf.filePath("l.pdf")}).rc, 0); }},
      {"the plan program's list",
       [] {
         TLMKKList other;
         EXPECT_EQ(other.MakeListKango(), 0) << other.ErrMsg.toStdString();
       }},
  };
  QStringList gone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    auto w = openDelete();
    ASSERT_GT(w->Model()->rowCount(), 0);
    // Turns the row's table name into the plan ID used by planTables.
    const QString first = TableIDFromName(w->Model()->Value(0, "TableName").toString());
    w->Model()->SetChecked(0, true);
    c.rebuild();
    w->BitBtnExecute->click();
    EXPECT_EQ(dialogs.texts(), (QStringList{"1件の処理を開始します。よろしいですか？", "本当に削除してよろしいですか？",
                                            "削除 正常終了"}));
    gone << first;
    for (const char* cd : {"0000101", "0000102", "0000103", "0000104"}) {
      const QString id = QString::fromUtf8(cd) + "_1";
      EXPECT_EQ(test::planTables(kango, id), gone.contains(id) ? 0 : 4) << id.toStdString();
    }
  }
  EXPECT_EQ(gone, (QStringList{"0000101_1", "0000102_1", "0000103_1"}));
}

// Only パス0000102 is ticked; another list of the same backup is built before executing, and only
// 0000102_1 may be overwritten while the other three keep 変更後.
TEST_F(PlanKeep, AnotherProgramsListNeverChangesWhatTheRestoreWindowRestores) {
  test::backupAll(bkup.path());
  for (const char* cd : {"0000101", "0000102", "0000103", "0000104"})
    test::setPlanPath(kango, QString::fromUtf8(cd) + "_1", "変更後");
  auto w = openRestoreOn(bkup.path());
  w->BitBtnAllSelKaijo->click();
  w->Model()->SetChecked(1, true);  // パス0000102
  TLMKKList other;  // as another program lists the same backup
  ASSERT_EQ(other.MakeListBKUP(bkup.path()), 0) << other.ErrMsg.toStdString();
  w->BitBtnExecute2->click();
  EXPECT_EQ(dialogs.texts(), (QStringList{"1件の処理を開始します。よろしいですか？", "回復 正常終了"}));
  EXPECT_EQ(planPath(kango, "0000101_1"), "変更後");
  EXPECT_EQ(planPath(kango, "0000102_1"), "パス0000102");
  EXPECT_EQ(planPath(kango, "0000103_1"), "変更後");
  EXPECT_EQ(planPath(kango, "0000104_1"), "変更後");
}

TEST_F(PlanKeep, TheMenuHidesForAListWindowAndClosingStartsTheLauncher) {
  TFormMainPlankeep menu({"plankeep"});
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  bool hidden = false;
  menu.OnListWindow = [&](TFormControlDataList* w) {
    hidden = !menu.isVisible();
    QTimer::singleShot(0, w, [w] { w->BitBtnEnd->click(); });
  };
  menu.BitBtnRestore->click();
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(menu.isVisible());
  menu.BitBtnEnd->click();
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|0|"});
}

}  // namespace
