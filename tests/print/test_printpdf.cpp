// The demo plans in every form, the list reports and "lumeractl print plan", written to PDF
// without a display and read back with poppler's tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "careplot/print/LM_KKListPrint.h"
#include "careplot/print/LM_KKPrint.h"
#include "common/CommonFunc.h"
#include "common/LMKangoRizirer.h"
#include "common/LM_Kanja.h"
#include "common/Schemas.h"
#include "common/comDir.h"
#include "common/LMKangoRizirerList.h"
#include "platform/report/output_dialog.h"
#include "tests/print/printtools.h"
#include "tests/support/testenv.h"

using namespace lumera;

namespace {

// Each test gets its own demo installation, holding the two demo plans, and an empty folder for
// the PDFs.
struct DemoPrint : ::testing::Test {
  test::TempInstall inst{true};
  QTemporaryDir out;

  void SetUp() override { ASSERT_TRUE(inst.ok()) << inst.error().toStdString(); }

};

}  // namespace

// Every demo plan is printed in each form, and pages records each form's page count for that plan.
TEST_F(DemoPrint, EveryFormOfBothDemoPlans) {
  // Widths are landscape page widths: 842 pt for A4 (297 mm) and 1032 pt for JIS B4 (364 mm).
  struct Form {
    const char* name;
    int (TLMCKKPrint::*print)();
    double width;  // points
  } forms[] = {{"A4", &TLMCKKPrint::PrintKanjaA4, 842},
               {"A4S", &TLMCKKPrint::PrintKanjaA4Small, 842},
               {"B4", &TLMCKKPrint::PrintKanjaB4, 1032},
               {"staff", &TLMCKKPrint::PrintShokuin, 842}};
  // What each printout must show of its plan: hospital, patient, path and the first day's date,
  // which is set here because the demo plans' dates follow the day of installation.
  const struct {
    const char* id;
    QStringList expected;
  } plans[] = {{"0001001_1", {"ルメラ記念病院", "山田 太郎", "パス名：腹腔鏡下胆嚢摘出術", "4月1日(水)"}},
               {"0001002_1", {"ルメラ記念病院", "佐藤 花子", "パス名：人工膝関節置換術", "4月1日(水)"}}};
  for (const auto& plan : plans) {
    const char* id = plan.id;
    const QStringList& expected = plan.expected;
    TLMKK kk;
    // The stored plan is copied into the work tables. The patient's name is then looked up from
    // the code in the plan id and set on the plan.
    ASSERT_EQ(kk.OpenOrgtoWKKK(id), 0) << kk.ErrMsg.toStdString();
    TLMCKanja kanja;
    ASSERT_EQ(kanja.FindKanja(KanjaCDFromTableID(id)), 0);
    ASSERT_EQ(kk.SetKanjaName(kanja.GetShimei()), 0);
    // 2026-04-01 is a Wednesday, which the expected 4月1日(水) relies on.
    kk.Connection().exec("UPDATE \"WK_HEAD_看護計画\" SET \"日付1\" = '2026-04-01'");
    QMap<QString, int> pages;
    for (const Form& f : forms) {
      SCOPED_TRACE(std::string(id) + " " + f.name);
      TLMCKKPrint p;
      // A PDF destination replaces the output dialog that a print opens by default.
      p.Output = report::Output{report::Destination::Pdf, out.filePath(QString("%1_%2.pdf").arg(id, f.name)), nullptr};
      ASSERT_EQ((p.*f.print)(), 0) << p.ErrMsg.toStdString();
      const QString text = test::pdfText(p.Output.pdfFile);
      for (const QString& e : expected) EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
      EXPECT_TRUE(text.contains(QString::fromUtf8(f.name) == "staff" ? "看護計画表（職員用）" : "看護計画表"));
      const QStringList fonts = test::embeddedFonts(p.Output.pdfFile);
      // embeddedFonts keeps only the fonts whose emb column reads yes.
      EXPECT_TRUE(fonts.contains("IPAGothic")) << fonts.join(' ').toStdString();
      const QSizeF size = test::pdfPageSize(p.Output.pdfFile, 1);
      // One point either way is allowed, since A4 landscape is 841.89 pt wide.
      EXPECT_NEAR(size.width(), f.width, 1);
      EXPECT_LT(size.height(), size.width());  // landscape
      pages[f.name] = test::pdfPages(p.Output.pdfFile);
    }
    // The compact form holds as much on no more paper.
    EXPECT_LE(pages["A4S"], pages["A4"]);
  }
}

