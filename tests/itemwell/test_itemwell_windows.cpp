// The care item program's windows: the limit of 20 items, the item and detail inputs and their
// close rules, double clicks on empty grids, the move of a detail to another item, the picture
// choice, and what closing the window writes and starts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "careplot/dadaM.h"
#include "common/LimitedInput.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "itemwell/KomokuInput.h"
#include "itemwell/LM_Komoku.h"
#include "itemwell/MainKomoku2.h"
#include "itemwell/SelectKomokuMoveTo.h"
#include "itemwell/ShosaiInput.h"
#include "platform/ui/dialogs.h"
#include "tests/itemwell/itemwell_testing.h"
#include "tests/support/masterwindow_testing.h"
#include "tests/support/widget_testing.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using test::addKomoku;
using test::komokuTable;
using test::shosaiTable;
using ui::Answer;

namespace {

// The question each input window asks before its edit is taken; compared word for word with what
// the scripted dialogs recorded.
const QString kUpdateQuestion = QStringLiteral("この内容で更新してもよろしいですか");
// The information notice for 新規 and 複製 when 20 items already exist.
const QString kLimitNotice = QStringLiteral("登録できる項目は20個までです。処理を中止します。");

// Notes whether a modal window of type T came up, and closes it; stops looking when it goes.
template <class T>
class ModalWatch {
 public:
  // Polling begins at construction, so the watch must exist before the click that could open a
  // window.
  ModalWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // qobject_cast yields null when no modal window is up or it is of another type, so only
      // windows of type T are noted and rejected. Rejecting ends their modal loop, so the click
      // returns.
      if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
        seen_ = true;
        w->reject();
      }
    });
    // Every 5 ms: the 30 ms wait after a click gives several chances to catch a window.
    timer_.start(5);
  }
  bool seen() const { return seen_; }

 private:
  // The timer is a member, so destroying the watch stops the polling and the lambda cannot outlive
  // the `this` it captures.
  QTimer timer_;
  bool seen_ = false;
};

// Windows are opened with the word list {"itemwell"} unless open() is given another. The helpers
// read the data module's work models: the items, and the details of the current item.
struct ItemWindows : test::MasterWindowFixture<TFormKomokuMainte2> {
  ItemWindows() : MasterWindowFixture({"itemwell"}) {}
  TLMCKomoku* dm() const { return w->LMCKomoku(); }
  WorkTableModel* items() const { return dm()->WK_Komoku(); }
  WorkTableModel* details() const { return dm()->Q_KShosai(); }
  QString currentItem() const { return items()->CurrentValue("項目名称").toString(); }
  QStringList shownDetails() const {
    QStringList out;
    for (int r = 0; r < details()->rowCount(); ++r) out << details()->Value(r, "詳細名称").toString();
    return out;
  }
  // Pictures are looked up in this folder. The trailing slash lets a file name be appended
  // directly.
  QString imageDir() const { return inst.root() + "/ImageData/"; }
  // Items numbered 1..n, each with display order equal to its number, named 項目1..項目n, and each
  // with one detail 詳細 numbered 1. For example, addItems(3) gives 項目1, 項目2 and 項目3.
  void addItems(int n) {
    QList<test::KomokuRow> rows;
    for (int i = 1; i <= n; ++i) rows << test::KomokuRow{i, i, QStringLiteral("項目%1").arg(i), {{1, 1, "詳細"}}};
    addKomoku(m, rows);
  }
  // The masters' files as they are on disk: changed by any write.
  QString masterFiles() const {
    QStringList out;
    for (const char* t : {"D_項目情報.db", "D_項目詳細.db"}) {
      const QFileInfo fi(inst.dataDir() + "/" + QString::fromUtf8(t));
      // Each entry reads "file:size:modified-ms". A rewrite that keeps the size still changes the
      // time, which is why the caller waits before opening.
      out << QStringLiteral("%1:%2:%3").arg(fi.fileName()).arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch());
    }
    return out.join(' ');
  }
};

}  // namespace

