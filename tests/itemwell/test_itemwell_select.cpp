// The care item program's selective backup and restore windows: the ticks in their three states
// and what the backup then holds, a backup into a missing folder, the restore from a folder and
// from the day's automatic backup, and the return to the master data control menu.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "common/SelectBackUpDate.h"
#include "common/SelectiveBackup.h"
#include "common/UnitHisComboBox.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "itemwell/LM_Komoku.h"
#include "itemwell/MainKomokuBKUP.h"
#include "itemwell/MainKomokuRestore.h"
#include "lumera/ExitMaintenance.h"
#include "platform/ui/dialogs.h"
#include "tests/itemwell/itemwell_testing.h"
#include "tests/support/widget_testing.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using test::addKomoku;
using test::komokuTable;
using test::shosaiTable;

namespace {

class SilentView : public TExitMaintenanceView {
 public:
  void Progress(int) override {}
  void ErrorBox(const QString& t) override { errors << t; }
  void PlainBox(const QString& t) override { errors << t; }
  void InfoBox(const QString& t) override { errors << t; }
  QStringList errors;
};

struct ItemSelectWindows : ::testing::Test {
  test::TempInstall inst;
  test::PrivateRuntime rt;
  test::StandInFolder bin;
  ui::ScriptedDialogs dialogs;
  db::Connection m{inst.data()};

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    bin.addRecorder("lumera");
    addKomoku(m, {{1, 1, "観察", {{1, 1, "体温"}, {2, 2, "脈拍"}, {3, 3, "血圧"}}},
                  {2, 2, "処置", {{1, 1, "点滴"}, {2, 2, "清拭"}}},
                  {3, 3, "指導", {{1, 1, "食事"}}}});
  }
  template <class W>
  std::unique_ptr<W> open(const QStringList& args) {
    auto w = std::make_unique<W>(args);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->Selection()->HisComboBoxTargetDir->setProgramDir(bin.path());
    return w;
  }
  // Clicks the tick of a grid's record as the user does.
  static void tick(TDBCtrlGridSC* grid, int row, const char* name) {
    QWidget* panel = grid->panelForRow(row);
    ASSERT_NE(panel, nullptr);
    auto* box = panel->findChild<TTickBox*>(QString::fromUtf8(name));
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  }
  static QString states(WorkTableModel* model, const QString& nameField) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
      const QVariant v = model->Checked(r);
      out << model->Value(r, nameField).toString() + (v.isNull() ? "?" : v.toBool() ? "+" : "-");
    }
    return out.join(' ');
  }
};

}  // namespace

TEST_F(ItemSelectWindows, TicksInTheirThreeStatesDecideWhatTheBackupHolds) {
  auto w = open<TFormKomokuMainteBKUP>({"itemwell", "BKUP"});
  TLMCKomoku* dm = w->LMCKomoku();
  EXPECT_EQ(w->windowTitle(), "Lumera 看護項目 個別バックアップ");
  EXPECT_EQ(states(dm->WK_Komoku(), "項目名称"), "観察- 処置- 指導-");
  EXPECT_EQ(states(dm->Q_KShosai(), "詳細名称"), "体温- 脈拍- 血圧-");

  // An item ticked ticks all its details; cleared, clears them.
  tick(w->DBCtrlGridSCKomoku, 0, "DBCheckBoxKamokuSelect");
  EXPECT_EQ(states(dm->Q_KShosai(), "詳細名称"), "体温+ 脈拍+ 血圧+");
  tick(w->DBCtrlGridSCKomoku, 0, "DBCheckBoxKamokuSelect");
  EXPECT_EQ(states(dm->Q_KShosai(), "詳細名称"), "体温- 脈拍- 血圧-");
  tick(w->DBCtrlGridSCKomoku, 0, "DBCheckBoxKamokuSelect");
  // One detail taken off leaves the item ticked.
  tick(w->DBCtrlGridShosai, 1, "DBCheckBoxShosaiSelect");
  EXPECT_EQ(states(dm->Q_KShosai(), "詳細名称"), "体温+ 脈拍- 血圧+");

  // One detail of an item not ticked: the item is partly ticked (the click on the second item
  // makes it current first).
  tick(w->DBCtrlGridSCKomoku, 1, "DBCheckBoxKamokuSelect");
  tick(w->DBCtrlGridSCKomoku, 1, "DBCheckBoxKamokuSelect");
  ASSERT_EQ(dm->WK_Komoku()->CurrentRow(), 1);
  EXPECT_EQ(states(dm->Q_KShosai(), "詳細名称"), "点滴- 清拭-");
  tick(w->DBCtrlGridShosai, 1, "DBCheckBoxShosaiSelect");
  EXPECT_EQ(states(dm->WK_Komoku(), "項目名称"), "観察+ 処置? 指導-");
  // A partly ticked item whose only ticked detail is cleared stays partly ticked.
  m.exec("UPDATE WK_項目情報 SET CheckSelect = NULL WHERE 項目番号 = 3");
  dm->ReopenKomoku();
  EXPECT_EQ(states(dm->WK_Komoku(), "項目名称"), "観察+ 処置? 指導?");

  // A missing folder is refused before anything is written.
  QTemporaryDir target;
  TSelectiveBackup* s = w->Selection();
  s->HisComboBoxTargetDir->setCurrentText(target.path() + "/none");
  s->BitBtnKobetsuExecute->click();
  EXPECT_EQ(dialogs.lastText(), "バックアップ先フォルダは存在しません。再選択してください");
  EXPECT_FALSE(QFileInfo::exists(target.path() + "/none"));

  s->HisComboBoxTargetDir->setCurrentText(target.path());
  dialogs.clear();
  s->BitBtnKobetsuExecute->click();
  EXPECT_EQ(dialogs.texts(), (QStringList{"処理を開始します。よろしいですか？", "個別バックアップ 正常終了"}));
  db::Connection b{test::LocationOf(target.path())};
  // The partly ticked item without ticked details goes without details.
  EXPECT_EQ(komokuTable(b), "1:1:観察 2:2:処置 3:3:指導");
  EXPECT_EQ(shosaiTable(b), "1/1:1:体温: 1/3:3:血圧: 2/2:2:清拭:");
  EXPECT_EQ(s->HisComboBoxTargetDir->history().value(0), target.path());

  // Back to the master data control menu, the masters untouched.
  w->BitBtnEnd->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(komokuTable(m), "1:1:観察 2:2:処置 3:3:指導");
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|1|MC"});
}