TEST_F(DemoPrint, CellTextsKeepClearOfTheCellBorderAndWholeLinesStayWhole) {
  // Each expected first line follows its form's text width: nine characters on A4 (体温・脈拍・血圧を) and
  // eleven on A4S and B4.
  const struct {
    const char* name;
    int (TLMCKKPrint::*print)();
    const char *page, *cell, *firstLine;  // the first line of the first day's 観察 cell
  } forms[] = {{"A4", &TLMCKKPrint::PrintKanjaA4, "Kanja_A4.MainPage", "KanjaMuke1", "体温・脈拍・血圧を"},
               {"A4S", &TLMCKKPrint::PrintKanjaA4Small, "Kanja_A4.MainPage", "KanjaMuke1", "体温・脈拍・血圧を測り"},
               {"B4", &TLMCKKPrint::PrintKanjaB4, "Kanja_B4.MainPage", "KanjaMuke1", "体温・脈拍・血圧を測り"},
               {"staff", &TLMCKKPrint::PrintShokuin, "Shokuin.MainPage", "ShokuinMuke1", "□VS測定"}};
  TLMKK kk;
  ASSERT_EQ(kk.OpenOrgtoWKKK("0001001_1"), 0) << kk.ErrMsg.toStdString();
  // pdftotext -bbox writes each word as a word element with its box, and the pattern takes xMin
  // and the text. The line has no spaces, so it is found only if it came out as one unbroken word.
  static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    TLMCKKPrint p;
    p.Output = report::Output{report::Destination::Pdf, out.filePath(QString("pad_%1.pdf").arg(f.name)), nullptr};
    ASSERT_EQ((p.*f.print)(), 0) << p.ErrMsg.toStdString();
    // Where the first day's cell begins on the page, in points.
    report::Project layout;
    ASSERT_EQ(layout.Open(p.ProjectFile), 0);
    const QString page = QString::fromUtf8(f.page);
    // Layout positions are multiplied by 72 to give the cell's left edge, page margin included, in
    // the points pdftotext reports.
    const double cellLeft =
        72 * (layout.FindReport(page.section('.', 0, 0))->pages.first().marginLeft + layout.FindComponent(page, f.cell)->left);
    double textLeft = -1;
    const QString boxes = test::pdfText(p.Output.pdfFile, {"-bbox", "-f", "1", "-l", "1"});
    for (auto m = word.globalMatch(boxes); m.hasNext();) {
      const auto w = m.next();
      if (w.captured(2) == QString::fromUtf8(f.firstLine)) {
        textLeft = w.captured(1).toDouble();
        break;
      }
    }
    ASSERT_GE(textLeft, 0) << "the line was broken:\n" << boxes.toStdString();
    // The text must start at least 0.05 × 72 = 3.6 points inside the cell.
    EXPECT_GE(textLeft - cellLeft, 0.05 * 72);
  }
}

TEST_F(DemoPrint, StaffFormShowsSquaresAndMemos) {
  TLMKK kk;
  ASSERT_EQ(kk.OpenOrgtoWKKK("0001001_1"), 0) << kk.ErrMsg.toStdString();
  // The memo goes on day 3 of the head, which gives week 1 a memo row.
  kk.Connection().exec("UPDATE \"WK_HEAD_看護計画\" SET \"職員向メモ3\" = '家族に連絡済み'");
  TLMCKKPrint p;
  p.Output = report::Output{report::Destination::Pdf, out.filePath("staff.pdf"), nullptr};
  ASSERT_EQ(p.PrintShokuin(), 0) << p.ErrMsg.toStdString();
  const QString text = test::pdfText(p.Output.pdfFile);
  EXPECT_TRUE(text.contains("□VS測定")) << text.toStdString();
  EXPECT_TRUE(text.contains("メモ"));
  // Only a prefix of the memo is checked, so it passes whether or not the last character wraps.
  EXPECT_TRUE(text.contains("家族に連絡済"));
}

