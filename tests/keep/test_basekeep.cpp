// The master data control program: nothing ticked, the completion box after No, all masters
// into a folder that holds copies, a restore with one copy missing, the archive restore without
// a chosen day, the items restored together with their details, the default target folder, and
// the return to the launcher's master menu.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "basekeep/MainMPlankeep.h"
#include "common/LM_MasterBKUP.h"
#include "common/comDir.h"
#include "platform/db/db.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using lumera::basekeep::DefaultBackupFolder;
using lumera::basekeep::TFormMainPlankeep;
using ui::Answer;

namespace {

// The four master check boxes cover these five tables: the item/detail master is two tables
// (D_項目情報 and D_項目詳細), so the completion text lists four masters while five files are written.
const QStringList kFive = {"M_患者情報", "D_項目情報", "D_項目詳細", "M_基本情報", "S_日付説明"};

// Opens a fresh connection on the folder's location for each call and returns the single COUNT(*)
// cell; the table name is double-quoted so the Japanese names pass as identifiers.
int rows(const QString& folder, const QString& table) {
  db::Connection c{test::LocationOf(folder)};
  return c.query(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).value(0, 0).toInt();
}

struct BaseKeep : ::testing::Test {
  test::TempInstall inst{true};
  test::PrivateRuntime rt;
  test::StandInFolder bin;
  ui::ScriptedDialogs dialogs;
  QTemporaryDir target;
  std::unique_ptr<TFormMainPlankeep> w;

  // The window is shown and exposed before its edits are set; EditBackUpDir is the backup target
  // and EditBackUpDir2 the restore source, and pointing both at target lets a backup be followed
  // by a restore of the same copies.
  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    bin.addRecorder("lumera");
    w = std::make_unique<TFormMainPlankeep>(QStringList{"basekeep"});
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->EditBackUpDir->setText(target.path());
    w->EditBackUpDir2->setText(target.path());
  }
  // Hides the window before destroying it; the null check covers a SetUp that stopped before the
  // window was made.
  void TearDown() override {
    if (w) w->hide();
    w.reset();
  }
  void tickAll() {
    for (QCheckBox* c : {w->CheckBoxKanjaM, w->CheckBoxKomokuM, w->CheckBoxKihonM, w->CheckBoxHSM}) c->setChecked(true);
  }
};

// dialogs is cleared before each click, so the count of 1 shows that each button alone gives only
// the error and no question.
TEST_F(BaseKeep, NothingTickedAsksNothing) {
  EXPECT_EQ(w->EditSystemDir->text(), inst.dataDir());
  for (QPushButton* b : {w->BitBtnBackUp, w->BitBtnRestore, w->BitBtnRestore2}) {
    dialogs.clear();
    b->click();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(dialogs.lastText(), "マスタを選択してください");
  }
}

// After No the program still shows its completion box, with both lists empty, and target stays
// without tables.
TEST_F(BaseKeep, NoToTheBackupQuestionStillShowsTheCompletionBox) {
  w->CheckBoxKihonM->setChecked(true);
  dialogs.answerNext(Answer::No);
  w->BitBtnBackUp->click();
  ASSERT_EQ(dialogs.shown().size(), 2);
  EXPECT_TRUE(dialogs.shown()[0].text.endsWith("\n    ・基本情報マスタ\n\nよろしいですか？"));
  EXPECT_EQ(dialogs.lastText(), "バックアップ処理完了\n\n  ○正常終了：\n\n\n  ×異常終了：\n");
  EXPECT_TRUE(test::LocationOf(target.path()).tables().isEmpty());
}

TEST_F(BaseKeep, AllFourReplaceTheFiveCopiesOfAFolder) {
  // Old copies: empty tables of the same names.
  const db::Location t = test::LocationOf(target.path());
  // Each old copy is made from WK_看護計画一覧 under one of the five names; the row counts below must
  // then match the live tables and be above zero, which shows the copies were replaced rather than
  // kept.
  for (const QString& name : kFive) t.replace(name, inst.kango(), "WK_看護計画一覧");
  tickAll();
  w->BitBtnBackUp->click();
  EXPECT_EQ(dialogs.lastText(), "バックアップ処理完了\n\n  ○正常終了：\n    ・患者マスタ\n    ・項目/詳細マスタ\n"
                                "    ・基本情報マスタ\n    ・日付説明マスタ\n\n  ×異常終了：\n");
  for (const QString& name : kFive) {
    EXPECT_EQ(rows(target.path(), name), rows(inst.dataDir(), name)) << name.toStdString();
    EXPECT_GT(rows(target.path(), name), 0) << name.toStdString();
  }
}

