// The editor's item choice: category buttons from the item master, the detail list and its
// preview, the choice into a cell, 項目クリア, the one-step undo and input protection.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

#include "careplot/PlanWork.h"
#include "common/comDir.h"
#include "common/dbgridSC.h"
#include "tests/careplot/editor_fixture.h"

using namespace lumera;
using test::EditorFixture;
using ui::Answer;

namespace {

// One detail row as addItem writes it: the name, then the texts for the 患者向 and 職員向 columns, then
// the picture file name stored in 画像番号1.
struct Detail {
  const char* name;
  const char* kanja;
  const char* shokuin;
  const char* picture;
};

// Adds a picture folder holding two bitmaps to the editor fixture, plus helpers that fill the item
// master and click cells of the current row.
struct ItemsFixture : EditorFixture {
  QString imageDir;

  void SetUp() override {
    EditorFixture::SetUp();
    // GetImageDir returns 0 on success and leaves the reason in ErrMsg otherwise. File names are
    // appended to imageDir with no separator added.
    TLCDir dir;
    ASSERT_EQ(dir.GetImageDir(imageDir), 0) << dir.ErrMsg.toStdString();
    // Two 40×40 bitmaps in different colours, so kansatsu.bmp and tenteki.bmp exist on disk.
    // nothere.bmp, which the master also names, is given no file.
    QImage pic(40, 40, QImage::Format_RGB32);
    pic.fill(Qt::darkCyan);
    ASSERT_TRUE(pic.save(imageDir + "kansatsu.bmp", "BMP"));
    pic.fill(Qt::darkRed);
    ASSERT_TRUE(pic.save(imageDir + "tenteki.bmp", "BMP"));
  }
  // Inserts the item, then its details numbered from 1. Each detail's display order equals its
  // number, so the detail list shows them in the order given here.
  void addItem(int no, int order, const QString& name, const QList<Detail>& details = {}) {
    db::Connection m{inst.data()};
    m.exec(QStringLiteral("INSERT INTO \"D_項目情報\" (\"項目番号\", \"表示順\", \"項目名称\") VALUES (?,?,?)"), {no, order, name});
    int i = 0;
    for (const Detail& d : details) {
      ++i;
      m.exec(QStringLiteral("INSERT INTO \"D_項目詳細\" (\"項目番号\", \"詳細番号\", \"表示順\", \"詳細名称\", \"患者向\", "
                            "\"職員向\", \"画像番号1\") VALUES (?,?,?,?,?,?,?)"),
             {no, i, i, QString::fromUtf8(d.name), QString::fromUtf8(d.kanja), QString::fromUtf8(d.shokuin),
              QString::fromUtf8(d.picture)});
    }
  }
  // The usual small master: two items, one with a long name.
  void standardMaster() {
    // Item 1 covers the three picture cases: a file that exists, an empty name, and a name with no
    // file. Item 2's name is longer than a button caption, so its button reads 処置と点滴.
    addItem(1, 1, "観察",
            {{"バイタル測定", "体温を測ります。", "VS測定 1日3回", "kansatsu.bmp"},
             {"痛みの確認", "痛みをお聞きします。", "NRSで評価", ""},
             {"ドレーン観察", "管の液を見ます。", "排液の量・性状", "nothere.bmp"}});
    addItem(2, 2, "処置と点滴の管理", {{"点滴", "点滴をします。", "末梢ルート確保", "tenteki.bmp"}});
  }
  // Matches the visible caption, which is cut to five characters, not the whole item name. Returns
  // nullptr when no button carries it.
  QPushButton* categoryButton(const QString& caption) {
    for (QPushButton* b : editor->B)
      if (b->text() == caption) return b;
    return nullptr;
  }
  // Setting the current index of the detail list is what refreshes the preview and decides what a
  // later cell click writes.
  void chooseDetail(int i) { editor->DBGrid2->setCurrentIndex(editor->DBGrid2->model()->index(i, 0)); }
  // The ASSERT here only leaves this helper, so a missing widget fails the test without stopping
  // the caller.
  void click(const QString& control, int row = 0) {
    QWidget* w = cell(control, row);
    ASSERT_NE(w, nullptr) << control.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // Reads through the rows model; a null value comes back as an empty string.
  QString value(int row, int column) const { return editor->Rows()->Value(row, column).toString(); }
  // PlanCol::Day turns a day number and a field into the model column.
  QString day(int row, int d, PlanCol::DayField f) const { return value(row, PlanCol::Day(d, f)); }
};

// Display order is 24 − i, so item 23 has order 1 and item 5 has order 19. Item 40, added below
// with order 0, comes first. Then B[0] is item 40, B[1] is item 23, B[19] is item 5, and items 4
// to 1 (orders 20–23) get no button.
TEST_F(ItemsFixture, CategoryButtonsComeFromTheItemMasterInDisplayOrder) {
  // 23 items: the first twenty by display order fill B1 … B20, the rest are not shown.
  for (int i = 1; i <= 23; ++i) addItem(i, 24 - i, QStringLiteral("項目%1").arg(i, 2, 10, QLatin1Char('0')));
  // The names are kept in their own list so that the constData pointers stored in each Detail stay
  // valid. A temporary from toUtf8() would be gone before addItem reads it.
  QList<Detail> many;
  QList<QByteArray> names;
  for (int i = 1; i <= 25; ++i) names << QStringLiteral("詳細%1").arg(i).toUtf8();
  for (const QByteArray& n : names) many << Detail{n.constData(), "", "", ""};
  addItem(40, 0, "九文字の看護項目名", many);
  ASSERT_EQ(open("0", "0000101"), 0);

  // The caption is cut to five characters, while the tooltip keeps the whole name and the tag
  // property holds the item number.
  EXPECT_EQ(editor->B[0]->text(), "九文字の看");
  EXPECT_EQ(editor->B[0]->toolTip(), "九文字の看護項目名");
  EXPECT_EQ(editor->B[0]->property("tag").toInt(), 40);
  EXPECT_EQ(editor->B[1]->toolTip(), "項目23");
  EXPECT_EQ(editor->B[19]->toolTip(), "項目05");
  EXPECT_EQ(editor->B[19]->property("tag").toInt(), 5);
  // The first category is selected at opening, and its 25 details are all listed.
  EXPECT_EQ(editor->koumoku->text(), "九文字の看護項目名");
  EXPECT_EQ(editor->DBGrid2->model()->rowCount(), 25);
  EXPECT_EQ(editor->DBGrid2->model()->index(24, 0).data().toString(), "詳細25");

  // A detail of a nine-character item carries the whole name into the row.
  click("DBEdit1");
  EXPECT_EQ(value(0, PlanCol::Komoku), "九文字の看護項目名");
  EXPECT_EQ(day(0, 1, PlanCol::GamenMeisho), "詳細1");
}

// With one item in the master, every other button is blank with tag 0. B99 carries tag 99 and acts
// as 項目クリア.
TEST_F(ItemsFixture, ButtonsLeftOverAreEmpty) {
  addItem(7, 1, "観察");
  ASSERT_EQ(open("0", "0000101"), 0);
  EXPECT_EQ(editor->B[0]->text(), "観察");
  EXPECT_EQ(editor->B[1]->text(), "");
  EXPECT_EQ(editor->B[1]->property("tag").toInt(), 0);
  EXPECT_EQ(editor->B99->property("tag").toInt(), 99);
  // 項目クリア lists nothing.
  editor->B99->click();
  EXPECT_TRUE(editor->koumoku->text().isEmpty());
  EXPECT_EQ(editor->DBGrid2->model()->rowCount(), 0);
}

// Detail 0 names an existing file, so the picture shows and the info memo is hidden. Details 1 and
// 2 (empty name, missing file) hide the picture and explain why in the memo.
TEST_F(ItemsFixture, PreviewShowsTheTextsAndThePictureOrItsAbsence) {
  standardMaster();
  ASSERT_EQ(open("0", "0000101"), 0);
  chooseDetail(0);
  EXPECT_EQ(editor->MemoKanja->toPlainText(), "体温を測ります。");
  EXPECT_EQ(editor->MemoShokuin->toPlainText(), "VS測定 1日3回");
  EXPECT_FALSE(editor->Image1->isHidden());
  EXPECT_TRUE(editor->MemoGazoInfo->isHidden());
  for (int i : {1, 2}) {  // no picture number; a number naming no file
    chooseDetail(i);
    EXPECT_TRUE(editor->Image1->isHidden()) << i;
    EXPECT_FALSE(editor->MemoGazoInfo->isHidden()) << i;
    EXPECT_TRUE(editor->MemoGazoInfo->text().contains("(指定画像")) << i;
  }
}

// The master names differ in case from the files saved in SetUp, yet both must resolve.
TEST_F(ItemsFixture, APictureNameFindsItsFileWithoutRegardToCase) {
  // Names typed on the ward's old machines, where case never mattered.
  addItem(1, 1, "観察", {{"バイタル測定", "体温を測ります。", "VS測定", "KANSATSU.BMP"},
                         {"点滴", "点滴をします。", "", "Tenteki.Bmp"}});
  ASSERT_EQ(open("0", "0000101"), 0);
  for (int i : {0, 1}) {
    chooseDetail(i);
    EXPECT_FALSE(editor->Image1->isHidden()) << i;
    EXPECT_TRUE(editor->MemoGazoInfo->isHidden()) << i;
  }
  chooseDetail(0);
  click("DBEdit2");
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  // The cell keeps the name as the master has it, and shows the picture.
  EXPECT_EQ(day(0, 2, PlanCol::GazoNo), "KANSATSU.BMP");
  EXPECT_FALSE(cell<QLabel>("DBImage2")->pixmap().isNull());
  EXPECT_TRUE(editor->BitBtnUndo->isEnabled());
}

TEST_F(ItemsFixture, ChoosingFillsTheCellAndAsksBeforeChangingTheRowsItem) {
  standardMaster();
  ASSERT_EQ(open("0", "0000101"), 0);
  // Taken after opening, so only the increase caused by the choice is compared.
  const int before = editor->ChangeCount();

  // A row without item takes the selected item without a question.
  chooseDetail(0);
  click("DBEdit3");
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_EQ(value(0, PlanCol::Komoku), "観察");
  EXPECT_EQ(day(0, 3, PlanCol::GamenMeisho), "バイタル測定");
  EXPECT_EQ(day(0, 3, PlanCol::KanjaMuke), "体温を測ります。");
  EXPECT_EQ(day(0, 3, PlanCol::ShokuinMuke), "VS測定 1日3回");
  EXPECT_EQ(day(0, 3, PlanCol::GazoNo), "kansatsu.bmp");
  EXPECT_FALSE(cell<QLabel>("DBImage3")->pixmap().isNull());
  EXPECT_TRUE(editor->BitBtnUndo->isEnabled());
  EXPECT_GT(editor->ChangeCount(), before);

  // A detail of another item: the question names the row's item and the selected one.
  categoryButton("処置と点滴")->click();
  chooseDetail(0);
  // The answer is queued before the click. No leaves both the row's item and day 4 untouched.
  dialogs.answerNext(Answer::No);
  click("DBEdit4");
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Information);
  EXPECT_EQ(dialogs.lastText(), "この行の項目（観察）の詳細ではありません。\r\n項目を処置と点滴の管理へ変更しますか？");
  EXPECT_EQ(value(0, PlanCol::Komoku), "観察");
  EXPECT_TRUE(day(0, 4, PlanCol::GamenMeisho).isEmpty());