TEST_F(ItemWindows, TwentyItemsRefuseNewAndCopyWithTheNoticeAndNineteenTakeOneMore) {
  // Twenty items is exactly the limit.
  addItems(20);
  open();
  EXPECT_EQ(w->windowTitle(), "Lumera 看護項目 メンテナンス");
  for (QPushButton* b : {w->BitBtnKNew, w->BitBtnKCopy}) {
    dialogs.clear();
    // A fresh watch per button; an input window that opened despite the limit would be seen.
    ModalWatch<QDialog> watch;
    b->click();
    // Lets the watch poll several times before it is asked.
    QTest::qWait(30);
    EXPECT_FALSE(watch.seen()) << b->objectName().toStdString();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Information);
    EXPECT_EQ(dialogs.lastText(), kLimitNotice);
  }
  // A refused 新規 or 複製 counts as no change.
  EXPECT_EQ(w->ChangeCount(), 0);

  // 19 items: a copy is one more, with its item's details.
  ASSERT_EQ(dm()->DeleteKomoku(20), 0);
  ASSERT_EQ(dm()->DeleteShosaiOf(20), 0);
  // The reopen returns the row count, 19 once item 20 and its details are gone.
  ASSERT_EQ(dm()->ReopenKomoku(), 19);
  // Item 3 becomes the current row and so the copy's source.
  items()->Locate("項目番号", 3);
  dialogs.clear();
  // The handler is registered before the click; a copy opens the input without the delete button,
  // prefilled with the source's name.
  const auto modal1 = test::onModal<TFormKomokuInput>([](TFormKomokuInput* in) {
    EXPECT_TRUE(in->BitBtnDel->isHidden());
    EXPECT_EQ(in->EditKomoku->text(), "項目3");
    in->EditKomoku->setText("項目3の複製");
    in->BitBtnOK->click();
  });
  w->BitBtnKCopy->click();
  // The copy asks two questions in this order: first about copying the details, then the update
  // question.
  EXPECT_EQ(dialogs.texts(), (QStringList{"関連する詳細もすべて複製します。よろしいですか", kUpdateQuestion}));
  ASSERT_EQ(items()->rowCount(), 20);
  EXPECT_EQ(currentItem(), "項目3の複製");
  // After item 20 was deleted, the highest number is 19, so the copy takes 19 + 1 = 20.
  EXPECT_EQ(items()->CurrentValue("項目番号").toInt(), 20);
  EXPECT_EQ(shownDetails(), QStringList{"詳細"});
  EXPECT_EQ(w->KomokuChangeCount(), 1);
  // …and then the limit holds again.
  dialogs.clear();
  // Twenty items again, so 新規 is refused once more.
  w->BitBtnKNew->click();
  EXPECT_EQ(dialogs.lastText(), kLimitNotice);
}