// Both the data folder and the plan folder are refused with a single error before any question,
// the live row counts stay equal, and no patient master appears in the plan folder.
TEST_F(BaseKeep, TheSystemsOwnFoldersAreRefusedAsBackupTargetsBeforeTheQuestion) {
  QList<int> before;
  for (const QString& name : kFive) before << rows(inst.dataDir(), name);
  tickAll();
  for (const QString& folder : {inst.dataDir(), inst.kangoDir()}) {
    SCOPED_TRACE(folder.toStdString());
    dialogs.clear();
    w->EditBackUpDir->setText(folder);
    w->BitBtnBackUp->click();
    ASSERT_EQ(dialogs.shown().size(), 1) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
    EXPECT_TRUE(dialogs.lastText().contains("は指定できません")) << dialogs.lastText().toStdString();
  }
  QList<int> after;
  for (const QString& name : kFive) after << rows(inst.dataDir(), name);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(inst.kango().exists("M_患者情報"));
}

// The patient copy is removed and two live tables are emptied before the restore, so the patient
// master must fail while the emptied tables come back from their copies.
TEST_F(BaseKeep, AMissingCopyIsReportedAndTheOthersAreRestored) {
  tickAll();
  w->BitBtnBackUp->click();
  QFile::remove(target.path() + "/M_患者情報.db");
  db::Connection m{inst.data()};
  const int patients = rows(inst.dataDir(), "M_患者情報");
  m.exec("DELETE FROM \"S_日付説明\"");
  m.exec("DELETE FROM \"D_項目詳細\"");
  dialogs.clear();
  w->BitBtnRestore->click();
  const QStringList texts = dialogs.texts();
  // Three dialogs: the question, the error for the patient master, then the completion box that
  // lists it under the failures.
  ASSERT_EQ(texts.size(), 3) << texts.join(" / ").toStdString();
  EXPECT_TRUE(texts[1].startsWith("回復エラー 患者マスタ：")) << texts[1].toStdString();
  EXPECT_EQ(texts[2], "回復処理完了\n\n  ○正常終了：\n    ・項目/詳細マスタ\n    ・基本情報マスタ\n    ・日付説明マスタ\n\n"
                      "  ×異常終了：\n    ・患者マスタ");
  EXPECT_EQ(rows(inst.dataDir(), "M_患者情報"), patients);  // left as it was
  EXPECT_EQ(rows(inst.dataDir(), "S_日付説明"), rows(target.path(), "S_日付説明"));
  EXPECT_GT(rows(inst.dataDir(), "D_項目詳細"), 0);
}

// Each ticked master gets its own error with the same missing-folder sentence; the first dialog is
// skipped by mid(1).
TEST_F(BaseKeep, ARestoreFromAMediumThatIsNotPluggedInSaysSo) {
  w->CheckBoxKanjaM->setChecked(true);
  w->CheckBoxKihonM->setChecked(true);
  const QString usb = target.path() + "/USBメモリ";  // the mount point of a stick not plugged in
  w->EditBackUpDir2->setText(usb);
  const int patients = rows(inst.dataDir(), "M_患者情報");
  w->BitBtnRestore->click();
  const QString missing = "フォルダ " + usb + " がありません。USBメモリなどの媒体が接続されていないか、フォルダの指定が違います。";
  EXPECT_EQ(dialogs.texts().mid(1), (QStringList{"回復エラー 患者マスタ：" + missing, "回復エラー 基本情報マスタ：" + missing,
                                                 "回復処理完了\n\n  ○正常終了：\n\n\n  ×異常終了：\n    ・患者マスタ\n    ・基本情報マスタ"}));
  EXPECT_EQ(rows(inst.dataDir(), "M_患者情報"), patients);
}

