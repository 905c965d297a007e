// The print tables a plan becomes: groups, continuation rows, week selection and cleaning, the
// staff squares and memo row, the line lengths of each paper, and the compact A4 adjustment.
#include <gtest/gtest.h>

#include <QDate>
#include <QImage>

#include "careplot/print/LM_KKPrint.h"
#include "common/LMKangoRizirer.h"
#include "tests/support/testenv.h"

using namespace lumera;
using db::Rows;

namespace {

struct Cell {
  int day;
  QString kanja, shokuin, gazo;
};

// Each test starts from a fresh installation with one new plan for patient 0000001 and an empty
// item table. The only item rows are those the test inserts with row(), and dayInfo fills the head
// table.
struct PrintData : ::testing::Test {
  test::TempInstall inst;
  std::unique_ptr<TLMKK> kk;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    kk = std::make_unique<TLMKK>();
    ASSERT_EQ(kk->NewWKKK("0000001"), 0) << kk->ErrMsg.toStdString();
    // The table is emptied after NewWKKK, so any rows it created do not mix with the test's own.
    c().exec("DELETE FROM \"WK_看護計画\"");
    ASSERT_EQ(kk->SetKanjaName("山田 花子"), 0);
  }
  // Every query goes through the plan's connection. So it sees the work tables written here and
  // the print tables that TLMCKKPrint fills.
  db::Connection& c() { return kk->Connection(); }

  // Builds one INSERT: the key and the item, then three columns per cell suffixed with its day.
  // For example, day 8 gives 患者向8, 職員向8 and 画像番号8. Values are bound through one ? per column.
  void row(double key, const QString& item, const QList<Cell>& cells) {
    QStringList cols = {"\"行\"", "\"項目１\""};
    QVariantList vals = {key, item};
    for (const Cell& cell : cells) {
      const QString d = QString::number(cell.day);
      cols << "\"患者向" + d + "\"" << "\"職員向" + d + "\"" << "\"画像番号" + d + "\"";
      // An empty picture name is stored as NULL, so that cell has no picture at all.
      vals << cell.kanja << cell.shokuin << (cell.gazo.isEmpty() ? QVariant() : QVariant(cell.gazo));
    }
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) marks << "?";
    c().exec(QString("INSERT INTO \"WK_看護計画\" (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')), vals);
  }
  // The UPDATE has no WHERE clause, so it sets day d on every head row. An empty memo becomes
  // NULL.
  void dayInfo(int d, const QVariant& date, const QString& expl, const QString& staffMemo = {}) {
    c().exec(QString("UPDATE \"WK_HEAD_看護計画\" SET \"日付%1\" = ?, \"日付説明%1\" = ?, \"職員向メモ%1\" = ?").arg(d),
             {date, expl, staffMemo.isEmpty() ? QVariant() : QVariant(staffMemo)});
  }
  // Ordered by rowid, rows come back in the order the print data inserted them.
  Rows wp(const QString& table) { return c().query("SELECT * FROM \"" + table + "\" ORDER BY rowid"); }
  static QString s(const Rows& r, int i, const char* f) { return r.value(i, QString::fromUtf8(f)).toString(); }
};

}  // namespace

TEST_F(PrintData, ConsecutiveRowsOfOneItemPrintAsOneGroup) {
  dayInfo(1, QDate(2024, 5, 1), "入院日");
  row(1, "観察", {{1, "体温を測ります。", "", ""}});
  row(2, "観察", {{1, "血圧を測ります。", "", ""}});
  row(3, "観察", {{1, "痛みの程度をお聞きします。", "", ""}});
  TLMCKKPrint p;
  ASSERT_EQ(p.MakeKanjaPrintData("A4"), 0) << p.ErrMsg.toStdString();
  const Rows r = wp("WP_看護計画");
  // The three rows share the item 観察 and are consecutive, so they become a single print row.
  ASSERT_EQ(r.size(), 1);
  // komoku1disp is the item as printed and komoku1 the item itself. They differ on continuation
  // rows.
  EXPECT_EQ(s(r, 0, "komoku1disp"), "観察");
  EXPECT_EQ(s(r, 0, "komoku1"), "観察");
  EXPECT_EQ(r.value(0, "week").toInt(), 1);
  EXPECT_EQ(r.value(0, "GroupKey").toInt(), 1);
  // Three blocks, the last wrapped at 9 characters.
  EXPECT_EQ(s(r, 0, "KanjaMuke1"), "体温を測ります。\r血圧を測ります。\r痛みの程度をお聞き\nします。");
  // Day 2 has no text, so its column stays NULL rather than empty.
  EXPECT_TRUE(r.value(0, "KanjaMuke2").isNull());
  // Hizuke1 takes day 1's date as yyyy/MM/dd, and HizukeS1 takes its explanation, 日付説明1.
  EXPECT_EQ(s(r, 0, "Hizuke1"), "2024/05/01");
  EXPECT_TRUE(r.value(0, "Hizuke2").isNull());
  EXPECT_EQ(s(r, 0, "HizukeS1"), "入院日");

  const Rows h = wp("WP_HEAD_看護計画");
  ASSERT_EQ(h.size(), 1);
  EXPECT_EQ(s(h, 0, "KanjaName"), "山田 花子");
}

