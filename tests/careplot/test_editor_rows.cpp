// The editor's row and day-column operations: keys of new and moved rows, the delete questions,
// 全削除, and the column insert and delete that slide every row and the header across the weeks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

#include "careplot/PlanWork.h"
#include "platform/ui/CheckDatePicker.h"
#include "tests/careplot/editor_fixture.h"

using namespace lumera;
using test::dayField;
using test::EditorFixture;
using test::typeInto;
using ui::Answer;

namespace {

struct RowsFixture : EditorFixture {
  TPlanRowsModel* rows() { return editor->Rows(); }
  QString item(int row) { return rows()->Value(row, PlanCol::Komoku).toString(); }
  // Sets fields of a row, as the editor stores them.
  void set(int row, const QMap<int, QVariant>& values) { ASSERT_TRUE(rows()->SetValues(row, values)) << rows()->ErrMsg.toStdString(); }
  void addRows(int n) {
    for (int i = 0; i < n; ++i) editor->BitBtnRowAdd->click();
  }
  QList<double> keys() {
    QList<double> k;
    for (int r = 0; r < rows()->rowCount(); ++r) k << rows()->Key(r);
    return k;
  }
};

TEST_F(RowsFixture, NewAndMovedRowsTakeTheirKeys) {
  ASSERT_EQ(open("0", "0000101"), 0);
  ASSERT_EQ(keys(), (QList<double>{1}));
  set(0, {{PlanCol::Komoku, "観察"}});

  // Above the first row (key 1): 0.5, shown first and current.
  editor->BitBtnRowAddUP->click();
  EXPECT_EQ(keys(), (QList<double>{0.5, 1}));
  EXPECT_EQ(editor->DBCtrlGrid1->currentRow(), 0);
  EXPECT_TRUE(item(0).isEmpty());

  editor->BitBtnRowAdd->click();
  EXPECT_EQ(keys(), (QList<double>{0.5, 1, 2}));
  EXPECT_EQ(editor->DBCtrlGrid1->currentRow(), 2);

  // The row of item 観察 moves down and stays current; on the last row nothing moves.
  editor->DBCtrlGrid1->setCurrentRow(1);
  editor->BitBtnRowMoveDown->click();
  EXPECT_EQ(item(2), "観察");
  EXPECT_EQ(editor->DBCtrlGrid1->currentRow(), 2);
  editor->BitBtnRowMoveDown->click();
  EXPECT_EQ(item(2), "観察");
  editor->BitBtnRowMoveUp->click();
  editor->BitBtnRowMoveUp->click();
  editor->BitBtnRowMoveUp->click();
  EXPECT_EQ(item(0), "観察");
  EXPECT_EQ(editor->DBCtrlGrid1->currentRow(), 0);
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();

  // The stored order is the shown order after a save and a reopening.
  typeInto(editor->DBEditSetsumei, QStringLiteral("行の順"));
  editor->BitBtnSaveClick();
  const QString table = editor->GetPlanTableName();
  editor->hide();
  ASSERT_EQ(open("1", "0000101", table), 0);
  EXPECT_EQ(rows()->rowCount(), 3);
  EXPECT_EQ(item(0), "観察");
}

TEST_F(RowsFixture, DeletingARowAsksAboutTheOtherWeeks) {
  ASSERT_EQ(open("0", "0000101"), 0);
  addRows(2);
  // Row 0: text in weeks 2 and 4, a picture name alone in week 3. Row 1: text in week 1 only.
  set(0, {{PlanCol::Komoku, "観察"},
          {PlanCol::Day(9, PlanCol::KanjaMuke), "二週目"},
          {PlanCol::Day(17, PlanCol::GazoNo), "kansatsu.bmp"},
          {PlanCol::Day(28, PlanCol::GamenMeisho), "四週目"}});
  set(1, {{PlanCol::Komoku, "処置"}, {PlanCol::Day(3, PlanCol::ShokuinMuke), "一週目"}});

  editor->DBCtrlGrid1->setCurrentRow(0);
  dialogs.answerNext(Answer::No);
  editor->BitBtnRowDel->click();
  EXPECT_EQ(dialogs.lastText(), "他の週にデータがあります。（2週,4週)\r現在行を削除してもよろしいですか");
  EXPECT_EQ(rows()->rowCount(), 3);

  editor->DBCtrlGrid1->setCurrentRow(1);
  dialogs.answerNext(Answer::Yes);
  editor->BitBtnRowDel->click();
  EXPECT_EQ(dialogs.lastText(), "現在行を削除してもよろしいですか");
  ASSERT_EQ(rows()->rowCount(), 2);
  EXPECT_EQ(editor->DBCtrlGrid1->currentRow(), 1);  // the next row

  // A row without item goes at once; the last row gone, the one before is current.
  dialogs.clear();
  const int count = editor->ChangeCount();
  editor->BitBtnRowDel->click();
  EXPECT_TRUE(dialogs.shown().isEmpty());
  EXPECT_EQ(rows()->rowCount(), 1);
  EXPECT_EQ(editor->DBCtrlGrid1->currentRow(), 0);
  EXPECT_EQ(editor->ChangeCount(), count + 1);
}

TEST_F(RowsFixture, DeleteAllOnlyFromARowWithItem) {
  ASSERT_EQ(open("0", "0000101"), 0);
  addRows(2);
  set(1, {{PlanCol::Komoku, "観察"}});
  editor->DBCtrlGrid1->setCurrentRow(0);
  editor->BitBtnRowDelAll->click();
  EXPECT_TRUE(dialogs.shown().isEmpty());
  EXPECT_EQ(rows()->rowCount(), 3);

  editor->DBCtrlGrid1->setCurrentRow(1);
  dialogs.answerNext(Answer::No);
  editor->BitBtnRowDelAll->click();
  EXPECT_EQ(dialogs.lastText(), "すべての行を削除してもよろしいですか");
  EXPECT_EQ(rows()->rowCount(), 3);
  editor->BitBtnRowDelAll->click();
  EXPECT_EQ(rows()->rowCount(), 0);
  EXPECT_EQ(editor->DBCtrlGrid1->currentRow(), -1);

  // An empty plan still takes new rows.
  editor->BitBtnRowAddUP->click();
  EXPECT_EQ(keys(), (QList<double>{1}));
}

// Every day of two rows and of the header is filled with a text naming its day (the header date
// of day 12 excepted), then one column operation runs.
struct ColumnCase {
  int week;
  int mark;
  bool insert;
};

class ColumnShift : public RowsFixture, public ::testing::WithParamInterface<ColumnCase> {};

QDate dateOf(int d) { return QDate(2026, 12, 1).addDays(d); }

TEST_P(ColumnShift, EveryRowAndTheHeaderSlideByOneDay) {
  const ColumnCase k = GetParam();
  QVariantMap header;
  for (int d = 1; d <= 28; ++d) {
    if (d != 12) header.insert(dayField("日付", d), dateOf(d));
    header.insert(dayField("日付説明", d), QStringLiteral("説明%1").arg(d));
    header.insert(dayField("患者向メモ", d), QStringLiteral("患メ%1").arg(d));
    header.insert(dayField("職員向メモ", d), QStringLiteral("職メ%1").arg(d));
  }
  ASSERT_EQ(open("1", "0000101", test::storePlan("0000101", header)), 0);
  addRows(1);
  for (int r = 0; r < 2; ++r) {
    QMap<int, QVariant> v{{PlanCol::Komoku, QStringLiteral("項目%1").arg(r)}};
    for (int d = 1; d <= 28; ++d) {
      v.insert(PlanCol::Day(d, PlanCol::GamenMeisho), QStringLiteral("名%1-%2").arg(r).arg(d));
      v.insert(PlanCol::Day(d, PlanCol::KanjaMuke), QStringLiteral("患%1-%2").arg(r).arg(d));
      v.insert(PlanCol::Day(d, PlanCol::ShokuinMuke), QStringLiteral("職%1-%2").arg(r).arg(d));
      v.insert(PlanCol::Day(d, PlanCol::GazoNo), QStringLiteral("p%1.bmp").arg(d));
    }
    set(r, v);
  }
  editor->DBCtrlGrid1->setCurrentRow(1);

  editor->weekNO->setEditText(QString::number(k.week));
  editor->weekNOChange();
  editor->ColMark[k.mark - 1]->setChecked(true);
  const int count = editor->ChangeCount();
  if (k.insert)
    editor->BitBtnColAdd->click();
  else
    editor->BitBtnColDel->click();
  const QString where = QStringLiteral("現在列(%1週目 %2列目)").arg(k.week).arg(k.mark);
  EXPECT_EQ(dialogs.lastText(), k.insert ? where + "の前に列を挿入してもよろしいですか？\n\n（4週目の最終列を削除し、現在列より右の列を1つずつ右に移動します）"
                                         : where + "を削除してもよろしいですか？\n\n（現在列より右の列を、1つずつ左に移動します）");
  EXPECT_EQ(editor->ChangeCount(), count + 3);  // two rows and the header
  EXPECT_EQ(editor->DBCtrlGrid1->currentRow(), 1);

  // The old day each day now shows (0: empty).
  const int c = DayOf(k.week, k.mark);
  auto source = [&](int d) {
    if (d < c) return d;
    if (k.insert) return d == c ? 0 : d - 1;
    return d == 28 ? 0 : d + 1;
  };
  // What the model shows is what the work tables hold.
  ASSERT_EQ(rows()->Load(), 0);
  ASSERT_EQ(editor->Header()->Load(), 0);
  for (int d = 1; d <= 28; ++d) {
    const int s = source(d);
    for (int r = 0; r < 2; ++r) {
      EXPECT_EQ(rows()->Value(r, PlanCol::Day(d, PlanCol::GamenMeisho)).toString(),
                s ? QStringLiteral("名%1-%2").arg(r).arg(s) : QString())
          << "row " << r << " day " << d;
      EXPECT_EQ(rows()->Value(r, PlanCol::Day(d, PlanCol::KanjaMuke)).toString(),
                s ? QStringLiteral("患%1-%2").arg(r).arg(s) : QString());
      EXPECT_EQ(rows()->Value(r, PlanCol::Day(d, PlanCol::ShokuinMuke)).toString(),
                s ? QStringLiteral("職%1-%2").arg(r).arg(s) : QString());
      EXPECT_EQ(rows()->Value(r, PlanCol::Day(d, PlanCol::GazoNo)).toString(),
                s ? QStringLiteral("p%1.bmp").arg(s) : QString());
      EXPECT_EQ(rows()->Value(r, PlanCol::Komoku).toString(), QStringLiteral("項目%1").arg(r));
    }
    const QDate date = editor->Header()->Date(dayField("日付", d));
    EXPECT_EQ(date, s && s != 12 ? dateOf(s) : QDate()) << "date of day " << d;
    EXPECT_EQ(editor->Header()->Text(dayField("日付説明", d)), s ? QStringLiteral("説明%1").arg(s) : QString());
    EXPECT_EQ(editor->Header()->Text(dayField("患者向メモ", d)), s ? QStringLiteral("患メ%1").arg(s) : QString());
    EXPECT_EQ(editor->Header()->Text(dayField("職員向メモ", d)), s ? QStringLiteral("職メ%1").arg(s) : QString());
  }
  // The shown week shows the moved header at once.
  const int s = source(c);
  EXPECT_EQ(editor->DBCB[k.mark - 1]->currentText(), s ? QStringLiteral("説明%1").arg(s) : QString());
  EXPECT_EQ(editor->DTP[k.mark - 1]->isChecked(), s != 0 && s != 12);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnShift,
                         ::testing::Values(ColumnCase{2, 3, false},  // day 10 deleted
                                           ColumnCase{2, 3, true},   // inserted before day 10
                                           ColumnCase{2, 5, false},  // day 12 (no date) deleted: day 13 comes down
                                           ColumnCase{2, 4, false},  // day 11 deleted: day 12's empty date comes down
                                           ColumnCase{4, 7, false},  // day 28 only empties
                                           ColumnCase{4, 7, true}));

TEST_F(RowsFixture, ColumnOperationsNeedAMarkAndAnAnswer) {
  ASSERT_EQ(open("0", "0000101"), 0);
  set(0, {{PlanCol::Day(3, PlanCol::GamenMeisho), "三日目"}});
  const int count = editor->ChangeCount();
  editor->BitBtnColDel->click();
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].buttons, ui::Buttons::Yes);
  EXPECT_EQ(dialogs.lastText(), "「列操作」で対象列を選択してください");

  editor->ColMark[0]->setChecked(true);
  dialogs.answerNext(Answer::No);
  editor->BitBtnColAdd->click();
  EXPECT_EQ(rows()->Value(0, PlanCol::Day(3, PlanCol::GamenMeisho)).toString(), "三日目");
  EXPECT_EQ(editor->ChangeCount(), count);

  // A week that is no number.
  editor->weekNO->setEditText("x");
  editor->BitBtnColAdd->click();
  EXPECT_EQ(dialogs.lastText(), "週数指定が不正です。処理を中止します");
  EXPECT_EQ(rows()->Value(0, PlanCol::Day(3, PlanCol::GamenMeisho)).toString(), "三日目");
}

}  // namespace
