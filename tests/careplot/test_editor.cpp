// The plan editor: opening, the week binding, the date pickers, the detail rows and protection,
// save, the close question, delete and the admission / update dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "careplot/CareplotWidgets.h"
#include "careplot/PlanWork.h"
#include "careplot/UpdateInfoInput.h"
#include "careplot/dadaM.h"
#include "careplot/rizirer.h"
#include "common/dbctrlgridSC.h"
#include "platform/ui/CheckDatePicker.h"
#include "platform/ui/dialogs.h"
#include "tests/careplot/careplot_testing.h"
#include "tests/careplot/editor_fixture.h"
#include "tests/print/printtools.h"

using namespace lumera;
using ui::Answer;
using test::onModal;
using test::typeInto;
using test::EditorFixture;
using test::dayField;

namespace {

// The question the editor asks on closing; the close test checks for this exact text among the
// shown dialogs to tell whether it was asked.
const QString kCloseQuestion = QStringLiteral("文書は更新されています。保存しますか？");

}  // namespace

TEST_F(EditorFixture, VisibleColumnsShowTheDaysOfTheWeek) {
  QVariantMap header, row;
  // Fills all 28 days (four weeks of seven), header and row alike, with text that carries the day
  // number, so each shown cell proves which day it is bound to.
  for (int d = 1; d <= 28; ++d) {
    header.insert(dayField("日付説明", d), QStringLiteral("説明%1").arg(d));
    header.insert(dayField("職員向メモ", d), QStringLiteral("申し送り%1").arg(d));
    row.insert(dayField("画面名称", d), QStringLiteral("名称%1").arg(d));
    row.insert(dayField("患者向", d), QStringLiteral("患者%1").arg(d));
    row.insert(dayField("職員向", d), QStringLiteral("職員%1").arg(d));
  }
  header.insert("説明", "週のテスト");
  const QString t = test::storePlan("0000101", header, row);
  ASSERT_EQ(open("1", "0000101", t), 0);

  const struct {
    int week, column, day;
  } cases[] = {{1, 1, 1}, {2, 2, 9}, {3, 5, 19}, {4, 7, 28}, {1, 7, 7}};
  for (const auto& c : cases) {
    ASSERT_EQ(editor->ChangeWeek(c.week), 0);
    const QString n = QString::number(c.column);
    EXPECT_EQ(cell<QLineEdit>("DBEdit" + n)->text(), QStringLiteral("名称%1").arg(c.day)) << c.week << "/" << c.column;
    EXPECT_EQ(cell<QPlainTextEdit>("DBMemoK" + n)->toPlainText(), QStringLiteral("患者%1").arg(c.day));
    EXPECT_EQ(cell<QPlainTextEdit>("DBMemoS" + n)->toPlainText(), QStringLiteral("職員%1").arg(c.day));
    // The per-day header controls are arrays indexed from 0, so column n is found at index n − 1.
    EXPECT_EQ(editor->DBCB[c.column - 1]->currentText(), QStringLiteral("説明%1").arg(c.day));
    EXPECT_EQ(editor->DBShokuinMemo[c.column - 1]->toPlainText(), QStringLiteral("申し送り%1").arg(c.day));
    EXPECT_EQ(editor->LabelDay[c.column - 1]->text(), QStringLiteral("第%1日").arg(c.day));
  }

  // What is typed in week 3, column 5 belongs to day 19; a click puts the caret into the memo.
  ASSERT_EQ(editor->ChangeWeek(3), 0);
  auto* memo = cell<QPlainTextEdit>("DBMemoK5");
  // The click lands near the right edge, below the memo's single line of text, so the caret ends
  // up after the text and the committed string is appended rather than inserted.
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(memo->viewport()->width() - 4, 40));
  ASSERT_EQ(QApplication::focusWidget(), memo);
  // An input method commit stands in for typing through an IME. The memo must have focus first,
  // which the line before asserts.
  QInputMethodEvent typed;
  typed.setCommitString("（追記）");
  QApplication::sendEvent(memo, &typed);
  editor->DBShokuinMemo[4]->moveCursor(QTextCursor::End);
  typeInto(editor->DBShokuinMemo[4], "・夜間");
  // Focus leaves the typed fields before the stored values are read, as the other tests also do
  // after typing.
  editor->DBEditSetsumei->setFocus();
  EXPECT_EQ(editor->Rows()->Value(0, PlanCol::Day(19, PlanCol::KanjaMuke)).toString(), "患者19（追記）");
  EXPECT_EQ(editor->Header()->Text("職員向メモ19"), "申し送り19・夜間");
  // Column 4 of week 3 is day 18. Its unchanged value shows that only the edited day took the
  // typed text.
  EXPECT_EQ(editor->Rows()->Value(0, PlanCol::Day(18, PlanCol::KanjaMuke)).toString(), "患者18");
  EXPECT_GT(editor->ChangeCount(), 0);
}