TEST_F(PrintData, HeadCarriesPlanPatientAndHospital) {
  c().exec("UPDATE \"WK_HEAD_看護計画\" SET \"説明\" = '人工膝関節置換術', \"医師名\" = '中村 誠', \"ＮＳ名\" = '小林 真由美'");
  db::Connection m(inst.data());
  // Two hospital rows exist, and the head is expected to take the first one inserted.
  m.exec("INSERT INTO \"M_基本情報\" VALUES ('ルメラ記念病院', '03-5555-0123', '4501')");
  m.exec("INSERT INTO \"M_基本情報\" VALUES ('別の病院', '00', '00')");
  row(1, "観察", {{1, "体温を測ります。", "", ""}});
  TLMCKKPrint p;
  // MakePrintHead alone fills WP_HEAD_看護計画, without building the item rows.
  ASSERT_EQ(p.MakePrintHead(), 0) << p.ErrMsg.toStdString();
  const Rows h = wp("WP_HEAD_看護計画");
  ASSERT_EQ(h.size(), 1);
  const QStringList expected = {"人工膝関節置換術", "中村 誠", "小林 真由美", "山田 花子", "ルメラ記念病院", "03-5555-0123", "4501"};
  const QStringList fields = {"Setsumei", "DoctorName", "NSName", "KanjaName", "ByoinName", "TelNO", "TelNaisen"};
  for (int i = 0; i < fields.size(); ++i) EXPECT_EQ(h.value(0, fields[i]).toString(), expected[i]) << fields[i].toStdString();
}

// A print row holds at most three pictures per day, so day 1's fourth picture starts a
// continuation row. Week 2 has no pictures but is split at the same place.
TEST_F(PrintData, FourthPictureOpensContinuationRowInEveryWeek) {
  for (int i = 1; i <= 4; ++i) {
    const QString n = QString::number(i);
    row(i, "処置", {{1, "処置" + n, "", "p" + n + ".bmp"}, {8, "二週目" + n, "", ""}});
  }
  TLMCKKPrint p;
  ASSERT_EQ(p.MakeKanjaPrintData("A4"), 0) << p.ErrMsg.toStdString();
  // Gazo columns hold ImageDir followed by the file name.
  const QString dir = p.ImageDir;
  for (const char* table : {"WP_看護計画", "WP_看護計画2"}) {
    SCOPED_TRACE(table);
    // WP_看護計画2 is read for week 2, and WP_看護計画 for week 1.
    const int week = QString::fromUtf8(table).endsWith('2') ? 2 : 1;
    Rows r = c().query(QString("SELECT * FROM \"%1\" WHERE week = ? ORDER BY rowid").arg(table), {week});
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(s(r, 0, "komoku1disp"), "処置");
    EXPECT_EQ(s(r, 1, "komoku1disp"), "");  // continuation row
    EXPECT_EQ(s(r, 1, "komoku1"), "処置");
    EXPECT_EQ(s(r, 0, "KanjaMuke1"), week == 1 ? "処置1\r処置2\r処置3" : "二週目1\r二週目2\r二週目3");
    EXPECT_EQ(s(r, 1, "KanjaMuke1"), week == 1 ? "処置4" : "二週目4");
  }
  const Rows w1 = c().query("SELECT * FROM \"WP_看護計画\" WHERE week = 1 ORDER BY rowid");
  // Gazo columns are named by day and slot: Gazo12 is day 1's second picture, and Gazo21 is day
  // 2's first.
  EXPECT_EQ(s(w1, 0, "Gazo11"), dir + "p1.bmp");
  EXPECT_EQ(s(w1, 0, "Gazo12"), dir + "p2.bmp");
  EXPECT_EQ(s(w1, 0, "Gazo13"), dir + "p3.bmp");
  EXPECT_EQ(s(w1, 1, "Gazo11"), dir + "p4.bmp");
  EXPECT_TRUE(w1.value(1, "Gazo12").isNull());
  // The week-1 table holds week 1's rows and then week 2's.
  const Rows all = wp("WP_看護計画");
  // Four rows: two for week 1, then two for week 2.
  ASSERT_EQ(all.size(), 4);
  EXPECT_EQ(all.value(1, "week").toInt(), 1);
  EXPECT_EQ(all.value(2, "week").toInt(), 2);
}