TEST_F(DemoPrint, PlanListAndPatientListReports) {
  db::Connection kango(inst.kango());
  // The list report takes its condition and date from WP_INFO_看護計画一覧, so they must come out
  // exactly as inserted.
  kango.exec("INSERT INTO \"WP_INFO_看護計画一覧\" VALUES ('パス名に「胆嚢」を含む', '2024/05/07')");
  const db::TableDef* list = Schemas::Find("WK_看護計画一覧");
  ASSERT_NE(list, nullptr);
  db::Rows rows;
  // Columns follow the schema's field order, so each value lands under its own name. Fields not
  // set below are NULL.
  for (const db::Field& f : list->fields) rows.columns << f.name;
  QVariantList r;
  for (const db::Field& f : list->fields) {
    if (f.name == "TableName") r << "D_0001001_1_H";
    else if (f.name == "KanjaCD") r << "0001001";
    else if (f.name == "Path") r << "腹腔鏡下胆嚢摘出術";
    else if (f.name == "KanjaName") r << "山田 太郎";
    else if (f.name == "NyuinBi") r << QDate(2024, 5, 1);
    else r << QVariant();
  }
  rows.data << r;
  TLMCKKListPrint lp;
  lp.Output = report::Output{report::Destination::Pdf, out.filePath("kklist.pdf"), nullptr};
  // PrintKKList prints exactly the rows it is given.
  ASSERT_EQ(lp.PrintKKList(rows), 0) << lp.ErrMsg.toStdString();
  QString text = test::pdfText(lp.Output.pdfFile);
  for (const char* e : {"看護計画一覧", "検索条件：パス名に「胆嚢」を含む", "印刷日：2024/05/07", "Lumera", "腹腔鏡下胆嚢摘出術",
                        "山田 太郎", "2024/05/01", "1 / 1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(e))) << e << "\n" << text.toStdString();

  // The patient list needs nothing but its rows and the parameter.
  db::Connection master(inst.data());
  const db::Rows patients =
      master.query("SELECT *, '昭40/03/05' AS \"生年月日_和暦\" FROM \"M_患者情報\" ORDER BY \"患者番号\"");
  ASSERT_FALSE(patients.isEmpty());
  QString pg;
  TLCDir dir;
  // GetPgDir gives the folder of the report projects, and ProjectFileName builds the path inside
  // it.
  ASSERT_EQ(dir.GetPgDir(pg), 0);
  report::Data d;
  // The report reads this data set name and the AppName parameter.
  d.sets["RvDSC_KanjaList"] = patients;
  d.params["AppName"] = "Lumera";
  QString err;
  const QString file = out.filePath("kanjalist.pdf");
  ASSERT_EQ(report::RunReport(report::ProjectFileName(pg, "KanjaList"), "Report1", d,
                              report::Output{report::Destination::Pdf, file, nullptr}, &err),
            0)
      << err.toStdString();
  text = test::pdfText(file);
  for (const QString& e : {QString("患者一覧"), patients.value(0, "氏名").toString(), patients.value(0, "カナ氏名").toString(),
                           patients.value(0, "担当医師").toString(), QString("昭40/03/05")})
    EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
}

TEST_F(DemoPrint, LumeractlPrintPlan) {
  const QString ctl = qEnvironmentVariable("LUMERA_BIN_DIR") + "/lumeractl";
  ASSERT_TRUE(QFile::exists(ctl)) << ctl.toStdString();
  struct Case {
    QStringList args;
    int exitCode;
    const char* stderrHas;
  } cases[] = {
      {{"print", "plan", "0001002_1", "--form", "B4", "--pdf", out.filePath("ctl.pdf")}, 0, ""},
      {{"print", "plan", "0009999_1", "--form", "A4", "--pdf", out.filePath("none.pdf")}, 1, "看護計画 0009999_1 がありません"},
      // The id as the plan list shows it.
      {{"print", "plan", "D_0001002_1_H", "--form", "staff", "--pdf", out.filePath("listed.pdf")}, 0, ""},
      {{"print", "plan", "0001002_1", "--form", "A5", "--pdf", out.filePath("x.pdf")}, 2,
       "--form は A4（患者向け A4）, A4S（A4 小）, B4（患者向け B4）, staff（職員向け）のどれかです: A5"},
      {{"print", "plan", "0001002_1", "--form", "A4"}, 2, "--pdf FILE を指定してください"},
      {{"print", "plan", "0001002_1", "--pdf", out.filePath("x.pdf")}, 2, "--form A4|A4S|B4|staff を指定してください"},
      {{"print", "plan", "../Data/M_患者情報", "--form", "A4", "--pdf", out.filePath("x.pdf")}, 2,
       "看護計画は 0001001_1 か、一覧の表示どおり D_0001001_1_H の形で指定してください: ../Data/M_患者情報"},
  };
  // The cases run in order, and their files are checked after the loop. Exit code 1 marks a
  // missing plan and 2 rejected arguments.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess p;
    p.start(ctl, c.args);
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), c.exitCode);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QString::fromUtf8(c.stderrHas)));
  }
  const QString text = test::pdfText(out.filePath("ctl.pdf"));
  EXPECT_TRUE(text.contains("人工膝関節置換術")) << text.toStdString();
  // The B4 form printed through lumeractl is 1032 pt wide.
  EXPECT_NEAR(test::pdfPageSize(out.filePath("ctl.pdf"), 1).width(), 1032, 1);
  EXPECT_FALSE(QFile::exists(out.filePath("none.pdf")));
  // x.pdf is named by three rejected cases, and none of them may create it.
  EXPECT_FALSE(QFile::exists(out.filePath("x.pdf")));
  EXPECT_TRUE(test::pdfText(out.filePath("listed.pdf")).contains("人工膝関節置換術"));
}