  dialogs.answerNext(Answer::Yes);
  click("DBEdit4");
  EXPECT_EQ(value(0, PlanCol::Komoku), "処置と点滴の管理");
  EXPECT_EQ(day(0, 4, PlanCol::GamenMeisho), "点滴");
  EXPECT_EQ(day(0, 4, PlanCol::GazoNo), "tenteki.bmp");

  // Undo puts the cell and the row's item back, once.
  editor->BitBtnUndo->click();
  EXPECT_EQ(value(0, PlanCol::Komoku), "観察");
  EXPECT_TRUE(day(0, 4, PlanCol::GamenMeisho).isEmpty());
  EXPECT_TRUE(day(0, 4, PlanCol::GazoNo).isEmpty());
  EXPECT_FALSE(editor->BitBtnUndo->isEnabled());
  EXPECT_EQ(day(0, 3, PlanCol::GamenMeisho), "バイタル測定");
}

TEST_F(ItemsFixture, ClearingEmptiesACellOrTheItemCell) {
  standardMaster();
  ASSERT_EQ(open("0", "0000101"), 0);
  chooseDetail(0);
  click("DBEdit2");
  click("DBEdit5");
  ASSERT_EQ(day(0, 5, PlanCol::GazoNo), "kansatsu.bmp");

  // With a category selected the item cell does nothing.
  click("DBEditKomoku");
  EXPECT_EQ(value(0, PlanCol::Komoku), "観察");

  // After 項目クリア a day cell click empties all four day fields and the picture without a question.
  // The row's item is kept.
  editor->B99->click();
  click("DBEdit5");
  EXPECT_TRUE(dialogs.shown().isEmpty());
  for (auto f : {PlanCol::GamenMeisho, PlanCol::KanjaMuke, PlanCol::ShokuinMuke, PlanCol::GazoNo})
    EXPECT_TRUE(day(0, 5, f).isEmpty()) << f;
  EXPECT_TRUE(cell<QLabel>("DBImage5")->pixmap().isNull());
  EXPECT_EQ(value(0, PlanCol::Komoku), "観察");

  // With no category, the item cell click clears only the item; the day texts of the row survive.
  click("DBEditKomoku");
  EXPECT_TRUE(value(0, PlanCol::Komoku).isEmpty());
  EXPECT_EQ(day(0, 2, PlanCol::GamenMeisho), "バイタル測定");
  // ... and undo gives the item back.
  ASSERT_TRUE(editor->BitBtnUndo->isEnabled());
  editor->BitBtnUndo->click();
  EXPECT_EQ(value(0, PlanCol::Komoku), "観察");
}

TEST_F(ItemsFixture, UndoIsOffAfterScrollingAndRefusedInAnotherWeek) {
  standardMaster();
  ASSERT_EQ(open("0", "0000101"), 0);
  // A second row is added so that the current row can be moved away and back, which switches undo
  // off.
  editor->BitBtnRowAdd->click();
  editor->DBCtrlGrid1->setCurrentRow(0);
  chooseDetail(1);
  click("DBEdit1");
  ASSERT_TRUE(editor->BitBtnUndo->isEnabled());
  editor->DBCtrlGrid1->setCurrentRow(1);
  editor->DBCtrlGrid1->setCurrentRow(0);
  EXPECT_FALSE(editor->BitBtnUndo->isEnabled());

  click("DBEdit2");
  ASSERT_TRUE(editor->BitBtnUndo->isEnabled());
  editor->BitBtnNext->click();
  EXPECT_FALSE(editor->BitBtnUndo->isEnabled());
  // Pressed anyway (by code: the button is off), the undo names the reason.
  editor->BitBtnUndoClick();
  EXPECT_EQ(dialogs.lastText(), "週が異なっています");
  EXPECT_EQ(day(0, 2, PlanCol::GamenMeisho), "痛みの確認");
}

// Undo writes its remembered texts into the current row at the remembered day. Every operation
// that re-reads, removes or shifts the rows switches it off, so that it cannot empty a cell that
// now holds other content.
TEST_F(ItemsFixture, UndoIsOffAfterEveryOperationThatMovesTheRowsOrDays) {
  // Each case reopens the plan and drops the editor at its end, so no case sees another's rows or
  // undo state.
  standardMaster();
  const struct {
    const char* name;
    std::function<void(ItemsFixture*)> act;
  } cases[] = {
      {"insert column before ▲1",
       [](ItemsFixture* f) {
         f->editor->ColMark[0]->setChecked(true);
         f->editor->BitBtnColAdd->click();
       }},
      {"delete column ▲1",
       [](ItemsFixture* f) {
         f->editor->ColMark[0]->setChecked(true);
         f->editor->BitBtnColDel->click();
       }},
      {"save",
       [](ItemsFixture* f) {
         f->editor->DBEditSetsumei->setText("術後パス");
         f->editor->BitBtnSave->click();
       }},
      {"add row at the end", [](ItemsFixture* f) { f->editor->BitBtnRowAdd->click(); }},
      {"add row above", [](ItemsFixture* f) { f->editor->BitBtnRowAddUP->click(); }},
      {"move row down", [](ItemsFixture* f) { f->editor->BitBtnRowMoveDown->click(); }},
      {"move first row up", [](ItemsFixture* f) { f->editor->BitBtnRowMoveUp->click(); }},
      {"delete row", [](ItemsFixture* f) { f->editor->BitBtnRowDel->click(); }},
      {"delete all rows", [](ItemsFixture* f) { f->editor->BitBtnRowDelAll->click(); }},
      {"rows read again", [](ItemsFixture* f) { ASSERT_EQ(f->editor->Rows()->Load(), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(open("0", "0000101"), 0);
    editor->BitBtnRowAdd->click();
    editor->DBCtrlGrid1->setCurrentRow(0);
    // A in day 2, then B in day 3: undo would empty day 3 again.
    chooseDetail(0);
    click("DBEdit2");
    chooseDetail(1);
    click("DBEdit3");
    ASSERT_TRUE(editor->BitBtnUndo->isEnabled());

    c.act(this);
    EXPECT_FALSE(editor->BitBtnUndo->isEnabled());
    // A snapshot of every cell after the operation; the undo click below must leave each value
    // identical.
    QList<QVariantList> before;
    for (int r = 0; r < editor->Rows()->rowCount(); ++r) {
      QVariantList v;
      for (int col = 0; col < PlanCol::Count; ++col) v << editor->Rows()->Value(r, col);
      before << v;
    }
    editor->BitBtnUndo->click();
    for (int r = 0; r < before.size(); ++r)
      for (int col = 0; col < PlanCol::Count; ++col)
        EXPECT_EQ(editor->Rows()->Value(r, col), before[r][col]) << "row " << r << " " << TPlanRowsModel::FieldName(col).toStdString();
    editor->hide();
    editor.reset();
  }
}

TEST_F(ItemsFixture, AMissingPictureStopsTheChoiceWithoutUndo) {
  standardMaster();
  ASSERT_EQ(open("0", "0000101"), 0);
  // Detail 2 names nothere.bmp, which has no file. The texts are still written, but an Error
  // dialog names the file, no picture is shown, and undo is not offered.
  chooseDetail(2);
  click("DBEdit6");
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
  EXPECT_TRUE(dialogs.lastText().contains("nothere.bmp")) << dialogs.lastText().toStdString();
  EXPECT_EQ(day(0, 6, PlanCol::GamenMeisho), "ドレーン観察");
  EXPECT_FALSE(editor->BitBtnUndo->isEnabled());
  EXPECT_TRUE(cell<QLabel>("DBImage6")->pixmap().isNull());
}

// Item 99 gets a button and lists its details. Its button selects no category, and choosing its
// detail keeps the row's item without a question.
TEST_F(ItemsFixture, AnItemNumbered99ListsItsDetailsButSelectsNoCategory) {
  standardMaster();
  addItem(99, 3, "その他", {{"面会", "ご家族の面会ができます。", "面会制限なし", ""}});
  ASSERT_EQ(open("0", "0000101"), 0);
  chooseDetail(0);
  click("DBEdit1");
  ASSERT_EQ(value(0, PlanCol::Komoku), "観察");

  categoryButton("その他")->click();
  EXPECT_TRUE(editor->koumoku->text().isEmpty());
  ASSERT_EQ(editor->DBGrid2->model()->rowCount(), 1);
  chooseDetail(0);
  click("DBEdit2");
  EXPECT_TRUE(dialogs.shown().isEmpty());
  EXPECT_EQ(value(0, PlanCol::Komoku), "観察");
  EXPECT_EQ(day(0, 2, PlanCol::GamenMeisho), "面会");
}

TEST_F(ItemsFixture, AProtectedRowRefusesChoiceUndoAndTyping) {
  standardMaster();
  ASSERT_EQ(open("0", "0000101"), 0);
  chooseDetail(0);
  click("DBEdit1");
  // Ticking the row's protect box marks row 0 as protected in the model.
  cell<QCheckBox>("DBCheckBoxProtectInput")->click();
  ASSERT_TRUE(editor->Rows()->IsProtected(0));

  // The unary plus turns each captureless lambda into a plain function pointer, so the initializer
  // list has one element type.
  for (auto act : {+[](ItemsFixture* f) { f->click("DBEdit2"); },
                   +[](ItemsFixture* f) { f->editor->BitBtnUndoClick(); },
                   +[](ItemsFixture* f) { f->editor->BitBtnRowDelClick(); },
                   +[](ItemsFixture* f) { f->editor->BitBtnEditGyoClick(); }}) {
    dialogs.clear();
    act(this);
    // Each of the four actions gives exactly this one message. Afterwards no cell has changed, the
    // row is still there, and its memo is read-only.
    EXPECT_EQ(dialogs.texts(), QStringList{"入力保護されています。処理を中止します"});
  }
  EXPECT_TRUE(day(0, 2, PlanCol::GamenMeisho).isEmpty());
  EXPECT_EQ(day(0, 1, PlanCol::GamenMeisho), "バイタル測定");
  EXPECT_EQ(editor->Rows()->rowCount(), 1);
  EXPECT_TRUE(cell<QPlainTextEdit>("DBMemoK1")->isReadOnly());
}

TEST_F(ItemsFixture, LongDetailTextsAreCutToTheCell) {
  // 100 あ are 200 bytes in Shift-JIS. The patient and staff texts come back as 80 characters (160
  // bytes), and the 15-character name is cut to its first 10.
  const QByteArray longText = QString(100, QChar(0x3042)).toUtf8();  // 200 bytes in Shift-JIS
  addItem(1, 1, "観察", {{"とても長い詳細名称の見出しです", longText.constData(), longText.constData(), ""}});
  ASSERT_EQ(open("0", "0000101"), 0);
  chooseDetail(0);
  click("DBEdit1");
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_EQ(day(0, 1, PlanCol::KanjaMuke), QString(80, QChar(0x3042)));
  EXPECT_EQ(day(0, 1, PlanCol::ShokuinMuke), QString(80, QChar(0x3042)));
  EXPECT_EQ(day(0, 1, PlanCol::GamenMeisho), "とても長い詳細名称の");
}

}  // namespace