TEST_F(EditorFixture, PickersShowAndStoreTheDatesOfTheShownWeek) {
  const test::DaySpan days;
  const QDate d9(2026, 5, 9);
  // Only day 9 gets a stored date. Day 9 is week 2, column 2, so exactly one picker is checked
  // once week 2 is shown.
  const QString t = test::storePlan("0000101", {{"説明", "日付"}, {"日付9", d9}});
  ASSERT_EQ(open("1", "0000101", t), 0);
  // Week 1 has no stored dates. Every picker is unchecked, but each still shows a date that the
  // DaySpan taken at the start covers.
  for (ui::CheckDatePicker* p : editor->DTP) {
    EXPECT_FALSE(p->isChecked());
    EXPECT_TRUE(days.covers(p->date()));
  }
  editor->BitBtnNextClick();
  ASSERT_EQ(editor->BoundWeek(), 2);
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(editor->DTP[n - 1]->isChecked(), n == 2) << n;
  EXPECT_EQ(editor->DTP[1]->date(), d9);

  // Unchecking empties the stored date; checking again stores the date the picker shows.
  QTest::mouseClick(editor->DTP[1]->checkBox(), Qt::LeftButton);
  EXPECT_TRUE(editor->Header()->Value("日付9").isNull());
  QTest::mouseClick(editor->DTP[1]->checkBox(), Qt::LeftButton);
  EXPECT_EQ(editor->Header()->Date("日付9"), d9);
  // Choosing a date checks the picker and stores the date.
  editor->DTP[2]->dateEdit()->setDate(QDate(2026, 5, 10));
  EXPECT_TRUE(editor->DTP[2]->isChecked());
  EXPECT_EQ(editor->Header()->Date("日付10"), QDate(2026, 5, 10));
  // Three edits were made (uncheck, check again, choose a date), and each counts as one change.
  EXPECT_EQ(editor->ChangeCount(), 3);
}

TEST_F(EditorFixture, WeekButtonsAndTheWeekBox) {
  // A new plan opens at week 1, so the Before button starts disabled.
  ASSERT_EQ(open("0", "0000101"), 0);
  EXPECT_FALSE(editor->BitBtnBefore->isEnabled());
  EXPECT_TRUE(editor->BitBtnNext->isEnabled());
  for (int w = 2; w <= 4; ++w) {
    editor->BitBtnNextClick();
    EXPECT_EQ(editor->BoundWeek(), w);
    EXPECT_EQ(editor->weekNO->currentText(), QString::number(w));
  }
  EXPECT_FALSE(editor->BitBtnNext->isEnabled());
  EXPECT_TRUE(editor->BitBtnBefore->isEnabled());

  // Out of range, not a number and empty are all refused with the same message, and the bound week
  // stays 4. The empty text is left in the box for the next step.
  for (const char* typed : {"5", "a", "0", ""}) {
    dialogs.clear();
    editor->weekNO->setEditText(QString::fromUtf8(typed));
    editor->weekNOChange();
    EXPECT_EQ(dialogs.texts(), QStringList{"週数指定が不正です。1～4の数字を入力してください"}) << typed;
    EXPECT_EQ(editor->BoundWeek(), 4) << typed;
  }
  // Not a number: the buttons and the pickers refuse as well.
  dialogs.clear();
  // The week box still holds the empty text, so the Before button and picker 1 each refuse with
  // their own message. That makes two, and the week does not move.
  editor->BitBtnBeforeClick();
  editor->DTPClick(1);
  EXPECT_EQ(dialogs.texts(), QStringList(2, "週数指定が不正です。処理を中止します"));
  EXPECT_EQ(editor->BoundWeek(), 4);

  editor->weekNO->setEditText("2");
  editor->weekNOChange();
  // A valid middle week enables both buttons.
  EXPECT_EQ(editor->BoundWeek(), 2);
  EXPECT_TRUE(editor->BitBtnBefore->isEnabled());
  EXPECT_TRUE(editor->BitBtnNext->isEnabled());
  // A week out of range is refused with −1 and the bound week stays 2.
  EXPECT_EQ(editor->ChangeWeek(5), -1);
  EXPECT_EQ(editor->BoundWeek(), 2);
}