TEST_F(PrintData, PicturesOfAGroupAreDistinctAndFolderNamesAreNotPictures) {
  // The second name holds a folder part, so it is not taken as a picture. Its day's text still
  // prints.
  row(1, "食事", {{1, "絶食です。", "", "zesshoku.bmp"}, {2, "水分のみ", "", "../../etc/x.bmp"}});
  row(2, "食事", {{1, "お水は飲めます。", "", "zesshoku.bmp"}});
  TLMCKKPrint p;
  ASSERT_EQ(p.MakeKanjaPrintData("A4"), 0) << p.ErrMsg.toStdString();
  const Rows r = wp("WP_看護計画");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(s(r, 0, "Gazo11"), p.ImageDir + "zesshoku.bmp");
  // zesshoku.bmp is named in both rows of the group but fills only one slot.
  EXPECT_TRUE(r.value(0, "Gazo12").isNull());
  EXPECT_TRUE(r.value(0, "Gazo21").isNull());
  EXPECT_EQ(s(r, 0, "KanjaMuke2"), "水分のみ");
}

TEST_F(PrintData, APictureNamePrintsTheFileItNamesWithoutRegardToCase) {
  QImage img(40, 40, QImage::Format_RGB888);
  img.fill(Qt::darkCyan);
  TLMCKKPrint p;
  // A real file is written to ImageDir before any row names it, so the case-insensitive lookup has
  // something to find.
  ASSERT_TRUE(img.save(p.ImageDir + "zesshoku.bmp", "BMP"));
  row(1, "食事", {{1, "絶食です。", "", "ZESSHOKU.BMP"}, {2, "水分のみ", "", "nothere.bmp"}});
  row(2, "食事", {{1, "お水は飲めます。", "", "Zesshoku.bmp"}});
  ASSERT_EQ(p.MakeKanjaPrintData("A4"), 0) << p.ErrMsg.toStdString();
  const Rows r = wp("WP_看護計画");
  ASSERT_EQ(r.size(), 1);
  // Both names are the one file: it prints once, by its real name.
  EXPECT_EQ(s(r, 0, "Gazo11"), p.ImageDir + "zesshoku.bmp");
  EXPECT_TRUE(r.value(0, "Gazo12").isNull());
  // A missing file keeps its place; the report draws nothing there.
  EXPECT_EQ(s(r, 0, "Gazo21"), p.ImageDir + "nothere.bmp");
}

TEST_F(PrintData, WeeksAfterAnEmptyWeekAreNotPrinted) {
  // Day 15 falls in week 3 (weeks are days 1–7, 8–14 and 15–21). Week 2 is empty, so printing
  // stops after week 1 and week 3's text is dropped.
  row(1, "観察", {{1, "一週目", "", ""}, {15, "三週目", "", ""}});
  TLMCKKPrint p;
  EXPECT_EQ(p.CountPrintWeeks(TLMCKKPrint::Kind::Kanja), 1);
  ASSERT_EQ(p.MakeKanjaPrintData("A4"), 0) << p.ErrMsg.toStdString();
  const Rows r = wp("WP_看護計画");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r.value(0, "week").toInt(), 1);
  // WP_看護計画3, the week-3 table, stays empty.
  EXPECT_TRUE(wp("WP_看護計画3").isEmpty());
}