TEST_F(ItemWindows, TheItemInputsCloseBoxAsksAndTakesTheNameAndAnEmptyNameCannotBeConfirmed) {
  open();
  // An empty name: the window stays open with the name field focused.
  bool stayed = false;
  const auto modal2 = test::onModal<TFormKomokuInput>([&](TFormKomokuInput* in) {
    in->EditKomoku->clear();
    in->BitBtnOK->click();
    // Checked right after OK: with an empty name the window must still be showing.
    stayed = in->isVisible();
    EXPECT_EQ(in->focusWidget(), in->EditKomoku);
    // Cancel ends the modal loop, so the click on 新規 returns.
    in->BitBtnCancel->click();
  });
  w->BitBtnKNew->click();
  EXPECT_TRUE(stayed);
  EXPECT_EQ(dialogs.texts(), QStringList{"項目名称を入力してください"});
  // The cancelled entry adds no item.
  EXPECT_EQ(items()->rowCount(), 0);
  EXPECT_EQ(w->ChangeCount(), 0);

  // The close box counts as 更新: it asks, and Yes takes the name as entered.
  dialogs.clear();
  const auto modal3 = test::onModal<TFormKomokuInput>([](TFormKomokuInput* in) {
    test::typeInto(in->EditKomoku, "観察");
    // Closing with the close box goes through the update question; the scripted answer is Yes
    // unless set otherwise.
    in->close();
  });
  w->BitBtnKNew->click();
  EXPECT_EQ(dialogs.texts(), QStringList{kUpdateQuestion});
  ASSERT_EQ(items()->rowCount(), 1);
  EXPECT_EQ(currentItem(), "観察");
  EXPECT_EQ(w->KomokuChangeCount(), 1);

  // No keeps the window open; Esc is キャンセル.
  dialogs.clear();
  // The No answers only the next question.
  dialogs.answerNext(Answer::No);
  bool stillOpen = false;
  const auto modal4 = test::onModal<TFormKomokuInput>([&](TFormKomokuInput* in) {
    // 修正 shows the delete button, unlike 新規.
    EXPECT_FALSE(in->BitBtnDel->isHidden());
    in->EditKomoku->setText("観察２");
    in->close();
    stillOpen = in->isVisible();
    // Esc cancels, so the name stays 観察 despite the text typed.
    QTest::keyClick(in, Qt::Key_Escape);
  });
  w->BitBtnKModify->click();
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(currentItem(), "観察");
  // The field holds 30 bytes.
  EXPECT_EQ(qobject_cast<const TSjisValidator*>(w->FormKomokuInput()->EditKomoku->validator())->maxBytes(), 30);
}

TEST_F(ItemWindows, DoubleClicksOnEmptyGridsOpenTheNewEntryInputs) {
  open();
  bool itemInput = false, detailInput = false;
  const auto modal5 = test::onModal<TFormKomokuInput>([&](TFormKomokuInput* in) {
    itemInput = in->BitBtnDel->isHidden() && in->EditKomoku->text().isEmpty();
    in->EditKomoku->setText("観察");
    in->BitBtnOK->click();
  });
  // A double click on the empty viewport hits no record.
  QTest::mouseDClick(w->DBCtrlGridSCKomoku->viewport(), Qt::LeftButton);
  EXPECT_TRUE(itemInput);
  ASSERT_EQ(items()->rowCount(), 1);
  // A new item starts with no details.
  EXPECT_EQ(details()->rowCount(), 0);
  // Only 新規 of the detail buttons.
  EXPECT_TRUE(w->BitBtnSNew->isEnabled());
  EXPECT_FALSE(w->BitBtnSModify->isEnabled());
  EXPECT_FALSE(w->BitBtnSMoveToOtherKomoku->isEnabled());

  const auto modal6 = test::onModal<TFormShosaiInput>([&](TFormShosaiInput* in) {
    detailInput = in->BitBtnDel->isHidden() && in->EditShosai->text().isEmpty();
    // Cancel leaves the detail count at zero.
    in->BitBtnCancel->click();
  });
  QTest::mouseDClick(w->DBCtrlGridShosai->viewport(), Qt::LeftButton);
  EXPECT_TRUE(detailInput);
  EXPECT_EQ(w->ShosaiChangeCount(), 0);
}

