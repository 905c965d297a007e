// The date explanation program's windows: the maintenance window on an empty master, its input
// and close rules, moves that count, and the selective backup and restore windows with their
// ticks, folders, history and automatic backups.
#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QCoreApplication>

#include "careplot/dadaM.h"
#include "common/SelectBackUpDate.h"
#include "common/SelectiveBackup.h"
#include "common/UnitHisComboBox.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "daynotes/HizukeSInput.h"
#include "daynotes/LM_HizukeSetsumei.h"
#include "daynotes/MainHizukeS.h"
#include "daynotes/MainHizukeSBKUP.h"
#include "daynotes/MainHizukeSRestore.h"
#include "lumera/ExitMaintenance.h"
#include "platform/db/lock.h"
#include "platform/ui/dialogs.h"
#include "tests/daynotes/daynotes_testing.h"
#include "tests/support/widget_testing.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using test::addHizukeS;
using test::hizukeSTable;
using ui::Answer;

namespace {

// Notes whether a modal window of type T came up, and closes it.
template <class T>
class ModalWatch {
 public:
  // Polls every 5 ms for the active modal widget and rejects any that is a T, so a watched dialog
  // can never block the test; the timer only fires while an event loop runs, as inside
  // QTest::qWait.
  ModalWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // qobject_cast gives null when no modal window is up or it is of another type, and then
      // nothing is recorded.
      if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
        seen_ = true;
        w->reject();
      }
    });
    timer_.start(5);
  }
  bool seen() const { return seen_; }

 private:
  QTimer timer_;
  // Once set, seen_ stays true for the life of the watch; it is never reset.
  bool seen_ = false;
};

// Gathers every message text into errors instead of showing a box, and ignores progress, so the
// automatic backup can run with no window open.
class SilentView : public TExitMaintenanceView {
 public:
  void Progress(int) override {}
  void ErrorBox(const QString& t) override { errors << t; }
  void PlainBox(const QString& t) override { errors << t; }
  void InfoBox(const QString& t) override { errors << t; }
  QStringList errors;
};

struct DaynotesWindows : ::testing::Test {
  test::TempInstall inst;
  test::PrivateRuntime rt;
  test::StandInFolder bin;
  ui::ScriptedDialogs dialogs;
  db::Connection m{inst.data()};

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    // The tests later wait for markers that start with "lumera" (for example "lumera|0|") to check
    // that a closed window handed over to the launcher.
    bin.addRecorder("lumera");
  }
  template <class W>
  std::unique_ptr<W> open(const QStringList& args) {
    auto w = std::make_unique<W>(args);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  // Reads the 説明 column of the work model row by row, which is the order the grid shows.
  static QStringList shown(TFormHizukeSMainteBasic* w) {
    QStringList out;
    WorkTableModel* model = w->LMCHizukeS()->WK_HizukeSetsumei();
    for (int r = 0; r < model->rowCount(); ++r) out << model->Value(r, "説明").toString();
    return out;
  }
  // One Checked value per work row, compared by the tests against lists of bools.
  static QList<QVariant> ticks(TFormHizukeSMainteBasic* w) {
    QList<QVariant> out;
    WorkTableModel* model = w->LMCHizukeS()->WK_HizukeSetsumei();
    for (int r = 0; r < model->rowCount(); ++r) out << model->Checked(r);
    return out;
  }
  // The history file shared by the backup and restore windows.
  QString historyPath() const { return QDir(bin.path()).filePath("HisComboBoxTarget.His"); }
  static void setHistoryDir(TSelectiveBackup* s, const QString& dir) { s->HisComboBoxTargetDir->setProgramDir(dir); }
};

}  // namespace