TEST_F(PrintData, RowWithOnlyAPictureInAWeekIsLeftOutOfThatWeek) {
  // Day 9 of 観察 has only a picture, so that item is absent from week 2. 食事 has text only on day 8,
  // so it is absent from week 1.
  row(1, "観察", {{1, "体温を測ります。", "", "kansatsu.bmp"}, {9, "", "", "kansatsu.bmp"}});
  row(2, "食事", {{8, "常食です。", "", "shokuji.bmp"}});
  TLMCKKPrint p;
  ASSERT_EQ(p.MakeKanjaPrintData("B4"), 0) << p.ErrMsg.toStdString();
  const Rows w2 = c().query("SELECT komoku1 FROM \"WP_看護計画\" WHERE week = 2");
  ASSERT_EQ(w2.size(), 1);
  EXPECT_EQ(w2.value(0, 0).toString(), "食事");
  const Rows w1 = c().query("SELECT komoku1 FROM \"WP_看護計画\" WHERE week = 1");
  ASSERT_EQ(w1.size(), 1);
  EXPECT_EQ(w1.value(0, 0).toString(), "観察");
}

TEST_F(PrintData, StaffMemoRowOnlyInWeeksWithMemos) {
  // The memo is on day 3, which falls in week 1 only.
  dayInfo(3, QDate(2024, 5, 3), "手術日", "家族来院予定");
  row(1, "観察", {{1, "", "VS測定", ""}, {8, "", "創部観察", ""}});
  TLMCKKPrint p;
  ASSERT_EQ(p.MakeShokuinPrintData(), 0) << p.ErrMsg.toStdString();
  const Rows r = wp("WP_看護計画_職員");
  ASSERT_EQ(r.size(), 3);  // week 1: item and memo; week 2: item only
  EXPECT_EQ(r.value(1, "week").toInt(), 1);
  EXPECT_EQ(s(r, 1, "komoku1"), "メモ");
  EXPECT_EQ(s(r, 1, "komoku1disp"), "メモ");
  // The memo row follows the week's items, with gyo 0 and the item メモ. Its memo sits in that day's
  // column, here ShokuinMuke3, and its date in Hizuke3.
  EXPECT_EQ(r.value(1, "gyo").toInt(), 0);
  EXPECT_EQ(s(r, 1, "ShokuinMuke3"), "家族来院予定");
  EXPECT_TRUE(r.value(1, "ShokuinMuke1").isNull());
  EXPECT_EQ(s(r, 1, "Hizuke3"), "2024/05/03");
  EXPECT_EQ(r.value(2, "week").toInt(), 2);
  EXPECT_EQ(s(r, 2, "komoku1"), "観察");
  // Week 2 has no memo, so exactly one memo row exists.
  EXPECT_EQ(c().query("SELECT count(*) FROM \"WP_看護計画_職員\" WHERE komoku1 = 'メモ'").value(0, 0).toInt(), 1);
}

TEST_F(PrintData, EveryLineOfAStaffTextStartsWithASquare) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"体温測定\r\n血圧測定", "□体温測定\n□血圧測定"},
      {"体温測定\n血圧測定", "□体温測定\n□血圧測定"},  // typed on this platform
      {"創部の発赤・腫脹を観察", "□創部の発赤・腫\n脹を観察"},  // wrapped at 8: the wrap adds no square
  };
  // The square counts toward the width: □創部の発赤・腫 is eight characters, the square plus seven of the
  // text.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // SetUp runs once per test, so the item table is emptied again for each case.
    c().exec("DELETE FROM \"WK_看護計画\"");
    row(1, "観察", {{1, "", QString::fromUtf8(k.text), ""}});
    // A second row of the same item joins the group after \r and gets its own square.
    row(2, "観察", {{1, "", "尿量測定", ""}});
    TLMCKKPrint p;
    ASSERT_EQ(p.MakeShokuinPrintData(), 0) << p.ErrMsg.toStdString();
    const Rows r = wp("WP_看護計画_職員");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(s(r, 0, "ShokuinMuke1"), QString::fromUtf8(k.printed) + "\r□尿量測定");
  }
}