TEST_F(ItemSelectWindows, TheRestoreWindowAddsTheChosenItemsOfTheDaysAutomaticBackup) {
  const QDate day(2026, 12, 11);
  {
    SilentView view;
    TExitMaintenance end(view);
    // Without plans only the master archive is written (the plan archive's failure is said).
    end.MakeAutoBackup(day);
    ASSERT_FALSE(end.MasterArchive.isEmpty()) << view.errors.join('\n').toStdString();
  }
  m.exec("DELETE FROM D_項目情報");
  m.exec("DELETE FROM D_項目詳細");
  addKomoku(m, {{4, 1, "退院", {{1, 1, "説明"}}}});

  auto w = open<TFormKomokuMainteRestore>({"itemwell", "RESTORE"});
  TLMCKomoku* dm = w->LMCKomoku();
  TSelectiveBackup* s = w->Selection();
  EXPECT_EQ(w->windowTitle(), "Lumera 看護項目 個別回復（追加）");
  EXPECT_EQ(dm->WK_Komoku()->rowCount(), 0);
  // Nothing loaded: nothing to run.
  s->BitBtnKobetsuExecute->click();
  EXPECT_EQ(dialogs.lastText(), "対象データがありません。処理を終了します。");

  auto choose = [](TFormSelectBackupDate* f) {
    ASSERT_GE(f->ListBoxDate->count(), 1);
    EXPECT_EQ(f->ListBoxDate->item(0)->text(), "2026/12/11");
    f->ListBoxDate->setCurrentRow(0);
    f->BitBtnSelect->click();
  };
  dialogs.clear();
  {
    const auto modal = test::onModal<TFormSelectBackupDate>(choose);
    s->BitBtnSelectFile->click();
  }
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_EQ(states(dm->WK_Komoku(), "項目名称"), "観察- 処置- 指導-");
  EXPECT_EQ(states(dm->Q_KShosai(), "詳細名称"), "体温- 脈拍- 血圧-");

  tick(w->DBCtrlGridSCKomoku, 0, "DBCheckBoxKamokuSelect");
  tick(w->DBCtrlGridSCKomoku, 2, "DBCheckBoxKamokuSelect");
  // The same day again: unpacked again, the ticks stay (no reload).
  {
    const auto modal = test::onModal<TFormSelectBackupDate>(choose);
    s->BitBtnSelectFile->click();
  }
  EXPECT_EQ(states(dm->WK_Komoku(), "項目名称"), "観察+ 処置- 指導+");

  s->BitBtnKobetsuExecute->click();
  EXPECT_EQ(dialogs.lastText(), "個別回復 正常終了");
  EXPECT_EQ(komokuTable(m), "4:1:退院 5:2:観察 6:3:指導");
  EXPECT_EQ(shosaiTable(m), "4/1:1:説明: 5/1:1:体温: 5/2:2:脈拍: 5/3:3:血圧: 6/1:1:食事:");
  EXPECT_TRUE(s->HisComboBoxTargetDir->history().isEmpty());
  w->close();
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|1|MC"});
}
