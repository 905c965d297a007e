/*
 * Tests the plan storage module TLMKK. A plan id is a patient code, "_" and a serial; a stored
 * plan is four tables D_<id>_H, _D, _R and _C, filled from the Template_DH, DD, DR and DRD tables.
 * Editing happens in the work tables WK_看護計画, WK_HEAD_看護計画 and WK_INFO_看護計画. NewWKKK,
 * OpenOrgtoWKKK or CopyOrgtoWKKK fill them, and SetWKKKtoOrg stores them, with PlanMode "0", "1"
 * or "2" telling a new, stored or copied plan. The module holds its open plan and work tables
 * against other programs, and later tests check that half-written plans are found and finished or
 * removed.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>

#include "common/CommonFunc.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "tests/support/testenv.h"

using namespace lumera;
using db::Rows;

namespace {

// A plan location with a plan storage module over it.
struct PlanFixture : ::testing::Test {
  // Members are initialised in declaration order, so inst exists before kango is taken from it.
  test::TempInstall inst;
  // Made in SetUp only after the installation is known to be good; tests reset it to drop the
  // module's holds.
  std::unique_ptr<TLMKK> kk;
  db::Location kango = inst.kango();

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    kk = std::make_unique<TLMKK>();
  }
  db::Connection& c() { return kk->Connection(); }
  // Queries and statements run on the module's own connection, where the work tables live.
  Rows q(const QString& sql, const QVariantList& p = {}) { return c().query(sql, p); }
  void x(const QString& sql, const QVariantList& p = {}) { c().exec(sql, p); }

  // An empty stored plan under the given id: four tables taken from the templates.
  void storeEmptyPlan(const QString& id) {
    // Each table is copied from its template under the plan's name, so the four together form a
    // complete empty plan.
    kango.replace(MakeTableNameH(id), kango, "Template_DH");
    kango.replace(MakeTableNameD(id), kango, "Template_DD");
    kango.replace(MakeTableNameR(id), kango, "Template_DR");
    kango.replace(MakeTableNameC(id), kango, "Template_DRD");
  }
  void writePicture(const QString& name, const QByteArray& bytes) {
    // Pictures are looked up in ImageData under the installation root.
    QFile f(inst.root() + "/ImageData/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

}  // namespace

TEST(PlanNames, BuildersAndReverses) {
  EXPECT_EQ(MakeTableNameH("0000012_3"), "D_0000012_3_H.db");
  EXPECT_EQ(MakeTableNameD("0000012_3"), "D_0000012_3_D.db");
  EXPECT_EQ(MakeTableNameR("0000012_3"), "D_0000012_3_R.db");
  EXPECT_EQ(MakeTableNameC("0000012_3"), "D_0000012_3_C.db");
  EXPECT_EQ(MakeTableID("0000012", "3"), "0000012_3");
  struct Case {
    const char* name;
    const char* id;
    const char* kanja;
    const char* no;
    bool header;
  } cases[] = {
      {"D_0000012_3_H", "0000012_3", "0000012", "3", true},
      {"D_0000012_3_H.DB", "0000012_3", "0000012", "3", true},
      {"D_0000012_3_C.db", "0000012_3", "0000012", "3", false},
      {"D_0000012_h", "0000012", "", "", false},  // the header test is case-exact
      {"abc", "", "", "", false},
      {"WK_看護計画", "_看護", "", "看護", false},
  };
  // The parsers accept any name: "abc" gives empty parts, and ".DB" in upper case is stripped like
  // ".db".
  for (const auto& c : cases) {
    EXPECT_EQ(TableIDFromName(c.name), QString::fromUtf8(c.id)) << c.name;
    EXPECT_EQ(KanjaCDFromName(c.name), QString::fromUtf8(c.kanja)) << c.name;
    EXPECT_EQ(TableNoFromName(c.name), QString::fromUtf8(c.no)) << c.name;
    EXPECT_EQ(IsHeaderTable(c.name), c.header) << c.name;
  }
  // The patient code is the text before the "_"; without one it is empty.
  EXPECT_EQ(KanjaCDFromTableID("0000012_3"), "0000012");
  EXPECT_EQ(KanjaCDFromTableID("nounderscore"), "");
}

TEST_F(PlanFixture, SerialAllocation) {
  // A patient with no stored plan has highest serial 0.
  EXPECT_EQ(kk->GetMaxTableNo("0000012"), 0);
  for (const char* id : {"0000012_1", "0000012_2", "0000012_5", "00000123_9", "0000011_7"}) storeEmptyPlan(id);
  // "00000123_9" starts with the same digits but is another patient, so only 1, 2 and 5 count.
  EXPECT_EQ(kk->GetMaxTableNo("0000012"), 5);  // another patient's plans do not count
  // A new plan takes the highest serial plus one: 5 + 1 = 6.
  ASSERT_EQ(kk->NewWKKK("0000012"), 0);
  EXPECT_EQ(kk->TableID(), "0000012_6");
  EXPECT_EQ(kk->PlanMode(), "0");
  // Saving stores serial 6, so the next new plan gets 7.
  ASSERT_EQ(kk->SetWKKKtoOrg(), 0);
  ASSERT_EQ(kk->NewWKKK("0000012"), 0);
  EXPECT_EQ(kk->TableID(), "0000012_7");
  // A serial freed by deletion is reused only when it was the highest.
  kk->SetTableID("0000012_6");
  ASSERT_EQ(kk->DeleteOrg(), 0);
  EXPECT_EQ(kk->GetMaxTableNo("0000012"), 5);
  // A header table whose serial is not a number makes counting fail with -1, the message naming
  // the serial, and NewWKKK fails with it.
  kango.replace("D_0000012_x_H", kango, "Template_DH");
  EXPECT_EQ(kk->GetMaxTableNo("0000012"), -1);
  EXPECT_EQ(kk->ErrMsg, "テーブル連番取得エラー:x");
  EXPECT_EQ(kk->NewWKKK("0000012"), -1);
}

TEST_F(PlanFixture, NewPlanWorkTables) {
  const test::DaySpan days;
  ASSERT_EQ(kk->NewWKKK("0001001"), 0);
  // A new plan starts with a single row keyed 1.
  EXPECT_EQ(q("SELECT 行 FROM WK_看護計画").data, (QList<QVariantList>{{1.0}}));
  const Rows h = q("SELECT * FROM WK_HEAD_看護計画");
  ASSERT_EQ(h.size(), 1);
  EXPECT_TRUE(days.covers(h.value(0, "作成日").toDate()));
  EXPECT_TRUE(h.value(0, "説明").isNull());
  EXPECT_EQ(q("SELECT count(*) FROM WK_INFO_看護計画").value(0, 0).toInt(), 0);
  EXPECT_FALSE(kango.exists(MakeTableNameH(kk->TableID())));  // nothing stored before the first save
  // Each 山 counts as two bytes, so 30 characters are cut to 20.
  ASSERT_EQ(kk->SetKanjaName(QString(30, QChar(0x5C71))), 0);  // 山 ×30 is cut to 40 bytes
  EXPECT_EQ(q("SELECT 患者名 FROM WK_INFO_看護計画").value(0, 0).toString(), QString(20, QChar(0x5C71)));
}

TEST_F(PlanFixture, SaveStoresOnlyWhatHoldsSomethingAndLoadRebuildsTheWideForm) {
  const test::DaySpan days;
  writePicture("a.bmp", "BMpicture-a");
  ASSERT_EQ(kk->NewWKKK("0001001"), 0);
  // Emptied so that only the rows inserted below are saved.
  x("DELETE FROM WK_看護計画");
  // Fractional keys from editing are saved as 1 … n in key order.
  x("INSERT INTO WK_看護計画 (行, 項目１, 画面名称1, 患者向1) VALUES (1.5, '食事', '全粥', '全粥です')");
  // Keys 0.5, 1, 1.5 and 2 are saved in key order as 1 to 4: 観察, 検査, 食事, 処置.
  x("INSERT INTO WK_看護計画 (行, 項目１, 画像番号3) VALUES (0.5, '観察', 'a.bmp')");  // a picture only
  x("INSERT INTO WK_看護計画 (行, 項目１, ProtectInput, 職員向28) VALUES (2, '処置', 1, '28日目')");
  // A cell with an empty name is still stored because it names a picture, even one that has no
  // file.
  x("INSERT INTO WK_看護計画 (行, 項目１, 画面名称5, 画像番号5) VALUES (1, '検査', '', 'missing.bmp')");
  // Day 2 has a date, 9 an explanation, 15 and 28 a memo; day 4 has only an empty text and is not
  // stored.
  x("UPDATE WK_HEAD_看護計画 SET 説明 = '胆摘', 入院日 = ?, 日付2 = ?, 日付説明9 = '手術日', 職員向メモ28 = 'メモ', "
    "患者向メモ15 = 'お知らせ', 日付説明4 = ''",
    {QDate(2026, 12, 1), QDate(2026, 12, 2)});
  ASSERT_EQ(kk->SetWKKKtoOrg(), 0) << kk->ErrMsg.toStdString();
  EXPECT_EQ(kk->PlanMode(), "1");
  const QString id = kk->TableID();

  db::Connection s(kango);
  EXPECT_EQ(s.query("SELECT 説明 FROM D_0001001_1_H").value(0, 0).toString(), "胆摘");
  // Days: only date, only explanation, only one memo are stored; an empty text alone is not.
  EXPECT_EQ(s.query("SELECT 日番号 FROM D_0001001_1_D").data, (QList<QVariantList>{{2LL}, {9LL}, {15LL}, {28LL}}));
  const Rows r = s.query("SELECT 行, 項目１, ProtectInput FROM D_0001001_1_R");
  ASSERT_EQ(r.size(), 4);
  const QStringList items = {"観察", "検査", "食事", "処置"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.value(i, 0).toDouble(), i + 1);
    EXPECT_EQ(r.value(i, 1).toString(), items[i]);
  }
  // The 処置 row, saved fourth, keeps its ProtectInput flag.
  EXPECT_EQ(r.value(3, 2), QVariant(true));
  const Rows cells = s.query("SELECT 行, 日番号, 画面名称, 画像番号 FROM D_0001001_1_C ORDER BY 行, 日番号");
  // A wide column's number is its day: 画像番号3 makes a cell on day 3, while 画面名称1 and 患者向1 share the
  // one day-1 cell of row 3.
  EXPECT_EQ(cells.data, (QList<QVariantList>{{1.0, 3LL, QVariant(), "a.bmp"},
                                            {2.0, 5LL, "", "missing.bmp"},
                                            {3.0, 1LL, "全粥", QVariant()},
                                            {4.0, 28LL, QVariant(), QVariant()}}));

  // Reload: keys 1 … 4, cells back in their days, pictures from the image folder.
  ASSERT_EQ(kk->OpenOrgtoWKKK(id), 0) << kk->ErrMsg.toStdString();
  EXPECT_EQ(kk->PlanMode(), "1");
  const Rows w = q("SELECT 行, 項目１, 画像番号3, 画像番号5, 患者向1, 職員向28 FROM WK_看護計画 ORDER BY 行");
  ASSERT_EQ(w.size(), 4);
  EXPECT_EQ(w.value(0, "行").toDouble(), 1.0);
  EXPECT_EQ(kk->Picture(w.value(0, "画像番号3").toString()), QByteArray("BMpicture-a"));
  // A picture name whose file is missing yields empty bytes rather than failing the load.
  EXPECT_TRUE(kk->Picture(w.value(1, "画像番号5").toString()).isEmpty());  // a missing file is no error
  EXPECT_FALSE(kk->HasPicture("../KangoData/Template_DH.db"));  // pictures come from the image folder only
  EXPECT_EQ(w.value(2, "患者向1").toString(), "全粥です");
  EXPECT_EQ(w.value(3, "職員向28").toString(), "28日目");
  const Rows h = q("SELECT 日付2, 日付説明9, 職員向メモ28, 患者向メモ15, 入院日, 更新日, 更新者名 FROM WK_HEAD_看護計画");
  EXPECT_EQ(h.value(0, "日付2").toDate(), QDate(2026, 12, 2));
  EXPECT_EQ(h.value(0, "日付説明9").toString(), "手術日");
  EXPECT_EQ(h.value(0, "職員向メモ28").toString(), "メモ");
  EXPECT_EQ(h.value(0, "患者向メモ15").toString(), "お知らせ");
  EXPECT_TRUE(days.covers(h.value(0, "更新日").toDate()));
  // The save sets 更新日 but leaves 更新者名 empty.
  EXPECT_TRUE(h.value(0, "更新者名").isNull());

  // Saving again writes the same tables.
  ASSERT_EQ(kk->SetWKKKtoOrg(), 0);
  // The second save replaces the stored plan: still four cells and four tables, none added.
  EXPECT_EQ(s.query("SELECT count(*) FROM D_0001001_1_C").value(0, 0).toInt(), 4);
  EXPECT_EQ(kango.tablesWithPrefix("D_0001001").size(), 4);
}

TEST_F(PlanFixture, LoadIgnoresDaysOutsideTheFourWeeksAndTakesTheLaterDuplicate) {
  storeEmptyPlan("0001001_1");
  db::Connection s(kango);
  s.exec("INSERT INTO D_0001001_1_H (説明) VALUES ('path')");
  // Days 0 and 29 lie outside 1 to 28 and are dropped; of the two day-3 rows, the one inserted
  // later wins.
  s.exec("INSERT INTO D_0001001_1_D (日番号, 日付説明) VALUES (0, 'zero'), (29, 'late'), (3, 'first'), (3, 'second')");
  // Cells on days 0 and 29 are dropped too.
  s.exec("INSERT INTO D_0001001_1_C (行, 日番号, 画面名称) VALUES (1, 0, 'x'), (1, 29, 'y')");
  ASSERT_EQ(kk->OpenOrgtoWKKK("0001001_1"), 0) << kk->ErrMsg.toStdString();
  EXPECT_EQ(q("SELECT count(*) FROM WK_看護計画").value(0, 0).toInt(), 0);  // an empty row table: no rows
  const Rows h = q("SELECT * FROM WK_HEAD_看護計画");
  EXPECT_EQ(h.value(0, "日付説明3").toString(), "second");
  for (int d = 1; d <= 28; ++d)
    if (d != 3) {
      EXPECT_TRUE(h.value(0, QString("日付説明%1").arg(d)).isNull()) << d;
    }
}

TEST_F(PlanFixture, CopyGivesANewPlanAndLeavesTheSource) {
  const test::DaySpan days;
  ASSERT_EQ(kk->NewWKKK("0001001"), 0);
  // Creator, updater and doctor are filled in to show which of them a copy keeps.
  x("UPDATE WK_HEAD_看護計画 SET 説明 = '膝', 作成者名 = '小林', 作成者番号 = '77', 更新者名 = '加藤', 更新日 = ?, "
    "医師名 = '中村'",
    {QDate(2026, 1, 5)});
  x("UPDATE WK_看護計画 SET 項目１ = '観察', 画面名称2 = 'VS'");
  ASSERT_EQ(kk->SetWKKKtoOrg(), 0);
  // The copy takes the target patient's next serial, here 1, and the source plan is only read.
  ASSERT_EQ(kk->CopyOrgtoWKKK("0001002", "0001001_1"), 0) << kk->ErrMsg.toStdString();
  EXPECT_EQ(kk->TableID(), "0001002_1");
  EXPECT_EQ(kk->PlanMode(), "2");
  const Rows h = q("SELECT * FROM WK_HEAD_看護計画");
  // The copy clears both names, dates itself today and sets 更新日 to the zero date, but keeps the
  // creator number and the doctor.
  EXPECT_TRUE(h.value(0, "作成者名").isNull());
  EXPECT_TRUE(h.value(0, "更新者名").isNull());
  EXPECT_TRUE(days.covers(h.value(0, "作成日").toDate()));
  EXPECT_EQ(h.value(0, "更新日").toDate(), db::ZeroDate());
  EXPECT_FALSE(db::IsDateSet(h.value(0, "更新日")));
  EXPECT_EQ(h.value(0, "作成者番号").toString(), "77");
  EXPECT_EQ(h.value(0, "医師名").toString(), "中村");
  EXPECT_EQ(q("SELECT 画面名称2 FROM WK_看護計画").value(0, 0).toString(), "VS");
  db::Connection s(kango);
  EXPECT_EQ(s.query("SELECT 作成者名 FROM D_0001001_1_H").value(0, 0).toString(), "小林");
  // Nothing of the copy is stored until its first save, which also turns its mode to "1".
  EXPECT_FALSE(kango.exists("D_0001002_1_H"));
  ASSERT_EQ(kk->SetWKKKtoOrg(), 0);
  EXPECT_EQ(kk->PlanMode(), "1");
  EXPECT_TRUE(kango.exists("D_0001002_1_H"));
}

TEST_F(PlanFixture, AFailedLoadLeavesNoOtherPlanInTheWorkTables) {
  ASSERT_EQ(kk->NewWKKK("0001001"), 0);
  x("UPDATE WK_看護計画 SET 項目１ = 'stale'");
  // Loading a missing plan fails naming its header table and empties the work tables instead of
  // leaving the earlier plan in them.
  EXPECT_EQ(kk->OpenOrgtoWKKK("0009999_1"), -1);
  EXPECT_TRUE(kk->ErrMsg.contains("D_0009999_1_H")) << kk->ErrMsg.toStdString();
  EXPECT_EQ(q("SELECT count(*) FROM WK_看護計画").value(0, 0).toInt(), 0);
  EXPECT_EQ(q("SELECT count(*) FROM WK_HEAD_看護計画").value(0, 0).toInt(), 0);
}

TEST_F(PlanFixture, SaveFailureTextsNameTheStep) {
  ASSERT_EQ(kk->NewWKKK("0001001"), 0);
  // A second header row makes storing the header fail; the message names that step, and no header
  // table is left stored.
  x("INSERT INTO WK_HEAD_看護計画 (説明) VALUES ('second header')");
  EXPECT_EQ(kk->SetWKKKtoOrg(), -1);
  EXPECT_EQ(kk->ErrMsg, "DHテーブル データ更新エラー");
  EXPECT_FALSE(kango.exists(MakeTableNameH(kk->TableID())));
}

TEST_F(PlanFixture, DeleteRemovesTheFourTables) {
  // Without a plan id, delete refuses at once.
  kk->ClearTableID();
  EXPECT_EQ(kk->DeleteOrg(), -1);
  EXPECT_EQ(kk->ErrMsg, "TableIDが指定されていません");
  ASSERT_EQ(kk->NewWKKK("0001001"), 0);
  ASSERT_EQ(kk->SetWKKKtoOrg(), 0);
  EXPECT_EQ(kk->GetHeaderTableName(), "D_0001001_1_H");
  // The plan just saved is held by the module: nobody else removes a table of it.
  EXPECT_THROW(kango.remove(MakeTableNameC("0001001_1")), db::Error);
  // A plan deleted by its id, as the plan data control deletes one, is held by nobody.
  kk = std::make_unique<TLMKK>();
  kk->SetTableID("0001001_1");
  kango.remove(MakeTableNameC("0001001_1"));  // a missing table is no error
  ASSERT_EQ(kk->DeleteOrg(), 0) << kk->ErrMsg.toStdString();
  EXPECT_TRUE(kango.tablesWithPrefix("D_0001001_1").isEmpty());
}

TEST_F(PlanFixture, TheOpenPlanIsHeldAndLetGoForItsOwnSaveAndDelete) {
  storeEmptyPlan("0001001_1");
  EXPECT_TRUE(TLMKK::PlanInUse("0001001_1").contains("看護計画の作業テーブル"));  // this module's work tables
  ASSERT_EQ(kk->OpenOrgtoWKKK("0001001_1"), 0) << kk->ErrMsg.toStdString();
  // Once opened, the plan is reported in use and its tables refuse replacement.
  EXPECT_EQ(TLMKK::PlanInUse("0001001_1"),
            "看護計画 0001001_1 は他のプログラム（看護計画表の編集など）で使用中です。看護計画表を閉じてから、もう一度実行してください。");
  EXPECT_THROW(kango.replace(MakeTableNameD("0001001_1"), kango, "Template_DD"), db::Error);
  // Its own save and delete are not stood in the way of by its own hold.
  ASSERT_EQ(kk->SetWKKKtoOrg(), 0) << kk->ErrMsg.toStdString();
  // After its own save the plan is still held.
  EXPECT_THROW(kango.remove(MakeTableNameH("0001001_1")), db::Error);
  ASSERT_EQ(kk->DeleteOrg(), 0) << kk->ErrMsg.toStdString();
  EXPECT_TRUE(kango.tablesWithPrefix("D_0001001_1").isEmpty());
  // Dropping the module lets the plan go.
  kk.reset();
  EXPECT_TRUE(TLMKK::PlanInUse("0001001_1").isEmpty());
}

TEST_F(PlanFixture, RowKeys) {
  ASSERT_EQ(kk->NewWKKK("0001001"), 0);  // one row with key 1
  const QString t = "WK_看護計画", k = "行";
  auto keys = [&] {
    QList<double> out;
    for (const auto& r : q("SELECT 行, 項目１ FROM WK_看護計画 ORDER BY 行").data) out << r[0].toDouble();
    return out;
  };
  // With no row above key 1 the new key is 0.5; between 2 and 3 it is 2.5. Appending gives the
  // highest key plus one.
  EXPECT_EQ(InsertRowAbove(c(), t, k, 1), 0.5);
  EXPECT_EQ(AppendRow(c(), t, k), 2);
  EXPECT_EQ(AppendRow(c(), t, k), 3);
  EXPECT_EQ(InsertRowAbove(c(), t, k, 3), 2.5);
  EXPECT_EQ(keys(), (QList<double>{0.5, 1, 2, 2.5, 3}));
  // Each row's text records its starting key, so the moves below can be followed.
  x("UPDATE WK_看護計画 SET 項目１ = CAST(行 AS TEXT)");
  // Moving the first row up or the last row down changes nothing.
  EXPECT_EQ(MoveRowUp(c(), t, k, 0.5), 0.5);
  EXPECT_EQ(MoveRowDown(c(), t, k, 3), 3);
  EXPECT_EQ(keys(), (QList<double>{0.5, 1, 2, 2.5, 3}));
  // A move swaps the keys of two neighbours; the moved row keeps its content.
  EXPECT_EQ(MoveRowUp(c(), t, k, 2.5), 2);
  EXPECT_EQ(q("SELECT 項目１ FROM WK_看護計画 WHERE 行 = 2").value(0, 0).toString(), "2.5");
  // Moving 0.5 down swaps with 1, so the row now keyed 1 reads "0.5".
  EXPECT_EQ(MoveRowDown(c(), t, k, 0.5), 1);
  EXPECT_EQ(q("SELECT 項目１ FROM WK_看護計画 ORDER BY 行").data,
            (QList<QVariantList>{{"1.0"}, {"0.5"}, {"2.5"}, {"2.0"}, {"3.0"}}));
  // Keys 0.5 … are saved as 1 … n.
  ASSERT_EQ(kk->SetWKKKtoOrg(), 0);
  // Saving renumbers keys 0.5, 1, 2, 2.5, 3 as 1 to 5, with each row's text carried along.
  db::Connection s(kango);
  EXPECT_EQ(s.query("SELECT 行, 項目１ FROM D_0001001_1_R").data,
            (QList<QVariantList>{{1.0, "1.0"}, {2.0, "0.5"}, {3.0, "2.5"}, {4.0, "2.0"}, {5.0, "3.0"}}));
  // On an empty table the requested row stands alone.
  x("DELETE FROM WK_看護計画");
  // On an empty table, append gives 1, and inserting above any key, here 0, also gives 1.
  EXPECT_EQ(AppendRow(c(), t, k), 1);
  x("DELETE FROM WK_看護計画");
  EXPECT_EQ(InsertRowAbove(c(), t, k, 0), 1);
  EXPECT_EQ(keys(), QList<double>{1});
}

// Runs in a child program: creates and first-saves plans for patients 0000000 to 0000049 in turn
// until killed; exit code 3 or 4 marks a failed new plan or save.
LUMERA_CHILD_MODE("first-save-loop", [](const QStringList&) {
  TLMKK kk;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (int i = 0;; ++i) {
    if (kk.NewWKKK(QString("%1").arg(i % 50, 7, 10, QChar('0'))) != 0) return 3;
    kk.Connection().exec("UPDATE \"WK_看護計画\" SET \"項目１\" = 'x', \"画面名称1\" = 'a'");
    if (kk.SetWKKKtoOrg() != 0) return 4;
  }
  return 0;
});

TEST_F(PlanFixture, AKilledFirstSaveNeverLeavesHalfAPlan) {
  kk.reset();  // the saving program is the child
  // The seed is traced so a failing run can be repeated with the same kill delays.
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int round = 0; round < 8; ++round) {
    auto child = test::startChild("first-save-loop", {});
    ASSERT_TRUE(child->waitForReadyRead(10000));
    // The kill comes 30 to 429 ms after "ready", landing at varying points of a save.
    QThread::msleep(30 + rng.bounded(400));
    ::kill(child->processId(), SIGKILL);
    child->waitForFinished();
    // The next program to open the plans finishes what the killed one had begun.
    kk = std::make_unique<TLMKK>();
    const QList<TIncompletePlan> half = FindIncompletePlans(kango);
    EXPECT_TRUE(half.isEmpty()) << "round " << round << ": " << half.value(0).TableID.toStdString();
    kk.reset();
  }
}

TEST_F(PlanFixture, IncompletePlansAreFoundAndCompletedOrRemoved) {
  storeEmptyPlan("0000001_1");
  storeEmptyPlan("0000002_1");
  // Plan 0000001_1 keeps its header but loses R and C; plan 0000002_1 loses only its header.
  kango.remove(QStringList{MakeTableNameR("0000001_1"), MakeTableNameC("0000001_1")});  // header kept
  kango.remove(MakeTableNameH("0000002_1"));                                              // header lost
  // Plans come back in id order, each missing table named without ".db".
  const QList<TIncompletePlan> half = FindIncompletePlans(kango);
  ASSERT_EQ(half.size(), 2);
  EXPECT_EQ(half[0].TableID, "0000001_1");
  EXPECT_EQ(half[0].Missing, (QStringList{"D_0000001_1_R", "D_0000001_1_C"}));
  EXPECT_EQ(half[1].Missing, QStringList{"D_0000002_1_H"});
  // A plan that still has its header gets its missing tables rebuilt, and the message names them;
  // one without a header is removed entirely.
  EXPECT_TRUE(RepairIncompletePlan(kango, half[0]).contains("D_0000001_1_R, D_0000001_1_C"));
  EXPECT_TRUE(RepairIncompletePlan(kango, half[1]).contains("0000002_1"));
  EXPECT_TRUE(FindIncompletePlans(kango).isEmpty());
  EXPECT_EQ(kango.tablesWithPrefix("D_0000002").size(), 0);
  EXPECT_EQ(kk->OpenOrgtoWKKK("0000001_1"), 0) << kk->ErrMsg.toStdString();
}

TEST_F(PlanFixture, ThePlanProgramHoldsItsWorkTablesAgainstEmptying) {
  for (const char* t : {"WK_看護計画", "WK_HEAD_看護計画", "Template_DR"}) {
    SCOPED_TRACE(t);
    // While the module lives, its work tables and the templates it uses refuse to be emptied.
    EXPECT_THROW(kango.empty(t), db::Error);
  }
  // Once the module is gone, the work table can be emptied.
  kk.reset();
  EXPECT_NO_THROW(kango.empty("WK_看護計画"));
}