TEST_F(ItemWindows, AWindowClosedWithoutAnEditWritesNothingAndTheLauncherComesBack) {
  addItems(3);
  // Taken before the window opens, so any write made by the window changes it.
  const QString before = masterFiles();
  QTest::qWait(20);  // a write now would show in the times
  open();
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(masterFiles(), before);
  // No pre-save copy appears in Work, because nothing was saved.
  EXPECT_TRUE(QDir(inst.root() + "/Work").entryList({"*.db"}, QDir::Files).isEmpty());
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|0|"});
  EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(ItemWindows, TheMaintenanceWindowOpenedWithABackupWordReturnsToTheMasterMenu) {
  open({"itemwell", "BKUP"});
  // With BKUP the title label stays the plain maintenance title; only the return target changes.
  EXPECT_EQ(w->LabelTitle->text(), "看護項目 メンテナンス");
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|1|MC"});
}

TEST_F(ItemWindows, ADetailMovedToAnotherItemEndsAsTheLastOfItsDetails) {
  addKomoku(m, {{1, 1, "観察", {{1, 1, "体温"}, {2, 2, "脈拍"}}}, {2, 2, "処置", {{1, 1, "点滴"}, {2, 2, "清拭"}}}});
  open();
  ASSERT_EQ(shownDetails(), (QStringList{"体温", "脈拍"}));
  // The handler lives only for the one click inside the lambda: it picks the target row in the
  // move-to window and confirms.
  auto moveTo = [&](int targetRow) {
    const auto modal7 = test::onModal<TFormSelectKomokuMoveTo>([targetRow](TFormSelectKomokuMoveTo* s) {
      EXPECT_EQ(s->windowTitle(), "Lumera 看護項目 メンテナンス/詳細移動");
      s->DBCtrlGridSC1->setCurrentRow(targetRow);
      s->BitBtnSelect->click();
    });
    w->BitBtnSMoveToOtherKomoku->click();
  };
  // Moves the current detail, 体温 of 観察, to 処置 on row 1.
  moveTo(1);
  // The item grid stands on the target; the moved detail is its last, under a new number.
  EXPECT_EQ(w->DBCtrlGridSCKomoku->currentRow(), 1);
  EXPECT_EQ(currentItem(), "処置");
  EXPECT_EQ(shownDetails(), (QStringList{"点滴", "清拭", "体温"}));
  EXPECT_EQ(details()->CurrentRow(), 2);
  // 処置's details are numbered 1 and 2, so the moved one takes 3.
  EXPECT_EQ(details()->CurrentValue("詳細番号").toInt(), 3);
  EXPECT_EQ(w->ShosaiChangeCount(), 1);

  // The source left without details offers only 新規 among the detail buttons.
  w->DBCtrlGridSCKomoku->setCurrentRow(0);
  ASSERT_EQ(shownDetails(), QStringList{"脈拍"});
  moveTo(1);
  w->DBCtrlGridSCKomoku->setCurrentRow(0);
  EXPECT_TRUE(shownDetails().isEmpty());
  EXPECT_TRUE(w->BitBtnSNew->isEnabled());
  // Each of these needs a current detail, so all are off.
  for (QPushButton* b : {w->BitBtnSCopy, w->BitBtnSModify, w->BitBtnSMoveToOtherKomoku, w->BitBtnSUp, w->BitBtnSDown})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

  // Cancel moves nothing.
  w->DBCtrlGridSCKomoku->setCurrentRow(1);
  const auto modal8 = test::onModal<TFormSelectKomokuMoveTo>([](TFormSelectKomokuMoveTo* s) { s->BitBtnCancel->click(); });
  w->BitBtnSMoveToOtherKomoku->click();
  // Both moved details are 処置's last two, in the order they arrived.
  EXPECT_EQ(shownDetails(), (QStringList{"点滴", "清拭", "体温", "脈拍"}));
}

TEST_F(ItemWindows, ThePictureListOffersWhatTheFieldHoldsAndAMissingPictureIsShown) {
  test::writeFile(imageDir() + "kansatsu.bmp", test::bmpBytes(Qt::darkCyan));
  test::writeFile(imageDir() + "abcdefghijklmnop.bmp", test::bmpBytes(Qt::darkRed));   // 20 bytes
  test::writeFile(imageDir() + "abcdefghijklmnopq.bmp", test::bmpBytes(Qt::darkRed));  // 21 bytes
  // The fourth text of a detail is its picture name: a missing file, a file whose name differs
  // only in case, and no picture.
  addKomoku(m, {{1, 1, "観察", {{1, 1, "体温", "", "", "gone.bmp"}, {2, 2, "脈拍", "", "", "KANSATSU.BMP"}, {3, 3, "清拭"}}}});
  open();

  // Filled inside the handler and checked after the click returns.
  struct Seen {
    QStringList offered;
    bool ari = false, warning = false, listOn = false;
    QString chosen, path;
  };
  auto look = [](TFormShosaiInput* in, Seen* s) {
    for (int i = 0; i < in->ComboBoxExGazo->count(); ++i) {
      s->offered << in->ComboBoxExGazo->itemText(i);
      // Every offered entry carries a 40×40 icon.
      EXPECT_EQ(in->ComboBoxExGazo->itemIcon(i).availableSizes().value(0), QSize(40, 40));
    }
    s->ari = in->RadioButtonAri->isChecked();
    s->warning = in->LabelGazoError->isVisible();
    s->listOn = in->ComboBoxExGazo->isEnabled();
    s->chosen = in->ComboBoxExGazo->currentText();
    s->path = in->MemoGazoPath->toPlainText();
  };

  // The picture file was removed: "あり" with the warning.
  Seen gone;
  const auto modal9 = test::onModal<TFormShosaiInput>([&](TFormShosaiInput* in) {
    look(in, &gone);
    EXPECT_EQ(in->LabelGazoError->text(), "画像ファイルがありません。\n他のものを選択してください。");
    in->BitBtnCancel->click();
  });
  // Opens the detail input for the current detail, row 0 (体温, whose picture file is missing).
  w->BitBtnSModifyClick();
  // The 21-byte name is left out; only names that fit the field are offered.
  EXPECT_EQ(gone.offered, (QStringList{"abcdefghijklmnop.bmp", "kansatsu.bmp"}));
  EXPECT_TRUE(gone.ari);
  EXPECT_TRUE(gone.warning);
  EXPECT_TRUE(gone.listOn);
  // Nothing is chosen, since gone.bmp is not among the offered files.
  EXPECT_TRUE(gone.chosen.isEmpty());
  EXPECT_EQ(gone.path, imageDir());

  // A name in other case finds its picture; "なし" clears it and the update stores no picture.
  details()->SetCurrentRow(1);
  Seen found;
  const auto modal10 = test::onModal<TFormShosaiInput>([&](TFormShosaiInput* in) {
    look(in, &found);
    in->RadioButtonNashi->click();
    EXPECT_TRUE(in->EditGazo->text().isEmpty());
    EXPECT_FALSE(in->ComboBoxExGazo->isEnabled());
    in->BitBtnOK->click();
  });
  w->BitBtnSModifyClick();
  EXPECT_TRUE(found.ari);
  EXPECT_FALSE(found.warning);
  EXPECT_EQ(found.chosen, "kansatsu.bmp");
  // After なし, the stored picture name is null.
  EXPECT_TRUE(details()->Value(1, "画像番号1").isNull());

  // A detail without a picture: "なし", the list off; choosing one stores its name and picture.
  details()->SetCurrentRow(2);
  Seen none;
  const auto modal11 = test::onModal<TFormShosaiInput>([&](TFormShosaiInput* in) {
    look(in, &none);
    in->RadioButtonAri->click();
    in->ComboBoxExGazo->setCurrentIndex(1);
    // The change handler is called directly so the name field takes entry 1, kansatsu.bmp.
    in->ComboBoxExGazoChange(1);
    EXPECT_EQ(in->EditGazo->text(), "kansatsu.bmp");
    in->BitBtnOK->click();
  });
  w->BitBtnSModifyClick();
  EXPECT_FALSE(none.ari);
  EXPECT_FALSE(none.listOn);
  EXPECT_FALSE(none.warning);
  EXPECT_EQ(details()->Value(2, "画像番号1").toString(), "kansatsu.bmp");
  // The stored picture is the file's bytes.
  EXPECT_EQ(details()->Value(2, "GazoWK2").toByteArray(), test::bmpBytes(Qt::darkCyan));
  // The detail grid shows the picture.
  QWidget* panel = w->DBCtrlGridShosai->panelForRow(2);
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->findChild<QLabel*>("DBImage1")->pixmap().isNull());
}