TEST_F(EditorFixture, OpeningTakesThePatientAndKeepsAnExistingPlansStaff) {
  // A new plan takes the doctor and nurse from the patient master row that SetUp added. It shows
  // no Delete button, since there is nothing stored to delete.
  ASSERT_EQ(open("0", "0000101"), 0);
  EXPECT_EQ(editor->KouNO->text(), "0000101");
  EXPECT_EQ(editor->DBEditKanjaName->text(), "山田 花子");
  EXPECT_EQ(editor->DBEditDoctor->text(), "中村 誠");
  EXPECT_EQ(editor->DBEditNurse->text(), "小林 真由美");
  EXPECT_EQ(editor->BoundWeek(), 1);
  EXPECT_FALSE(editor->BitBtnDel->isVisible());
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();

  // A stored plan's own doctor and nurse win over the patient master's values when it opens.
  const QString t = test::storePlan("0000101", {{"説明", "既存"}, {"医師名", "別の医師"}, {"ＮＳ名", "別の看護師"}});
  ASSERT_EQ(open("1", "0000101", t), 0);
  EXPECT_EQ(editor->DBEditDoctor->text(), "別の医師");
  EXPECT_EQ(editor->DBEditNurse->text(), "別の看護師");
  EXPECT_EQ(editor->DBEditSetsumei->text(), "既存");
  EXPECT_TRUE(editor->BitBtnDel->isVisible());
}

TEST_F(EditorFixture, APlanWhosePatientIsGoneOpensWithoutAName) {
  // Patient 0009999 is not in the master. The plan still opens with its own path name, after one
  // message, and the name stays blank.
  const QString t = test::storePlan("0009999", {{"説明", "孤立"}});
  ASSERT_EQ(open("1", "0009999", t), 0);
  EXPECT_EQ(dialogs.texts(), QStringList{"該当する患者データがありません\r\r該当の患者データがありません。（患者番号：0009999）"});
  EXPECT_EQ(editor->DBEditKanjaName->text(), "");
  EXPECT_EQ(editor->DBEditSetsumei->text(), "孤立");

  // A plan that is not stored does not open.
  dialogs.clear();
  // The table name was never stored, so opening returns −1 with a single error message, and the
  // fixture does not show the editor.
  EXPECT_EQ(open("1", "0000101", "D_0000101_77_H"), -1);
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_TRUE(dialogs.lastText().startsWith("週間情報表示エラー：\n"));
}

TEST_F(EditorFixture, TheCloseQuestionFollowsTheChanges) {
  // The stored plan belongs to patient 0000102 while every case opens it for 0000101. The tables
  // check at the end therefore sees only what the cases left for 0000101.
  const QString t = test::storePlan("0000102", {{"説明", "既存"}});
  const struct {
    const char* mode;
    bool touch;
    Answer answer;
    bool asked;
    bool staysOpen;
  } cases[] = {
      {"0", false, Answer::No, true, false},     // a new plan asks even untouched
      {"1", false, Answer::Yes, false, false},   // an existing plan untouched does not
      {"1", true, Answer::Cancel, true, true},   // a change asks; Cancel keeps the window
      {"2", false, Answer::No, true, false},     // so does a copy
  };
  // Each open replaces the previous editor. An answer is queued only in the cases expected to ask.
  for (const auto& c : cases) {
    ASSERT_EQ(open(c.mode, "0000101", t), 0);
    if (c.touch) {
      typeInto(cell<QPlainTextEdit>("DBMemoS3"), "変更");
      editor->DBEditSetsumei->setFocus();
    }
    dialogs.clear();
    if (c.asked) dialogs.answerNext(c.answer);
    editor->BitBtnEndClick();
    EXPECT_EQ(dialogs.texts().contains(kCloseQuestion), c.asked) << c.mode;
    EXPECT_EQ(editor->isVisible(), c.staysOpen) << c.mode;
  }
  // Answering No to a new plan and a copy left no tables behind.
  EXPECT_TRUE(planTables("0000101").isEmpty()) << planTables("0000101").join(' ').toStdString();
}