TEST_F(DaynotesWindows, AnEmptyMasterDisablesTheButtonsIgnoresDoubleClicksAndTakesAFirstEntry) {
  auto w = open<TFormHizukeSMainte>({"daynotes"});
  EXPECT_EQ(w->windowTitle(), "Lumera 日付説明マスタメンテナンス");
  EXPECT_EQ(w->size(), QSize(481, 641));
  // With no entries there is nothing to modify or move, so only the new-entry button is enabled.
  EXPECT_FALSE(w->BitBtnHSModify->isEnabled());
  EXPECT_FALSE(w->BitBtnKUp->isEnabled());
  EXPECT_FALSE(w->BitBtnKDown->isEnabled());
  EXPECT_TRUE(w->BitBtnHSNew->isEnabled());
  {
    // The watch lives only for this block; 30 ms of waiting gives its timer several chances to see
    // a dialog opened by the double click.
    ModalWatch<QDialog> watch;
    QTest::mouseDClick(w->DBCtrlGridSC1->viewport(), Qt::LeftButton);
    QTest::qWait(30);
    EXPECT_FALSE(watch.seen());
  }
  EXPECT_EQ(w->ChangeCount(), 0);

  bool fresh = false;
  // The handler runs once the input window is modal; fresh is true only when it opened in
  // new-entry mode, with the delete button hidden and an empty text.
  const auto modal = test::onModal<TFormHizukeSInput>([&](TFormHizukeSInput* in) {
    fresh = in->BitBtnDel->isHidden() && in->EditKomoku->text().isEmpty();
    EXPECT_EQ(in->windowTitle(), "Lumera 日付説明　新規/修正");
    // Empty: refused with the message, the window stays.
    in->BitBtnOK->click();
    EXPECT_TRUE(in->isVisible());
    test::typeInto(in->EditKomoku, "入院日");
    in->BitBtnOK->click();
  });
  w->BitBtnHSNew->click();
  EXPECT_TRUE(fresh);
  EXPECT_EQ(dialogs.texts(), (QStringList{"日付説明を入力してください", "この内容で更新してもよろしいですか"}));
  // The new entry goes only to the work table as code 1 at order 1; the master is written on
  // close, as the next lines check.
  EXPECT_EQ(hizukeSTable(m, "WK_日付説明"), "1:1:入院日");
  EXPECT_TRUE(w->BitBtnHSModify->isEnabled());
  EXPECT_EQ(w->ChangeCount(), 1);

  // Closing writes the master and hands over to the launcher.
  w->close();
  EXPECT_EQ(hizukeSTable(m), "1:1:入院日");
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|0|"});
}

TEST_F(DaynotesWindows, TheInputTakesSixteenBytesAndNoMore) {
  auto w = open<TFormHizukeSMainte>({"daynotes"});
  // The input window is reached directly, without opening it modally, so the byte limit can be
  // tried on its edit.
  QLineEdit* e = w->FormHizukeSInput()->EditKomoku;
  const struct {
    QString typed;
    QString kept;
  } cases[] = {
      {"あいうえおかきく", "あいうえおかきく"},        // 16 bytes
      {"あいうえおかきくけ", "あいうえおかきく"},      // 18 bytes: the last cannot be typed
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"},       // 17 half-width
      {"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁ", "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀ"},     // half-width kana are one byte each
  };
  // Full-width characters count two bytes and half-width ones one: eight full-width make 16, so a
  // ninth cannot be typed; of 17 half-width characters the 17th is dropped.
  for (const auto& c : cases) {
    // Cleared before each case, so the previous text does not count against the limit.
    e->clear();
    test::typeInto(e, c.typed);
    EXPECT_EQ(e->text(), c.kept) << c.typed.toStdString();
  }
}

