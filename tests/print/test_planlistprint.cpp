// The plan list printed as the list module shows it (its search applied) with the condition and
// date SetPrintInfo stored, directly and through "lumeractl print plans", read back from PDF.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "careplot/print/LM_KKListPrint.h"
#include "common/LMKangoRizirerList.h"
#include "tests/print/printtools.h"
#include "tests/support/testenv.h"

using namespace lumera;

namespace {

// The demo installation holds two plans: 腹腔鏡下胆嚢摘出術 of 山田 太郎 and 人工膝関節置換術 of
// 佐藤 花子.
const char* const kGallbladder = "腹腔鏡下胆嚢摘出術";
const char* const kKnee = "人工膝関節置換術";

// The fixture gives each test a demo installation, an empty output folder and a loaded plan list.
// A failed ASSERT in SetUp skips the test body. days is constructed with the fixture, before any
// printing. It is later asked whether the extracted text holds a date in the pattern yyyy/MM/dd.
struct PlanListPrint : ::testing::Test {
  test::TempInstall inst{true};
  QTemporaryDir out;
  TLMKKList list;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    // MakeListKango loads the plan rows. SearchList then narrows them, and PrintPlanList prints
    // them.
    ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  }
  const test::DaySpan days;
};

}  // namespace

TEST_F(PlanListPrint, PrintsTheRowsAsShownUnderTheirCondition) {
  const struct {
    const char* field;
    const char* key;
    const char* condition;
    QStringList printed, left;
  } cases[] = {
      {"Path", "", "全件", {kKnee, "佐藤 花子", kGallbladder, "山田 太郎"}, {}},
      {"KanjaName", "佐藤", "患者名 に 佐藤 を含む", {kKnee, "佐藤 花子"}, {kGallbladder, "山田 太郎"}},
      // A search that matched nothing still prints its heading.
      {"Doctor", "該当なし", "医師名 に 該当なし を含む", {}, {kKnee, kGallbladder}},
  };
  // The cases share one list. Each case writes its own PDF, named after its field, so no case
  // reads another's output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    ASSERT_EQ(list.SearchList(c.field, c.key), 0) << list.ErrMsg.toStdString();
    // The condition line is the text SetPrintInfo is given, not something the search produces.
    // That is why each case passes both.
    ASSERT_EQ(list.SetPrintInfo(c.condition), 0) << list.ErrMsg.toStdString();
    const QString pdf = out.filePath(QString(c.field) + ".pdf");
    ASSERT_EQ(PrintPlanList(list, {report::Destination::Pdf, pdf, nullptr}), 0) << list.ErrMsg.toStdString();
    // -layout keeps each printed line together. So 検索条件： and the condition match as one string,
    // and indexOf positions follow the page order.
    const QString text = test::pdfText(pdf, {"-layout"});
    EXPECT_TRUE(text.contains(QString("検索条件：") + c.condition)) << text.toStdString();
    EXPECT_TRUE(days.containedIn(text, "印刷日：yyyy/MM/dd")) << text.toStdString();
    for (const QString& e : c.printed) EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
    for (const QString& e : c.left) EXPECT_FALSE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
    // In the list's order, by path name.
    if (c.printed.size() == 4) {
      // 人 (U+4EBA) comes before 腹 (U+8179), so the knee plan is expected above the gallbladder
      // plan.
      EXPECT_LT(text.indexOf(kKnee), text.indexOf(kGallbladder));
    }
    // Even the case with no matching rows prints exactly one page.
    EXPECT_EQ(test::pdfPages(pdf), 1);
  }
}

TEST_F(PlanListPrint, AFailingReportIsTheListsError) {
  ASSERT_EQ(list.SetPrintInfo("全件"), 0);
  // The layout file is removed after SetPrintInfo has succeeded, so only the report step can fail.
  // The error must then name the missing layout, and no PDF may be left behind.
  ASSERT_TRUE(QFile::remove(inst.root() + "/Pg/KKList.json"));
  const QString pdf = out.filePath("x.pdf");
  EXPECT_EQ(PrintPlanList(list, {report::Destination::Pdf, pdf, nullptr}), -1);
  EXPECT_TRUE(list.ErrMsg.contains("KKList")) << list.ErrMsg.toStdString();
  EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PlanListPrint, LumeractlPrintPlans) {
  const QString ctl = qEnvironmentVariable("LUMERA_BIN_DIR") + "/lumeractl";
  ASSERT_TRUE(QFile::exists(ctl)) << ctl.toStdString();
  const struct {
    QStringList args;
    int exitCode;
    const char* stderrHas;
    QStringList pdfHas, pdfLacks;
  } cases[] = {
      {{"--pdf", "all.pdf"}, 0, "", {"検索条件：全件", kKnee, kGallbladder}, {}},
      {{"--search", "KanjaName=佐藤", "--pdf", "name.pdf"}, 0, "", {"検索条件：患者名 に 佐藤 を含む", kKnee}, {kGallbladder}},
      // The window's captions name the fields too; the key is taken without surrounding blanks.
      {{"--search", "医師名= 中村 ", "--pdf", "doctor.pdf"}, 0, "", {"検索条件：医師名 に 中村 を含む", kGallbladder}, {kKnee}},
      {{"--search", "Ward=3", "--pdf", "ward.pdf"}, 2, "検索項目は Path, KanjaName, SakuseiSha, Doctor, Nurse", {}, {}},
      {{"--search", "膝", "--pdf", "nofield.pdf"}, 2, "検索項目は", {}, {}},
      {{"--search", "Path=  ", "--pdf", "nokey.pdf"}, 2, "検索対象キーワードを入力してください", {}, {}},
      {{"--search", "Path=膝"}, 2, "--pdf FILE を指定してください", {}, {}},
      {{"--search", "Path=膝", "--search", "Path=胆", "--pdf", "twice.pdf"}, 2, "--search が二度指定されています", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QStringList args = {"print", "plans"};
    // Only arguments ending in .pdf become paths in the output folder. Search strings are passed
    // as given.
    for (const QString& a : c.args) args << (a.endsWith(".pdf") ? out.filePath(a) : a);
    QProcess p;
    p.start(ctl, args);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.stderrHas))) << err.toStdString();
    // The case without --pdf ends in "Path=膝", so pdf is empty there and the existence check is
    // skipped.
    const QString pdf = args.last().endsWith(".pdf") ? args.last() : QString();
    // Every rejected case exits with 2 and must not create its PDF.
    if (c.exitCode != 0) {
      if (!pdf.isEmpty()) {
        EXPECT_FALSE(QFile::exists(pdf));
      }
      continue;
    }
    // On success lumeractl writes the PDF path as the first line of its standard output.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).startsWith(pdf + "\n"));
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(days.containedIn(text, "印刷日：yyyy/MM/dd")) << text.toStdString();
    for (const QString& e : c.pdfHas) EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
    for (const QString& e : c.pdfLacks) EXPECT_FALSE(text.contains(e)) << e.toStdString();
  }
}