TEST_F(EditorFixture, SaveNeedsAPathNameThenMakesTheNewPlanAnExistingOne) {
  const test::DaySpan days;
  ASSERT_EQ(open("0", "0000101"), 0);
  // A path name of only spaces counts as empty. Save refuses it, stores nothing and leaves the
  // editor a new plan (mode 0).
  typeInto(editor->DBEditSetsumei, "   ");
  editor->BitBtnSaveClick();
  EXPECT_EQ(dialogs.texts(), QStringList{"パス名を入力してください"});
  EXPECT_TRUE(planTables("0000101").isEmpty());
  EXPECT_EQ(editor->PlanMode(), "0");

  dialogs.clear();
  editor->DBEditSetsumei->clear();
  typeInto(editor->DBEditSetsumei, "腹腔鏡下胆嚢摘出術");
  typeInto(cell<QPlainTextEdit>("DBMemoK1"), "食事は全粥です");
  editor->BitBtnSaveClick();
  // The confirmation is answered by the scripted dialogs with no answer queued. The save then goes
  // ahead and reports success.
  EXPECT_EQ(dialogs.texts(), (QStringList{"画面の内容で保存します。よろしいですか？", "看護計画を更新しました。"}));
  EXPECT_EQ(editor->PlanMode(), "1");
  EXPECT_EQ(editor->ChangeCount(), 0);
  EXPECT_TRUE(editor->BitBtnDel->isVisible());
  const QString h = editor->GetPlanTableName();
  // The patient's first plan is number 1. Its header table ends in _H and its rows are in the
  // matching _C table, keyed by day number.
  EXPECT_EQ(h, "D_0000101_1_H");
  db::Connection c(kango);
  EXPECT_EQ(c.query("SELECT \"説明\" FROM \"" + h + "\"").value(0, 0).toString(), "腹腔鏡下胆嚢摘出術");
  EXPECT_EQ(c.query("SELECT \"患者向\" FROM \"D_0000101_1_C\" WHERE \"日番号\" = 1").value(0, 0).toString(),
            "食事は全粥です");

  // Saved once, the plan is an existing one: the dialog offers the updater with today.
  const auto modal1 = onModal<TFormUpdateInfoInput>([&](TFormUpdateInfoInput* d) {
    EXPECT_TRUE(d->EditKoshinSha->isVisible());
    EXPECT_TRUE(d->EditKoshinBi->isVisible());
    EXPECT_TRUE(days.coversText(d->EditKoshinBi->text(), "yyyy/MM/dd")) << d->EditKoshinBi->text().toStdString();
    EXPECT_TRUE(d->EditSakuseiSha->isReadOnly());
    d->BitBtnCancel->click();
  });
  editor->BitBtnUpdInfoClick();
  EXPECT_EQ(editor->ChangeCount(), 0);  // Cancel changes nothing

  // Closing now asks nothing.
  dialogs.clear();
  // After the save and a cancelled dialog the change count is 0, so an existing plan closes
  // without the question.
  editor->BitBtnEndClick();
  EXPECT_TRUE(dialogs.shown().isEmpty());
  EXPECT_FALSE(editor->isVisible());
}