TEST_F(DaynotesWindows, MovesAtTheEndsChangeNothingButCountSoClosingWritesTheMaster) {
  addHizukeS(m, {{1, 1, "A"}, {2, 2, "B"}, {3, 3, "C"}});
  const QDateTime before = QFileInfo(inst.dataDir() + "/S_日付説明.db").lastModified();
  QTest::qWait(20);  // a write now shows in the time
  auto w = open<TFormHizukeSMainte>({"daynotes"});
  // Up on the first entry and down on the last leave the order as it was, yet each press counts as
  // a change.
  w->BitBtnKUp->click();  // on the first entry
  w->LMCHizukeS()->WK_HizukeSetsumei()->Last();
  w->BitBtnKDown->click();
  EXPECT_EQ(shown(w.get()), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(w->ChangeCount(), 2);
  w->close();
  // The master file's time changed, so closing wrote it because the change count was above zero,
  // even with the same contents.
  EXPECT_NE(QFileInfo(inst.dataDir() + "/S_日付説明.db").lastModified(), before);
  EXPECT_EQ(hizukeSTable(m), "1:1:A 2:2:B 3:3:C");

  // A move keeps the moved entry current.
  w.reset();
  w = open<TFormHizukeSMainte>({"daynotes"});
  w->LMCHizukeS()->WK_HizukeSetsumei()->Locate("説明", "B");
  w->BitBtnKUp->click();
  EXPECT_EQ(shown(w.get()), (QStringList{"B", "A", "C"}));
  // The moved entry stays current: code 2 (B) before and after the move.
  EXPECT_EQ(w->LMCHizukeS()->CurrentCode(), 2);
  w->close();
  // The move exchanged the orders: B now holds order 1 and A order 2.
  EXPECT_EQ(hizukeSTable(m), "2:1:B 1:2:A 3:3:C");
}

TEST_F(DaynotesWindows, RenameAndDeleteThroughTheInputAndTheEditsReachThePlanEditorsLists) {
  addHizukeS(m, {{1, 1, "入院日"}, {2, 2, "手術日"}, {3, 3, "退院日"}});
  auto w = open<TFormHizukeSMainte>({"daynotes"});
  w->LMCHizukeS()->WK_HizukeSetsumei()->Locate("説明", "手術日");
  // The handler expects 手術日, the entry Locate made current, with delete shown because an existing
  // entry is being edited.
  const auto modal1 = test::onModal<TFormHizukeSInput>([](TFormHizukeSInput* in) {
    EXPECT_FALSE(in->BitBtnDel->isHidden());
    EXPECT_EQ(in->EditKomoku->text(), "手術日");
    in->EditKomoku->setText("手術前日");
    in->BitBtnOK->click();
  });
  QTest::mouseDClick(w->DBCtrlGridSC1->viewport(), Qt::LeftButton, {}, QPoint(40, 29 + 10));
  EXPECT_EQ(shown(w.get()), (QStringList{"入院日", "手術前日", "退院日"}));
  // A rename keeps the code, so the renamed entry is still code 2.
  EXPECT_EQ(w->LMCHizukeS()->CurrentCode(), 2);

  w->LMCHizukeS()->WK_HizukeSetsumei()->Locate("説明", "入院日");
  const auto modal2 = test::onModal<TFormHizukeSInput>([](TFormHizukeSInput* in) { in->BitBtnDel->click(); });
  // Cleared so that only the delete confirmation is compared.
  dialogs.clear();
  w->BitBtnHSModify->click();
  EXPECT_EQ(dialogs.texts(), QStringList{"本当に削除してよろしいですか"});
  EXPECT_EQ(shown(w.get()), (QStringList{"手術前日", "退院日"}));
  // The plan editor reads the master only: nothing yet.
  EXPECT_EQ(hizukeSTable(m), "1:1:入院日 2:2:手術日 3:3:退院日");
  w->close();
  TC_DB master;
  db::Rows offered;
  // Reads the master as the plan editors' lists do, after the close has written it; 0 means the
  // query succeeded.
  ASSERT_EQ(master.Q_HizukeSetsumei(offered), 0) << master.ErrMsg.toStdString();
  QStringList texts;
  for (int r = 0; r < offered.size(); ++r) texts << offered.value(r, "説明").toString();
  EXPECT_EQ(texts, (QStringList{"手術前日", "退院日"}));
}

TEST_F(DaynotesWindows, TheBackupWindowStartsAllTickedAndWritesWhatIsTicked) {
  addHizukeS(m, {{1, 1, "入院日"}, {2, 2, "手術日"}, {3, 3, "退院日"}});
  auto w = open<TFormHizukeSBKUP>({"daynotes", "BKUP"});
  TSelectiveBackup* s = w->Selection();
  setHistoryDir(s, bin.path());
  EXPECT_EQ(w->windowTitle(), "Lumera 日付説明 個別バックアップ");
  EXPECT_EQ(w->size(), QSize(800, 638));
  // Compared as QDir, so a different spelling of the same folder still matches.
  EXPECT_EQ(QDir(s->EditSystemDir->text()), QDir(inst.dataDir()));
  EXPECT_EQ(ticks(w.get()), (QList<QVariant>{true, true, true}));
  // A USB stick's folder shows whole in the folder box.
  const QString usb = "/media/kango/LUMERA_USB/Lumera_Backup/日付説明";
  QLineEdit* folderBox = s->HisComboBoxTargetDir->lineEdit();
  // The line edit must be wider than the text's advance plus 8 pixels, so the whole path can show.
  EXPECT_GT(folderBox->width(), folderBox->fontMetrics().horizontalAdvance(usb) + 8) << folderBox->width();

  // A folder that does not exist: refused before anything is written.
  QTemporaryDir target;
  // The execute is refused with the message, and the missing folder is not created.
  s->HisComboBoxTargetDir->setCurrentText(target.path() + "/none");
  s->BitBtnKobetsuExecute->click();
  EXPECT_EQ(dialogs.lastText(), "バックアップ先フォルダは存在しません。再選択してください");
  EXPECT_FALSE(QDir(target.path() + "/none").exists());

  // One tick taken off by a click on its box.
  QWidget* panel = w->DBCtrlGridSC1->panelForRow(1);
  ASSERT_NE(panel, nullptr);
  auto* box = panel->findChild<TTickBox*>("DBCheckBoxSelect");
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  EXPECT_EQ(ticks(w.get()), (QList<QVariant>{true, false, true}));
  // Spaces around the path are accepted, and the history keeps the path without them.
  s->HisComboBoxTargetDir->setCurrentText("  " + target.path() + " ");
  dialogs.clear();
  s->BitBtnKobetsuExecute->click();
  // The scripted dialogs let the confirmation go on unless answerNext says otherwise, so the run
  // reaches the success message.
  EXPECT_EQ(dialogs.texts(), (QStringList{"処理を開始します。よろしいですか？", "個別バックアップ 正常終了"}));
  db::Connection b{test::LocationOf(target.path())};
  // Backed-up entries keep their own codes and orders; the unticked code 2 is absent.
  EXPECT_EQ(hizukeSTable(b), "1:1:入院日 3:3:退院日");
  EXPECT_EQ(s->HisComboBoxTargetDir->history().value(0), target.path());

  // 全てを選択解除 then 実行: a table without rows.
  w->BitBtnAllSelKaijo->click();
  EXPECT_EQ(ticks(w.get()), (QList<QVariant>{false, false, false}));
  // With nothing ticked the backup table is still written, but empty.
  s->BitBtnKobetsuExecute->click();
  EXPECT_EQ(hizukeSTable(b), "");
  EXPECT_TRUE(test::LocationOf(target.path()).exists("S_日付説明"));
  w->BitBtnAllSel->click();
  EXPECT_EQ(ticks(w.get()), (QList<QVariant>{true, true, true}));

  // No: nothing written.
  dialogs.answerNext(Answer::No);
  dialogs.clear();
  s->BitBtnKobetsuExecute->click();
  EXPECT_EQ(dialogs.texts(), (QStringList{"処理を開始します。よろしいですか？", "処理を中止しました。"}));
  EXPECT_EQ(hizukeSTable(b), "");

  // The master is never written by this window; Esc ends it, back to the master data control
  // menu.
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(hizukeSTable(m), "1:1:入院日 2:2:手術日 3:3:退院日");
  // Esc hands over to the launcher with the marker that returns to the master data control menu.
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|1|MC"});
}

TEST_F(DaynotesWindows, TheBackupWindowRefusesTheDataFolderAndTheMasterKeepsItsEntries) {
  addHizukeS(m, {{1, 1, "入院日"}, {2, 2, "手術日"}, {3, 3, "退院日"}});
  auto w = open<TFormHizukeSBKUP>({"daynotes", "BKUP"});
  TSelectiveBackup* s = w->Selection();
  setHistoryDir(s, bin.path());
  w->BitBtnAllSelKaijo->click();
  // The tick is set in the work table by SQL, and ReopenWork, which returns the row count, makes
  // the model see it.
  m.exec("UPDATE \"WK_日付説明\" SET \"CheckSelect\" = 1 WHERE \"説明コード\" = '2'");
  ASSERT_EQ(w->LMCHizukeS()->ReopenWork(), 3);
  // The folder the window itself shows as the system's, typed through a link to it.
  QTemporaryDir links;
  // A link to the data folder makes the typed path differ from the one shown; it is refused all
  // the same, after the confirmation, giving two texts.
  ASSERT_TRUE(QFile::link(inst.dataDir(), links.path() + "/usb"));
  s->HisComboBoxTargetDir->setCurrentText(links.path() + "/usb");
  s->BitBtnKobetsuExecute->click();
  ASSERT_EQ(dialogs.texts().size(), 2) << dialogs.texts().join("|").toStdString();
  EXPECT_TRUE(dialogs.lastText().startsWith("個別バックアップ 異常終了:")) << dialogs.lastText().toStdString();
  EXPECT_TRUE(dialogs.lastText().contains("データフォルダ")) << dialogs.lastText().toStdString();
  EXPECT_EQ(hizukeSTable(m), "1:1:入院日 2:2:手術日 3:3:退院日");
  // A failed run does not add its folder to the history.
  EXPECT_TRUE(s->HisComboBoxTargetDir->history().isEmpty());
}

TEST_F(DaynotesWindows, AnEmptyBackupListRefusesToRunAndTheHistoryKeepsTenNewestFirst) {
  auto w = open<TFormHizukeSBKUP>({"daynotes", "BKUP"});
  TSelectiveBackup* s = w->Selection();
  setHistoryDir(s, bin.path());
  EXPECT_TRUE(shown(w.get()).isEmpty());
  // With no rows, select-all does nothing and execute shows only the no-data message, with no
  // confirmation.
  w->BitBtnAllSel->click();  // nothing on an empty list
  s->BitBtnKobetsuExecute->click();
  EXPECT_EQ(dialogs.texts(), QStringList{"対象データがありません。処理を終了します。"});

  addHizukeS(m, {{1, 1, "A"}});
  // The master gained a row after the window opened, so it is loaded again into the work table.
  ASSERT_EQ(w->LMCHizukeS()->LoadMasterToWork(), 0);
  w->SelectAll(true);
  QTemporaryDir root;
  QStringList folders;
  // Twelve folders run in turn; prepend keeps the list newest first, f12 down to f1, so the
  // history should be f12 to f3.
  for (int i = 1; i <= 12; ++i) {
    folders.prepend(root.path() + QStringLiteral("/f%1").arg(i));
    QDir().mkpath(folders.first());
    s->HisComboBoxTargetDir->setCurrentText(folders.first());
    s->BitBtnKobetsuExecute->click();
  }
  EXPECT_EQ(s->HisComboBoxTargetDir->history(), folders.mid(0, 10));
  EXPECT_EQ(s->HisComboBoxTargetDir->count(), 10);
}

TEST_F(DaynotesWindows, TheRestoreWindowReadsATypedFolderOnceTypingIsDoneAndAddsTwiceWhenRunTwice) {
  QTemporaryDir folder;
  {
    // The backup connection closes at the end of this block, before the window reads the folder.
    test::LocationOf(folder.path()).create(inst.data().structure("S_日付説明"));
    db::Connection b{test::LocationOf(folder.path())};
    addHizukeS(b, {{1, 1, "入院日"}, {2, 2, "手術日"}, {3, 3, "退院日"}});
  }
  // The master's highest code is 5 and its highest order is 5, so restored entries go to 6, 7 and
  // 8, each as both code and order.
  addHizukeS(m, {{5, 2, "X"}, {2, 5, "Y"}});
  auto w = open<TFormHizukeSRestore>({"daynotes", "RESTORE"});
  TSelectiveBackup* s = w->Selection();
  setHistoryDir(s, bin.path());
  EXPECT_EQ(w->windowTitle(), "Lumera 日付説明 個別回復（追加）");
  EXPECT_TRUE(s->RadioButtonFolder->isChecked());
  EXPECT_TRUE(shown(w.get()).isEmpty());
  EXPECT_TRUE(dialogs.shown().isEmpty());

  // Typing: no reading, no error box per character; Enter reads.
  QLineEdit* edit = s->HisComboBoxTargetDir->lineEdit();
  edit->setFocus();
  // Typed character by character: no read and no message happen while typing.
  QTest::keyClicks(edit, folder.path());
  EXPECT_TRUE(dialogs.shown().isEmpty());
  EXPECT_TRUE(shown(w.get()).isEmpty());
  // Return ends the typing; the folder is read once and every entry comes in ticked.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_EQ(shown(w.get()), (QStringList{"入院日", "手術日", "退院日"}));
  EXPECT_EQ(ticks(w.get()), (QList<QVariant>{true, true, true}));

  s->BitBtnKobetsuExecute->click();
  EXPECT_EQ(dialogs.lastText(), "個別回復 正常終了");
  EXPECT_EQ(hizukeSTable(m), "5:2:X 2:5:Y 6:6:入院日 7:7:手術日 8:8:退院日");
  EXPECT_EQ(s->HisComboBoxTargetDir->history().value(0), folder.path());
  // The list is not read again: a second 実行 adds the same entries again.
  s->BitBtnKobetsuExecute->click();
  // The second run adds after the new highest code and order 8: 9, 10 and 11.
  EXPECT_EQ(hizukeSTable(m), "5:2:X 2:5:Y 6:6:入院日 7:7:手術日 8:8:退院日 9:9:入院日 10:10:手術日 11:11:退院日");

  // A folder without the table: the load failure, once.
  QTemporaryDir empty;
  dialogs.clear();
  edit->setFocus();
  // Selecting all first makes the typed path replace the earlier one.
  edit->selectAll();
  QTest::keyClicks(edit, empty.path());
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_EQ(dialogs.shown().size(), 1);
  // The message parts are separated by \r, and the bracketed detail follows them.
  EXPECT_TRUE(dialogs.lastText().startsWith("指定のフォルダにバックアップファイルがない可能性があります。\r正しいバックアップ先を指定してください。\r\r["))
      << dialogs.lastText().toStdString();
  w->BitBtnEnd->click();
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|1|MC"});
}

// Another program replacing the table of a backup folder (a backup into it under way).
LUMERA_CHILD_MODE("hold-backup-table", [](const QStringList& a) {
  // Holds the named table of the given folder exclusively for as long as this process lives.
  auto lock = db::TableLock::exclusive(a[0], a[1]);
  // Flushed at once so that the parent's readChildLine sees "ready" while the lock is held.
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  // Keeps the lock well past the test's own steps; the parent kills the process before it ends.
  QThread::sleep(30);
  return 0;
});

TEST_F(DaynotesWindows, ABackupTableInUseIsSaidSoAndNotAsAFolderWithoutBackup) {
  QTemporaryDir folder;
  test::LocationOf(folder.path()).create(inst.data().structure("S_日付説明"));
  auto holder = test::startChild("hold-backup-table", {folder.path(), "S_日付説明"});
  // The window opens only after the child reports the lock is held.
  ASSERT_EQ(test::readChildLine(*holder), "ready");
  auto w = open<TFormHizukeSRestore>({"daynotes", "RESTORE"});
  TSelectiveBackup* s = w->Selection();
  setHistoryDir(s, bin.path());
  s->HisComboBoxTargetDir->setEditText(folder.path());
  // The change handler is called directly after the text is set, as when typing ends.
  s->HisComboBoxTargetDirChange();
  // The message is expected to name the holder by the first 15 characters of this test program's
  // file name.
  const QString child = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
  ASSERT_EQ(dialogs.shown().size(), 1);
  const QString text = dialogs.lastText();
  EXPECT_TRUE(text.endsWith("\nテーブル S_日付説明 は他のプログラムが使用中です（使用中のプログラム：" + child +
                            "）。そのプログラムを終了してから、もう一度実行してください。"))
      << text.toStdString();
  // Neither a folder without backup nor a broken table: the folder and the table are fine.
  EXPECT_FALSE(text.contains("バックアップファイルがない可能性")) << text.toStdString();
  EXPECT_FALSE(text.contains("構造が正しくない")) << text.toStdString();
  // The holder is killed and waited for before the folder is removed.
  holder->kill();
  test::waitEnded(*holder);
}

TEST_F(DaynotesWindows, TheRestoreWindowTakesTheDaysAutomaticBackupThatTheLaunchersEndWrote) {
  addHizukeS(m, {{1, 1, "入院日"}, {2, 2, "手術日"}});
  const QDate day(2026, 12, 10);
  {
    SilentView view;
    TExitMaintenance end(view);
    // Without plans only the master archive is written (the plan archive's failure is said).
    end.MakeAutoBackup(day);
    // An empty MasterArchive means the master archive was not written; the collected texts then
    // explain why.
    ASSERT_FALSE(end.MasterArchive.isEmpty()) << view.errors.join('\n').toStdString();
  }
  // The master is replaced by one other entry, so the restore adds after it.
  m.exec("DELETE FROM S_日付説明");
  addHizukeS(m, {{1, 1, "外泊"}});

  auto w = open<TFormHizukeSRestore>({"daynotes", "RESTORE"});
  TSelectiveBackup* s = w->Selection();
  setHistoryDir(s, bin.path());
  // An ASSERT failing inside this lambda returns only from the lambda, not from the test.
  auto choose = [](TFormSelectBackupDate* f) {
    ASSERT_GE(f->ListBoxDate->count(), 1);
    EXPECT_EQ(f->ListBoxDate->item(0)->text(), "2026/12/10");
    f->ListBoxDate->setCurrentRow(0);
    f->BitBtnSelect->click();
  };
  {
    const auto modal = test::onModal<TFormSelectBackupDate>(choose);
    s->BitBtnSelectFile->click();
  }
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_TRUE(s->RadioButtonAuto->isChecked());
  EXPECT_EQ(s->EditBackUpDate->text(), "2026/12/10");
  EXPECT_EQ(shown(w.get()), (QStringList{"入院日", "手術日"}));

  // The same day again: unpacked again, the list (with its ticks) not read again.
  w->LMCHizukeS()->SetAllSelect(false);
  w->LMCHizukeS()->ReopenWork();
  QFile::remove(s->WorkDir() + "/S_日付説明.db");
  {
    const auto modal = test::onModal<TFormSelectBackupDate>(choose);
    s->BitBtnSelectFile->click();
  }
  EXPECT_TRUE(QFileInfo::exists(s->WorkDir() + "/S_日付説明.db"));
  // The ticks stayed off, so the list was not read again, although the file was unpacked again.
  EXPECT_EQ(ticks(w.get()), (QList<QVariant>{false, false}));
  w->SelectAll(true);

  s->BitBtnKobetsuExecute->click();
  // The restored entries follow the highest code and order 1: 2 and 3.
  EXPECT_EQ(hizukeSTable(m), "1:1:外泊 2:2:入院日 3:3:手術日");
  // An automatic backup is no folder of the history.
  EXPECT_TRUE(s->HisComboBoxTargetDir->history().isEmpty());

  // The day's archive gone once the day was listed: the full path in the message, nothing read.
  const QString archive = s->BackupDir() + "/LM20261210M.lzh";
  dialogs.clear();
  {
    // The archive is removed while the date list is open, after the day has been listed.
    const auto modal = test::onModal<TFormSelectBackupDate>([&](TFormSelectBackupDate* f) {
      ASSERT_TRUE(QFile::remove(archive));
      choose(f);
    });
    s->BitBtnSelectFile->click();
  }
  EXPECT_EQ(dialogs.texts(), QStringList{"ファイルがありません。：" + archive + "\n処理を中止します。"});
  EXPECT_EQ(shown(w.get()), (QStringList{"入院日", "手術日"}));

  // A damaged archive: the archiver's number with its meaning, said once.
  {
    // 64 bytes of 0x7f stand as an archive for another day; the earlier one was removed, so this
    // is the only day listed.
    QFile bad(s->BackupDir() + "/LM20261211M.lzh");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(64, '\x7f'));
  }
  dialogs.clear();
  {
    const auto modal = test::onModal<TFormSelectBackupDate>([](TFormSelectBackupDate* f) {
      ASSERT_EQ(f->ListBoxDate->count(), 1);
      f->ListBoxDate->setCurrentRow(0);
      f->BitBtnSelect->click();
    });
    s->BitBtnSelectFile->click();
  }
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_TRUE(dialogs.lastText().startsWith("マスタ解凍エラー：")) << dialogs.lastText().toStdString();
  // The error word appears once, so the message is not doubled.
  EXPECT_EQ(dialogs.lastText().count("マスタ解凍エラー"), 1);
  EXPECT_TRUE(dialogs.lastText().endsWith("処理を中止します。")) << dialogs.lastText().toStdString();
  w->close();
}