TEST_F(ItemWindows, EditsReachThePlanEditorOnlyWhenTheWindowClosesAndAFailedSaveAsks) {
  addKomoku(m, {{1, 1, "観察", {{1, 1, "体温"}}}});
  open();
  // A new detail under the current item 観察, with its patient text.
  const auto modal12 = test::onModal<TFormShosaiInput>([](TFormShosaiInput* in) {
    in->EditShosai->setText("脈拍");
    test::typeInto(in->MemoKanja, "脈を測ります。");
    in->BitBtnOK->click();
  });
  w->BitBtnSNew->click();
  const auto modal13 = test::onModal<TFormKomokuInput>([](TFormKomokuInput* in) {
    in->EditKomoku->setText("処置");
    in->BitBtnOK->click();
  });
  w->BitBtnKNew->click();
  // 処置 was appended last, so one move up puts it first.
  w->BitBtnKUp->click();  // 処置 before 観察
  // Two item changes, the addition and the move; one detail change.
  EXPECT_EQ(w->KomokuChangeCount(), 2);
  EXPECT_EQ(w->ShosaiChangeCount(), 1);

  // What the plan editor reads.
  TC_DB plan;
  db::Rows r;
  // Before closing, the plan editor still sees only 観察: edits stay in the work tables until the
  // window closes.
  ASSERT_EQ(plan.QueryKomokuInfo(r), 0) << plan.ErrMsg.toStdString();
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r.value(0, "項目名称").toString(), "観察");

  // Another program holds the detail master: the save fails, the question says why, and No
  // keeps the window open with the edits.
  {
    // A child process holds the detail master open; the ready line says it has it.
    auto child = test::startChild("komoku-hold-table", {inst.dataDir(), "D_項目詳細"});
    ASSERT_TRUE(child->waitForReadyRead(10000));
    ASSERT_EQ(child->readLine().trimmed(), "ready");
    dialogs.clear();
    // No on the save-error question keeps the window.
    dialogs.answerNext(Answer::No);
    w->BitBtnEnd->click();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(dialogs.shown()[0].buttons, ui::Buttons::YesNo);
    EXPECT_TRUE(dialogs.lastText().startsWith("項目マスタ：保存エラー（")) << dialogs.lastText().toStdString();
    EXPECT_TRUE(dialogs.lastText().contains("D_項目詳細"));
    EXPECT_TRUE(dialogs.lastText().endsWith("）\n処理を終了し画面を閉じますか？"));
    EXPECT_TRUE(w->isVisible());
    // No launcher start was recorded, because the window stayed open.
    EXPECT_TRUE(bin.markerLines().isEmpty());
    // Killing the child releases the table, so the next close can save.
    child->kill();
    child->waitForFinished();
  }
  // The failed save left the masters as they were.
  ASSERT_EQ(plan.QueryKomokuInfo(r), 0);
  EXPECT_EQ(r.size(), 1);

  // Once nobody holds it, closing saves and the launcher comes back.
  dialogs.clear();
  // No question this time: the save succeeds and the window closes.
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|0|"});
  ASSERT_EQ(plan.QueryKomokuInfo(r), 0);
  ASSERT_EQ(r.size(), 2);
  // Display order puts 処置 before 観察.
  EXPECT_EQ(r.value(0, "項目名称").toString(), "処置");
  EXPECT_EQ(r.value(1, "項目名称").toString(), "観察");
  db::Rows d;
  // Item 1 is 観察, now with 体温 and 脈拍.
  ASSERT_EQ(plan.Smaster(1, d), 0);
  ASSERT_EQ(d.size(), 2);
  EXPECT_EQ(d.value(1, "詳細名称").toString(), "脈拍");
  // The patient text typed into MemoKanja is stored as 患者向.
  EXPECT_EQ(d.value(1, "患者向").toString(), "脈を測ります。");
}