TEST_F(EditorFixture, UpdateDialogStoresDatesCreatorAndUpdater) {
  const test::DaySpan days;
  // The plan has an admission date and a discharge date but no planned discharge date, so the
  // dialog shows two pickers checked and one unchecked.
  const QString t = test::storePlan("0000101", {{"説明", "入退院"},
                                                {"作成者名", "作成 者"},
                                                {"入院日", QDate(2026, 4, 1)},
                                                {"退院日", QDate(2026, 4, 20)}});
  ASSERT_EQ(open("1", "0000101", t), 0);
  const auto modal2 = onModal<TFormUpdateInfoInput>([&](TFormUpdateInfoInput* d) {
    EXPECT_TRUE(d->DTPNyuinBI->isChecked());
    EXPECT_EQ(d->DTPNyuinBI->date(), QDate(2026, 4, 1));
    EXPECT_FALSE(d->DTPTaiinYoteiBi->isChecked());
    EXPECT_TRUE(days.covers(d->DTPTaiinYoteiBi->date()));
    EXPECT_TRUE(d->DTPTaiinBi->isChecked());
    EXPECT_EQ(d->EditSakuseiSha->text(), "作成 者");
    EXPECT_TRUE(days.coversText(d->EditSakuseiBi->text(), "yyyy/MM/dd")) << d->EditSakuseiBi->text().toStdString();
    // Unchecking the discharge picker and pressing OK stores the zero date for discharge. The
    // unchecked planned discharge date is stored as the zero date too.
    QTest::mouseClick(d->DTPTaiinBi->checkBox(), Qt::LeftButton);
    typeInto(d->EditKoshinSha, "更新 者");
    d->BitBtnOK->click();
  });
  editor->BitBtnUpdInfoClick();
  TPlanHeader* h = editor->Header();
  EXPECT_EQ(h->Date("退院日"), db::ZeroDate());
  EXPECT_EQ(h->Date("退院予定日"), db::ZeroDate());
  EXPECT_EQ(h->Date("入院日"), QDate(2026, 4, 1));
  EXPECT_EQ(h->Text("更新者名"), "更新 者");
  EXPECT_TRUE(days.covers(h->Date("更新日")));
  EXPECT_EQ(h->Text("作成者名"), "作成 者");
  // One OK of the dialog counts as one change, however many fields it wrote.
  EXPECT_EQ(editor->ChangeCount(), 1);

  // Reopened, the cleared discharge date shows as an unchecked picker with a date inside the
  // DaySpan.
  const auto modal3 = onModal<TFormUpdateInfoInput>([&](TFormUpdateInfoInput* d) {
    EXPECT_FALSE(d->DTPTaiinBi->isChecked());
    EXPECT_TRUE(days.covers(d->DTPTaiinBi->date()));
    d->BitBtnCancel->click();
  });
  editor->BitBtnUpdInfoClick();

  // A new plan: the creator is typed, the updater is neither shown nor written.
  ASSERT_EQ(open("0", "0000102"), 0);
  const auto modal4 = onModal<TFormUpdateInfoInput>([&](TFormUpdateInfoInput* d) {
    EXPECT_FALSE(d->EditKoshinSha->isVisible());
    EXPECT_FALSE(d->LabelKoshinBi->isVisible());
    EXPECT_FALSE(d->EditSakuseiSha->isReadOnly());
    typeInto(d->EditSakuseiSha, "新 人");
    d->BitBtnOK->click();
  });
  editor->BitBtnUpdInfoClick();
  EXPECT_EQ(editor->Header()->Text("作成者名"), "新 人");
  // For a new plan OK writes no updater name and no update date; both header fields stay null.
  EXPECT_TRUE(editor->Header()->Value("更新者名").isNull());
  EXPECT_TRUE(editor->Header()->Value("更新日").isNull());
}

TEST_F(EditorFixture, DeleteRemovesTheStoredPlanAndCloses) {
  const QString t = test::storePlan("0000101", {{"説明", "消す"}});
  ASSERT_EQ(open("1", "0000101", t), 0);
  // With No queued, the delete question is answered No: the stored plan and the window both
  // remain.
  dialogs.answerNext(Answer::No);
  editor->BitBtnDelClick();
  EXPECT_TRUE(kango.exists(t));
  EXPECT_TRUE(editor->isVisible());

  dialogs.clear();
  // With nothing queued, the question still appears and the deletion goes ahead, as the expected
  // texts show. Every table of the patient's plan is removed and the window closes.
  editor->BitBtnDelClick();
  EXPECT_EQ(dialogs.texts(), (QStringList{"看護計画表を削除します。よろしいですか？", "看護計画を削除しました"}));
  EXPECT_TRUE(planTables("0000101").isEmpty());
  EXPECT_FALSE(editor->isVisible());
}

TEST_F(EditorFixture, DetailRowsAndTheProtectedLook) {
  // One detail row with an item and day 1's patient text. The grid shows three panels with their
  // memos.
  const QString t = test::storePlan("0000101", {{"説明", "保護"}}, {{"項目１", "観察"}, {"患者向1", "体温を測ります"}});
  ASSERT_EQ(open("1", "0000101", t), 0);
  EXPECT_FALSE(editor->BitBtnShowShosaiEdit->isVisible());
  EXPECT_EQ(editor->DBCtrlGrid1->rowCount(), 3);

  auto* protect = cell<QCheckBox>("DBCheckBoxProtectInput");
  ASSERT_TRUE(protect);
  // Ticking protection marks row 0 protected and makes its cells read-only with a pale green base.
  // The work table's ProtectInput column is set at once, before any save.
  QTest::mouseClick(protect, Qt::LeftButton);
  EXPECT_TRUE(editor->Rows()->IsProtected(0));
  auto* memo = cell<QPlainTextEdit>("DBMemoK1");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(240, 251, 245));
  EXPECT_EQ(cell<QLineEdit>("DBEditKomoku")->palette().color(QPalette::Base), QColor(240, 251, 245));
  db::Connection c(kango);
  EXPECT_EQ(c.query("SELECT \"ProtectInput\" FROM \"WK_看護計画\"").value(0, 0).toBool(), true);
  // Unticking gives back an editable memo with a white base.
  QTest::mouseClick(protect, Qt::LeftButton);
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(Qt::white));

  // Hiding the details shows 18 one-line panels in the same height.
  const int gridHeight = editor->DBCtrlGrid1->height();
  editor->BitBtnHideShosaiEdit->click();
  EXPECT_EQ(editor->DBCtrlGrid1->rowCount(), 18);
  EXPECT_EQ(editor->DBCtrlGrid1->height(), gridHeight);
  EXPECT_GE(editor->DBCtrlGrid1->currentPanelHeight(), cell<QLineEdit>("DBEditKomoku")->geometry().bottom() + 1);
  EXPECT_FALSE(cell<QPlainTextEdit>("DBMemoK1")->isVisible());
  EXPECT_EQ(cell<QLineEdit>("DBEditKomoku")->text(), "観察");
  EXPECT_TRUE(editor->BitBtnShowShosaiEdit->isVisible());
  EXPECT_FALSE(editor->BitBtnHideShosaiEdit->isVisible());
  editor->BitBtnShowShosaiEdit->click();
  EXPECT_EQ(editor->DBCtrlGrid1->rowCount(), 3);
  EXPECT_TRUE(cell<QPlainTextEdit>("DBMemoK1")->isVisible());
}