TEST_F(DemoPrint, DatesSetFromTheOperationDayPrintOnTheA4Form) {
  const QString ctl = qEnvironmentVariable("LUMERA_BIN_DIR") + "/lumeractl";
  // The demo plan's operation is on day 2; it moves to New Year's Eve.
  QProcess set;
  // --base 2026-12-31 makes that date the operation day, day 2. Day 1 becomes 2026-12-30
  // (Wednesday), day 3 New Year's Day (Friday), and day 7 2027-01-05 (Tuesday), labeled 術後5日目.
  set.start(ctl, {"plan", "dates", "0001001_1", "--base", "2026-12-31", "--labels", "surgery"});
  ASSERT_TRUE(set.waitForFinished(120000));
  ASSERT_EQ(set.exitCode(), 0) << set.readAllStandardError().toStdString();
  QProcess print;
  print.start(ctl, {"print", "plan", "0001001_1", "--form", "A4", "--pdf", out.filePath("moved.pdf")});
  ASSERT_TRUE(print.waitForFinished(120000));
  // The print runs only after the new dates were stored.
  ASSERT_EQ(print.exitCode(), 0) << print.readAllStandardError().toStdString();
  const QString text = test::pdfText(out.filePath("moved.pdf"));
  for (const char* shown : {"12月30日(水)", "12月31日(木)", "1月1日(金)", "1月5日(火)", "術前1日", "手術日", "術後1日目",
                            "術後5日目"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
  // The labels the demo plan had are replaced, not added to.
  for (const char* gone : {"入院日", "術後１日目"})
    EXPECT_FALSE(text.contains(QString::fromUtf8(gone))) << gone << "\n" << text.toStdString();
}

TEST_F(DemoPrint, PlanFormsAskWithoutCopiesAndDuplexTheListWithThem) {
  TLMKK kk;
  ASSERT_EQ(kk.OpenOrgtoWKKK("0001001_1"), 0) << kk.ErrMsg.toStdString();
  // What the output dialog of a print offers: 1 copies and duplex, 0 not, -1 no dialog.
  auto offered = [](const std::function<int()>& print) {
    int seen = -1;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<report::OutputOptionsDialog*>(QApplication::activeModalWidget());
      if (!dlg) return;
      seen = dlg->offersCopiesAndDuplex() ? 1 : 0;
      dlg->reject();
    });
    // The print returns 0 even though its dialog was rejected.
    EXPECT_EQ(print(), 0);
    return seen;
  };
  TLMCKKPrint p;  // its output is the dialog
  EXPECT_EQ(offered([&] { return p.PrintKanjaA4(); }), 0);
  EXPECT_EQ(offered([&] { return p.PrintShokuin(); }), 0);
  TLMKKList list;
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  ASSERT_EQ(list.SetPrintInfo("全件"), 0);
  // A default Output makes the list print ask through the dialog too, and only the list's dialog
  // offers copies and duplex.
  EXPECT_EQ(offered([&] { return PrintPlanList(list, report::Output{}); }), 1);
}
