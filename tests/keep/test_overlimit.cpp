// Texts that another tool wrote past their field's Shift-JIS byte limit (the limit a table file
// carries for stock tools counts characters): check names them, --repair cuts them at the limit
// as input is cut, and printing or re-dating such a plan works meanwhile.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "common/CommonFunc.h"
#include "tests/keep/keep_testing.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using test::Ctl;
using test::ctl;

namespace {

// What sqlite3 on the command line does: a plain UPDATE, checked only by the table file's own
// rule.
void writeWithAnotherTool(const QString& file, const QString& sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
  char* err = nullptr;
  const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err);
  const std::string why = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(h);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

QString value(const QString& dir, const QString& sql) {
  db::Connection c{test::LocationOf(dir)};
  return c.query(sql).value(0, 0).toString();
}

const QString kLongItem = QString(16, QChar(0x3042));   // あ×16: 32 bytes in a 30-byte field
const QString kLongLabel = QString(16, QChar(0x3044));  // い×16: 32 bytes in a 20-byte field

struct OverLimit : ::testing::Test {
  test::TempInstall inst;
  QTemporaryDir out;
  QString kango;
  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    kango = inst.kangoDir();
    test::storeOnePlan(inst, {{QStringLiteral("画面名称1"), QStringLiteral("常食")},
                              {QStringLiteral("患者向1"), QStringLiteral("普通のお食事です。")},
                              {QStringLiteral("職員向1"), QStringLiteral("常食を配膳")}});
    spoil();
  }
  void spoil() {
    writeWithAnotherTool(kango + "/D_0000101_1_R.db", QString("UPDATE \"D_0000101_1_R\" SET \"項目１\" = '%1'").arg(kLongItem));
    writeWithAnotherTool(kango + "/D_0000101_1_C.db", QString("UPDATE \"D_0000101_1_C\" SET \"画面名称\" = '%1'").arg(kLongLabel));
  }
};

}  // namespace

TEST_F(OverLimit, CheckNamesTheRowsAndRepairCutsThemAtTheLimit) {
  Ctl c = ctl({"check"});
  EXPECT_EQ(c.rc, 1);
  EXPECT_TRUE(c.out.contains("LUMERA_KANGO/D_0000101_1_R: 「項目１」が 30 バイトを超える行が 1 行あります（最長 32 バイト"))
      << c.out.toStdString();
  EXPECT_TRUE(c.out.contains("LUMERA_KANGO/D_0000101_1_C: 「画面名称」が 20 バイトを超える行が 1 行あります（最長 32 バイト"))
      << c.out.toStdString();

  c = ctl({"check", "--repair"});
  EXPECT_EQ(c.rc, 0) << c.out.toStdString();
  EXPECT_TRUE(c.out.contains("D_0000101_1_R: 「項目１」を 30 バイトで切り詰めました（1 行）")) << c.out.toStdString();
  EXPECT_EQ(value(kango, "SELECT \"項目１\" FROM \"D_0000101_1_R\""), kLongItem.left(15));
  EXPECT_EQ(value(kango, "SELECT \"画面名称\" FROM \"D_0000101_1_C\""), kLongLabel.left(10));
  EXPECT_EQ(ctl({"check"}).rc, 0);
}

TEST_F(OverLimit, SuchAPlanPrintsAndTakesNewDates) {
  const QString pdf = out.filePath("plan.pdf");
  Ctl c = ctl({"print", "plan", "0000101_1", "--form", "A4", "--pdf", pdf});
  EXPECT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_GT(QFileInfo(pdf).size(), 0);

  c = ctl({"plan", "dates", "0000101_1", "--base", "2026-12-01"});
  EXPECT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_EQ(value(kango, "SELECT \"日付\" FROM \"D_0000101_1_D\" WHERE \"日番号\" = 1"), "2026-12-01");
  // Saved with what the fields can hold.
  EXPECT_EQ(value(kango, "SELECT \"項目１\" FROM \"D_0000101_1_R\""), kLongItem.left(15));
  EXPECT_EQ(ctl({"check"}).rc, 0);
}
