// The work-table model: rows in the statement's order with columns by field name, the shared
// current record, edits written at once (or refused, leaving the record), and the tick column.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "common/WorkTableModel.h"
#include "tests/support/testenv.h"

using namespace lumera;

namespace {

struct WorkTable : ::testing::Test {
  test::TempInstall inst;
  db::Connection c{inst.data()};
  std::unique_ptr<WorkTableModel> model;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    c.exec("INSERT INTO WK_項目情報 (項目番号, 表示順, 項目名称, CheckSelect) VALUES "
           "(1, 3, 'A', 1), (2, 1, 'B', 0), (3, 2, 'C', NULL), (4, 4, 'D', 0)");
    model = std::make_unique<WorkTableModel>(c, "WK_項目情報.DB");
    model->SetQuery("項目番号 <> :skip", "表示順", {4});
    model->SetCheckField("CheckSelect");
  }
  QStringList names() const {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) out << model->Value(r, "項目名称").toString();
    return out;
  }
};

}  // namespace

TEST_F(WorkTable, RowsComeInTheStatementsOrderWithColumnsByFieldName) {
  EXPECT_FALSE(model->IsOpen());
  QSignalSpy moved(model.get(), &WorkTableModel::currentRowChanged);
  ASSERT_EQ(model->Open(), 3) << model->ErrMsg.toStdString();
  EXPECT_EQ(names(), (QStringList{"B", "C", "A"}));
  EXPECT_EQ(model->FieldColumn("項目名称"), 2);
  EXPECT_EQ(model->FieldColumn("rowid"), -1);
  EXPECT_EQ(model->FieldColumn("なし"), -1);
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "項目名称");
  EXPECT_EQ(model->data(model->index(0, 2)).toString(), "B");
  // Opening stands on the first record and says so, even on the same row number.
  EXPECT_EQ(model->CurrentRow(), 0);
  EXPECT_EQ(moved.size(), 1);
  model->SetParams({1});
  ASSERT_EQ(model->Open(), 3);
  EXPECT_EQ(names(), (QStringList{"B", "C", "D"}));
  EXPECT_EQ(moved.size(), 2);

  EXPECT_TRUE(model->Locate("項目番号", 3));
  EXPECT_EQ(model->CurrentValue("項目名称").toString(), "C");
  EXPECT_TRUE(model->Locate({{"表示順", 4}, {"項目名称", "D"}}));
  EXPECT_EQ(model->CurrentRow(), 2);
  EXPECT_FALSE(model->Locate("項目番号", 99));
  EXPECT_EQ(model->CurrentRow(), 2);
  model->SetCurrentRow(7);  // outside: ignored
  EXPECT_EQ(model->CurrentRow(), 2);
  EXPECT_EQ(moved.size(), 4);

  model->Close();
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(model->CurrentRow(), -1);

  // A statement the engine cannot run leaves the view empty with the reason.
  model->SetQuery("ない項目 = 1", {});
  EXPECT_EQ(model->Open(), -1);
  EXPECT_FALSE(model->ErrMsg.isEmpty());
  EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(WorkTable, EditsAreWrittenAtOnceAndARefusedOneLeavesTheRecord) {
  ASSERT_EQ(model->Open(), 3);
  QSignalSpy stored(model.get(), &WorkTableModel::stored);
  QSignalSpy failed(model.get(), &WorkTableModel::storeFailed);
  EXPECT_TRUE(model->setData(model->index(0, model->FieldColumn("項目名称")), "観察"));
  EXPECT_EQ(c.query("SELECT 項目名称 FROM WK_項目情報 WHERE 項目番号 = 2").value(0, 0).toString(), "観察");
  EXPECT_EQ(stored.size(), 1);
  // An equal value is no store; a float field gives its number back as the table holds it.
  EXPECT_TRUE(model->SetValues(0, {{"項目名称", "観察"}, {"表示順", 1}}));
  EXPECT_EQ(stored.size(), 1);
  EXPECT_TRUE(model->SetValue(0, "表示順", 1.5));
  EXPECT_EQ(model->Value(0, "表示順"), QVariant(1.5));

  // 31 bytes in a field of 30.
  EXPECT_FALSE(model->SetValue(1, "項目名称", QString(16, QChar(0x3042)) + "x"));
  EXPECT_EQ(failed.size(), 1);
  EXPECT_TRUE(model->ErrMsg.contains("項目名称")) << model->ErrMsg.toStdString();
  EXPECT_EQ(model->Value(1, "項目名称").toString(), "C");
  EXPECT_EQ(c.query("SELECT 項目名称 FROM WK_項目情報 WHERE 項目番号 = 3").value(0, 0).toString(), "C");
  EXPECT_FALSE(model->SetValue(0, "ない項目", 1));
  EXPECT_FALSE(model->SetValue(9, "項目名称", "x"));
}

TEST_F(WorkTable, TheTickShowsTrueFalseAndEmptyAsItsThreeStates) {
  ASSERT_EQ(model->Open(), 3);
  const int tick = model->FieldColumn("CheckSelect");
  struct Case {
    int row;
    Qt::CheckState shown;
  };
  for (const Case& k : {Case{0, Qt::Unchecked}, Case{1, Qt::PartiallyChecked}, Case{2, Qt::Checked}}) {
    EXPECT_EQ(model->data(model->index(k.row, tick), Qt::CheckStateRole).toInt(), k.shown) << k.row;
    EXPECT_FALSE(model->data(model->index(k.row, tick)).isValid());
  }
  EXPECT_TRUE(model->flags(model->index(0, tick)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(model->flags(model->index(0, tick)) & Qt::ItemIsEditable);

  // The user's tick stores true or false; the program may set the empty state.
  EXPECT_TRUE(model->setData(model->index(1, tick), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(c.query("SELECT CheckSelect FROM WK_項目情報 WHERE 項目番号 = 3").value(0, 0), QVariant(true));
  EXPECT_TRUE(model->SetChecked(2, false));
  EXPECT_EQ(model->Checked(2), QVariant(false));
  EXPECT_TRUE(model->SetChecked(0, QVariant()));
  EXPECT_TRUE(c.query("SELECT CheckSelect FROM WK_項目情報 WHERE 項目番号 = 2").value(0, 0).isNull());
  EXPECT_EQ(model->data(model->index(0, tick), Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  EXPECT_FALSE(model->setData(model->index(0, tick), "x", Qt::EditRole));
}