// QDir::Hidden is included so that any hidden working file left beside the copies would show up in
// the list.
TEST_F(BaseKeep, NothingOfTheProgramsIsLeftOnTheMedium) {
  tickAll();
  w->BitBtnBackUp->click();
  w->BitBtnRestore->click();
  EXPECT_EQ(dialogs.lastText(), "回復処理完了\n\n  ○正常終了：\n    ・患者マスタ\n    ・項目/詳細マスタ\n    ・基本情報マスタ\n    ・日付説明マスタ\n\n"
                                "  ×異常終了：\n");
  EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"D_項目情報.db", "D_項目詳細.db", "M_基本情報.db", "M_患者情報.db", "S_日付説明.db"}));
}

// The search stops at the first required field; if that is field 0, the message must say "1 番目"
// because it counts from one.
TEST_F(BaseKeep, ACopyThatDiffersOnlyInARequiredFieldSaysWhich) {
  // A copy made by another tool: the patient number no longer required.
  db::TableDef def = inst.data().structure("M_患者情報");
  int at = -1;
  for (int i = 0; i < def.fields.size() && at < 0; ++i)
    if (def.fields[i].required) at = i;
  ASSERT_GE(at, 0);
  def.fields[at].required = false;
  // The copy is an empty table that differs from the live one only in that field, so the message
  // can only be about it.
  test::LocationOf(target.path()).create(def);
  const int patients = rows(inst.dataDir(), "M_患者情報");
  TLMCMasterBKUP bk;
  EXPECT_EQ(bk.RestoreKanja(target.path()), -1);
  const db::Field& f = def.fields[at];
  const QString type = db::DeclaredType(f);
  EXPECT_TRUE(bk.ErrMsg.contains(QStringLiteral("%1 番目の項目が違います: %2 %3（正しくは %2 %3 NOT NULL）").arg(at + 1).arg(f.name, type)))
      << bk.ErrMsg.toStdString();
  EXPECT_EQ(rows(inst.dataDir(), "M_患者情報"), patients);
}

// With the details copy gone, the restore fails as a whole: the emptied items table stays empty
// and the details keep their row count.
TEST_F(BaseKeep, ItemsWithoutTheirDetailsAreNotRestored) {
  TLMCMasterBKUP bk;
  ASSERT_EQ(bk.BackupKomoku(target.path()), 0) << bk.ErrMsg.toStdString();
  QFile::remove(target.path() + "/D_項目詳細.db");
  db::Connection m{inst.data()};
  m.exec("DELETE FROM \"D_項目情報\"");
  const int details = rows(inst.dataDir(), "D_項目詳細");
  EXPECT_EQ(bk.RestoreKomoku(target.path()), -1);
  EXPECT_TRUE(bk.ErrMsg.contains("D_項目詳細")) << bk.ErrMsg.toStdString();
  EXPECT_EQ(rows(inst.dataDir(), "D_項目情報"), 0);  // neither table replaced
  EXPECT_EQ(rows(inst.dataDir(), "D_項目詳細"), details);
}

// With no day chosen, the missing file is named as the backup folder followed by a slash; it is
// the second dialog shown.
TEST_F(BaseKeep, ArchiveRestoreWithoutADayNamesTheBackupFolder) {
  w->CheckBoxHSM->setChecked(true);
  w->BitBtnRestore2->click();
  QString backupDir;
  ASSERT_EQ(TLCDir().GetBackupDir(backupDir), 0);
  ASSERT_EQ(dialogs.shown().size(), 2);
  EXPECT_EQ(dialogs.lastText(), "ファイルがありません。：" + backupDir + "/\n処理を中止します。");
}

TEST_F(BaseKeep, ClosingReturnsToTheLaunchersMasterMenu) {
  w->BitBtnEnd->click();
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|1|MC"});
}

// A media root with no folders in it gives the home folder; a root that does not exist is passed
// over, and USB_A is chosen although USB_B was made first.
TEST(BaseKeepFolder, TheFirstMediumElseHome) {
  QTemporaryDir media;
  EXPECT_EQ(DefaultBackupFolder({media.path()}), QDir::homePath());
  QDir(media.path()).mkpath("USB_B");
  QDir(media.path()).mkpath("USB_A");
  EXPECT_EQ(DefaultBackupFolder({media.path() + "/none", media.path()}), media.path() + "/USB_A");
}

}  // namespace