TEST_F(PrintData, FirstWeekWithoutTextOfTheKindIsAnError) {
  // Week 1 holds only the other kind's text, a picture, a date and an empty text; week 2 holds
  // text of both kinds.
  dayInfo(1, QDate(2024, 5, 1), "入院日");
  row(1, "観察", {{1, "", "VS測定", "kansatsu.bmp"}, {8, "二週目", "VS測定", ""}});
  row(2, "食事", {{1, "体温を測ります。", "", "shokuji.bmp"}, {8, "二週目", "VS測定", ""}});
  for (const auto kind : {TLMCKKPrint::Kind::Kanja, TLMCKKPrint::Kind::Shokuin}) {
    const bool kanja = kind == TLMCKKPrint::Kind::Kanja;
    SCOPED_TRACE(kanja ? "patient" : "staff");
    // The UPDATE sets every row. The patient column emptied in the first pass stays empty in the
    // second.
    c().exec(kanja ? "UPDATE \"WK_看護計画\" SET \"患者向1\" = ''" : "UPDATE \"WK_看護計画\" SET \"職員向1\" = ''");
    TLMCKKPrint p;
    // The count fails with -1 and sets the message, rather than returning 0 weeks.
    EXPECT_EQ(p.CountPrintWeeks(kind), -1);
    EXPECT_EQ(p.ErrMsg, "1週目のデータがありません");
    // ErrMsg is cleared so that each call's message is its own.
    p.ErrMsg.clear();
    if (kanja) {
      for (const char* paper : {"A4", "A4S", "B4"}) {
        EXPECT_EQ(p.MakeKanjaPrintData(paper), -1) << paper;
        EXPECT_EQ(p.ErrMsg, "1週目のデータがありません");
      }
      p.ErrMsg.clear();
      EXPECT_EQ(p.PrintKanjaA4(), -1);
      // Counting staff text succeeds here with 2 weeks. It leaves ErrMsg as PrintKanjaA4 set it,
      // which the check after the branch relies on.
      EXPECT_EQ(p.CountPrintWeeks(TLMCKKPrint::Kind::Shokuin), 2);
    } else {
      EXPECT_EQ(p.MakeShokuinPrintData(), -1);
      EXPECT_EQ(p.ErrMsg, "1週目のデータがありません");
      p.ErrMsg.clear();
      EXPECT_EQ(p.PrintShokuin(), -1);
    }
    EXPECT_EQ(p.ErrMsg, "1週目のデータがありません");
  }
}

TEST_F(PrintData, LineLengthsOfEachPaper) {
  // Item column of the first and of a later group row, and the patient text and explanation.
  const QString text = "かきくけこさしすせそたちつてと";
  // The explanation has ten characters. So it wraps on A4, at nine per line, and stays whole on
  // A4S and B4, at eleven.
  dayInfo(1, QDate(2024, 5, 1), "あいうえおかきくけこ");  // an explanation holds ten characters
  row(1, "あいうえおかきくけこさし", {{1, text, "", ""}});
  // The two rows have different items, so each becomes its own group row. The item names and the
  // 15-character text are longer than every width, so each first line is a full line.
  row(2, "さしすせそたちつてとなに", {{1, text, "", ""}});
  struct Case {
    const char* paper;
    int first, group, text;
  } cases[] = {{"A4", 4, 4, 9}, {"A4S", 5, 5, 11}, {"B4", 5, 11, 11}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.paper);
    TLMCKKPrint p;
    ASSERT_EQ(p.MakeKanjaPrintData(k.paper), 0) << p.ErrMsg.toStdString();
    const Rows r = wp("WP_看護計画");
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(s(r, 0, "komoku1disp").section('\n', 0, 0).size(), k.first);
    EXPECT_EQ(s(r, 1, "komoku1disp").section('\n', 0, 0).size(), k.group);
    EXPECT_EQ(s(r, 0, "KanjaMuke1").section('\n', 0, 0).size(), k.text);
    EXPECT_EQ(s(r, 0, "HizukeS1").section('\n', 0, 0).size(), std::min(k.text, 10));
  }
}