// A ward's 1366 × 768 screen, maximised or not, and a 1280 × 1024 one: every control lies inside
// the window, unscrolled, with its whole caption; only the rows scroll, inside the grid.
TEST_F(EditorFixture, EveryControlFitsTheWardsScreens) {
  const QString t = test::storePlan("0000101", {{"説明", "術後パス"}}, {{"項目１", "観察"}, {"患者向1", "体温を測ります"}});
  ASSERT_EQ(open("1", "0000101", t), 0);
  // Every control that must stay reachable: the header boxes, the buttons, the week controls, the
  // grids and the print choices. Per-day controls and B1 to B20 are added below.
  QStringList names{"KouNO", "DBEditKanjaName", "DBEditSetsumei", "DBEditDoctor", "DBEditNurse", "BitBtnUpdInfo",
                    "BitBtnSave", "BitBtnEnd", "BitBtnDel", "BitBtnHelp", "weekNO", "BitBtnBefore", "BitBtnNext",
                    "DBCtrlGrid1", "B99", "DBGrid2", "MemoKanja", "MemoShokuin", "BitBtnUndo", "BitBtnEditGyo",
                    "BitBtnHideShosaiEdit", "BitBtnRowAdd", "BitBtnRowAddUP", "BitBtnRowDel", "BitBtnRowDelAll",
                    "BitBtnRowMoveUp", "BitBtnRowMoveDown", "BitBtnColAdd", "BitBtnColDel", "RadioButtonKanjaA4",
                    "RadioButtonKanjaA4Small", "RadioButtonKanjaB4", "BitBtnPrintToKanja", "BitBtnPrintToShokuin"};
  for (int n = 1; n <= 7; ++n)
    names << QStringLiteral("DTP%1").arg(n) << QStringLiteral("DBCB%1").arg(n) << QStringLiteral("DBShokuinMemo%1").arg(n)
          << QStringLiteral("ColMark%1").arg(n);
  for (int i = 1; i <= 20; ++i) names << QStringLiteral("B%1").arg(i);
  // The window's inside: the screen less the window manager's frame.
  for (const QSize size : {QSize(1366, 749), QSize(1364, 738), QSize(1278, 994)}) {
    // The trace records which of the three sizes a failure belongs to.
    SCOPED_TRACE(size.width());
    editor->resize(size);
    QApplication::processEvents();
    EXPECT_FALSE(editor->ScrollContent->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(editor->ScrollContent->verticalScrollBar()->isVisible());
    const QRect inside = editor->rect();
    for (const QString& name : names) {
      auto* w = editor->findChild<QWidget*>(name);
      ASSERT_NE(w, nullptr) << name.toStdString();
      EXPECT_TRUE(w->isVisible()) << name.toStdString();
      // The control's rectangle in the window's coordinates must lie inside the window. With the
      // scroll bars hidden, nothing is reached by scrolling.
      const QRect r(w->mapTo(editor.get(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(inside.contains(r)) << name.toStdString();
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // A button must be as wide as its caption plus a margin: 8 pixels for a push button, 16
        // for other buttons, which also draw an indicator.
        EXPECT_GE(w->width(), w->fontMetrics().horizontalAdvance(b->text()) + (qobject_cast<QPushButton*>(w) ? 8 : 16))
            << name.toStdString();
      }
    }
    // Three panels with their memos fill the grid.
    auto* memo = cell<QPlainTextEdit>("DBMemoS1");
    ASSERT_NE(memo, nullptr);
    // Even on the smallest inside, the staff memo of the first panel is at least 40 pixels high
    // and ends within the panel.
    EXPECT_GE(memo->height(), 40);
    EXPECT_LE(memo->geometry().bottom(), editor->DBCtrlGrid1->currentPanelHeight());
  }
}

TEST_F(EditorFixture, DateExplanationListsFollowTheMastersDisplayOrder) {
  {
    db::Connection m{inst.data()};
    m.exec("DELETE FROM \"S_日付説明\"");
    const struct {
      const char* code;
      const char* text;
      int order;
    } rows[] = {{"1", "手術日", 3}, {"2", "入院日", 1}, {"3", "退院日", 9}};
    for (const auto& r : rows)
      m.exec("INSERT INTO \"S_日付説明\" VALUES (?, ?, ?)", {QString(r.code), QString::fromUtf8(r.text), r.order});
  }
  ASSERT_EQ(open("0", "0000101"), 0);
  for (QComboBox* cb : editor->DBCB) {
    QStringList items;
    for (int i = 0; i < cb->count(); ++i) items << cb->itemText(i);
    EXPECT_EQ(items, (QStringList{"入院日", "手術日", "退院日"}));
    EXPECT_EQ(cb->currentText(), "");
  }
  // Typing stops at the field's width.
  auto* edit = editor->DBCB[0]->lineEdit();
  // Eleven characters are typed and ten kept: the box stops at the field's width.
  typeInto(edit, QString(11, QChar(0x3042)));
  EXPECT_EQ(edit->text(), QString(10, QChar(0x3042)));
  edit->clear();
  typeInto(edit, "術後１日目");
  editor->DBEditSetsumei->setFocus();
  // The typed text reaches the header's day 1 explanation once focus leaves the box.
  EXPECT_EQ(editor->Header()->Text("日付説明1"), "術後１日目");
}

TEST_F(EditorFixture, PrintButtonsPrintTheChosenPaperWithWhatIsTyped) {
  QTemporaryDir out;
  const QString table = test::storePlan("0000101", {{"説明", "印刷のパス"}}, {{"項目１", "観察"}, {"画面名称1", "検温"},
                                                                          {"患者向1", "熱を測ります"}, {"職員向1", "VS測定"}});
  ASSERT_EQ(open("1", "0000101", table), 0);
  // The path name typed but not yet stored is printed.
  editor->DBEditSetsumei->setText(QStringLiteral("変更後のパス"));
  // The output goes to a PDF file so that the page size and text can be read back.
  editor->PrintOutput.destination = report::Destination::Pdf;
  const struct {
    QRadioButton* paper;
    bool kanja;
    // Expected sizes are in points, landscape. A4 is 842 × 595 and B4 is 1032 × 729. The staff
    // print with B4 chosen still comes out on A4.
    QSizeF points;  // landscape
  } cases[] = {{editor->RadioButtonKanjaA4, true, {842, 595}},
               {editor->RadioButtonKanjaA4Small, true, {842, 595}},
               {editor->RadioButtonKanjaB4, true, {1032, 729}},
               {editor->RadioButtonKanjaB4, false, {842, 595}}};
  int i = 0;
  for (const auto& c : cases) {
    c.paper->setChecked(true);
    // Each case writes its own file, named by the running index. The same index is printed with a
    // failing check.
    editor->PrintOutput.pdfFile = out.filePath(QStringLiteral("p%1.pdf").arg(i++));
    (c.kanja ? editor->BitBtnPrintToKanja : editor->BitBtnPrintToShokuin)->click();
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
    const QSizeF size = test::pdfPageSize(editor->PrintOutput.pdfFile, 1);
    EXPECT_NEAR(size.width(), c.points.width(), 2) << i;
    EXPECT_NEAR(size.height(), c.points.height(), 2) << i;
    const QString text = test::pdfText(editor->PrintOutput.pdfFile);
    EXPECT_TRUE(text.contains(QStringLiteral("変更後のパス"))) << i << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("印刷のパス"))) << i;
  }
  // Printing also hands the typed path name to the header.
  EXPECT_EQ(editor->Header()->Text("説明"), "変更後のパス");

  // A plan without any text in week 1 cannot be printed.
  editor->Rows()->SetValues(0, {{PlanCol::Day(1, PlanCol::KanjaMuke), QVariant()}, {PlanCol::Day(1, PlanCol::GamenMeisho), QVariant()}});
  editor->BitBtnPrintToKanja->click();
  EXPECT_EQ(dialogs.lastText(), "印刷エラー:1週目のデータがありません");
}

// A plan saved elsewhere after the nurse opened it (here written in place by another program,
// as a workstation whose holds the server lost could): her save is refused, nothing of hers or
// of the other's is lost, and she chooses what becomes of her edits.
TEST_F(EditorFixture, ASaveOverAPlanSavedElsewhereSinceItOpenedIsRefusedAndOffersANewPlanOrTheStoredOne) {
  const struct {
    ui::Answer answer;
    QString shownAfter;     // 説明 in the editor afterwards
    int plans;              // the patient's plans afterwards
    QString lastMessage;
  } cases[] = {
      {ui::Answer::Yes, "私の変更", 2, "新しい看護計画 0000101_2 として保存しました。"},
      {ui::Answer::No, "他の端末の変更", 1, ""},
      {ui::Answer::Cancel, "私の変更", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.answer));
    // Each case starts from no plans, so the stored plan is number 1 and saving as a new plan
    // makes number 2.
    for (const QString& t : planTables("0000101")) kango.remove(t);
    const QString stored = test::storePlan("0000101", {{"説明", "最初"}});
    ASSERT_EQ(open("1", "0000101", stored), 0);
    editor->DBEditSetsumei->clear();
    typeInto(editor->DBEditSetsumei, "私の変更");
    editor->DBEditSetsumei->clearFocus();
    // Writing the stored header directly, after the editor opened it, makes the save meet a plan
    // that changed since it was opened.
    db::Connection(kango).exec(QStringLiteral("UPDATE \"%1\" SET 説明 = '他の端末の変更'").arg(stored));
    dialogs.clear();
    dialogs.answerNext(ui::Answer::Yes);  // 画面の内容で保存します
    // The first queued answer confirms the save. The second answers the conflict question with
    // this case's choice.
    dialogs.answerNext(c.answer);
    editor->BitBtnSave->click();
    ASSERT_GE(dialogs.texts().size(), 2) << dialogs.texts().join('\n').toStdString();
    EXPECT_TRUE(dialogs.texts().at(1).startsWith("この看護計画は、開いた後に他の端末またはプログラムで保存されています。"));
    // Only the Yes case expects a final message, so the other cases compare empty strings.
    EXPECT_EQ(c.lastMessage.isEmpty() ? QString() : dialogs.lastText(), c.lastMessage);
    EXPECT_EQ(editor->DBEditSetsumei->text(), c.shownAfter);
    // Each plan consists of four tables, so two plans mean eight.
    EXPECT_EQ(planTables("0000101").size(), c.plans * 4);
    // The other's save stands in every case.
    EXPECT_EQ(db::Connection(kango).query(QStringLiteral("SELECT 説明 FROM \"%1\"").arg(stored)).value(0, 0).toString(), "他の端末の変更");
    if (c.answer == ui::Answer::Yes) {
      EXPECT_EQ(db::Connection(kango).query("SELECT 説明 FROM \"D_0000101_2_H\"").value(0, 0).toString(), "私の変更");
    }
    // Hiding and resetting ends this case's editor without the close question, before the next
    // case opens another.
    editor->hide();
    editor.reset();
  }
}

TEST_F(EditorFixture, APlanOpenedForReadingChangesNothingAndHoldsNothing) {
  const QString stored = test::storePlan("0000101", {{"説明", "読むだけ"}});
  editor = std::make_unique<Tkeikaku_form>(&masters);
  // The third argument opens the plan for reading: save and delete are disabled and the path name
  // is read-only, but printing stays allowed.
  ASSERT_EQ(editor->OpenPlan("0000101", stored, true), 0);
  EXPECT_TRUE(editor->windowTitle().endsWith("（読み取り専用）"));
  EXPECT_FALSE(editor->BitBtnSave->isEnabled());
  EXPECT_FALSE(editor->BitBtnDel->isEnabled());
  EXPECT_TRUE(editor->DBEditSetsumei->isReadOnly());
  EXPECT_TRUE(editor->BitBtnPrintToKanja->isEnabled());
  // The nurse who edits it elsewhere can save meanwhile: a reader holds nothing.
  EXPECT_NO_THROW(kango.replace(MakeTableNameD(PlanIDOfTable(stored)), kango, "Template_DD"));
  dialogs.clear();
  // Closing a plan opened for reading asks nothing.
  editor->close();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
}