TEST_F(PrintData, GroupRowTakesTheRoundedKeyOfItsFirstRow) {
  struct Case {
    double key;
    int gyo;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.25, 3}, {3.75, 4}};
  int i = 0;
  // Distinct item names keep each row in its own group.
  for (const Case& k : cases) row(k.key, QString("項目%1").arg(++i), {{1, "文", "", ""}});
  TLMCKKPrint p;
  ASSERT_EQ(p.MakeKanjaPrintData("A4"), 0) << p.ErrMsg.toStdString();
  const Rows r = wp("WP_看護計画");
  ASSERT_EQ(r.size(), int(std::size(cases)));
  for (int j = 0; j < r.size(); ++j) EXPECT_EQ(r.value(j, "gyo").toInt(), cases[j].gyo) << cases[j].key;
}

TEST(CompactLayout, ShrinksPicturesAndFontsOfThatPrintOnly) {
  test::TempInstall inst;
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  TLMCKKPrint p;
  // adjusted is changed in memory only. fresh, and later again, are read from the same file to
  // show the file is not rewritten.
  report::Project adjusted, fresh;
  ASSERT_EQ(adjusted.Open(p.ProjectFile), 0) << adjusted.ErrMsg.toStdString();
  ASSERT_EQ(fresh.Open(p.ProjectFile), 0);
  const QString page = "Kanja_A4.MainPage";
  const report::Item before = *fresh.FindComponent(page, "KanjaMuke4");
  const double bitmap = fresh.FindComponent(page, "Bitmap73")->height;
  const double band = fresh.FindComponent(page, "DataBand1")->height;
  // The original bitmap must be taller than 0.32, so the items below move up by a positive amount.
  ASSERT_GT(bitmap, 0.32);
  ASSERT_EQ(p.AdjustA4SmallLayout(adjusted), 0) << p.ErrMsg.toStdString();
  // All 21 bitmaps, seven days by three slots, become 0.32 square.
  for (int i = 1; i <= 7; ++i)
    for (int k = 1; k <= 3; ++k) {
      const report::Item* b = adjusted.FindComponent(page, QString("Bitmap%1%2").arg(i).arg(k));
      EXPECT_DOUBLE_EQ(b->height, 0.32);
      EXPECT_DOUBLE_EQ(b->width, 0.32);
    }
  const report::Item* m = adjusted.FindComponent(page, "KanjaMuke4");
  EXPECT_DOUBLE_EQ(m->fontSize, 8);
  // The text below the pictures moves up, and the data band shrinks, by the height saved on one
  // bitmap: bitmap - 0.32.
  EXPECT_NEAR(m->top, before.top - (bitmap - 0.32), 1e-9);
  EXPECT_NEAR(adjusted.FindComponent(page, "DataBand1")->height, band - (bitmap - 0.32), 1e-9);
  EXPECT_DOUBLE_EQ(adjusted.FindComponent(page, "TextTitle")->fontSize, 20);
  // The telephone number and its extension stay on one line.
  const double tel = adjusted.FindComponent(page, "DataTextTel")->top;
  EXPECT_DOUBLE_EQ(adjusted.FindComponent(page, "TextTelNaisen")->top, tel);
  EXPECT_DOUBLE_EQ(adjusted.FindComponent(page, "DataTextTelNaisen")->top, tel);
  // The layout file and every other project keep the full-size layout.
  report::Project again;
  ASSERT_EQ(again.Open(p.ProjectFile), 0);
  EXPECT_DOUBLE_EQ(again.FindComponent(page, "KanjaMuke4")->fontSize, before.fontSize);
  EXPECT_DOUBLE_EQ(again.FindComponent(page, "Bitmap73")->height, bitmap);

  // A layout without the named components is reported by name.
  report::Project staff;
  // staff is a separate copy, so renaming its Bitmap11 leaves the other projects untouched.
  ASSERT_EQ(staff.Open(p.ProjectFile), 0);
  report::Item* b11 = staff.FindComponent(page, "Bitmap11");
  b11->name = "renamed";
  // With Bitmap11 gone, the adjustment fails with -1 and names the component.
  EXPECT_EQ(p.AdjustA4SmallLayout(staff), -1);
  EXPECT_TRUE(p.ErrMsg.contains("Bitmap11")) << p.ErrMsg.toStdString();
}
