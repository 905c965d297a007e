// The printed patient list: the rows of the list in its order, through the layout in Pg.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "rosterly/LM_KanjaList.h"
#include "rosterly/MainKanjaMaintenance.h"
#include "tests/support/testenv.h"

using namespace lumera;

namespace {
// Runs pdftotext with -layout, writing to standard output ("-"), and waits up to 30 s. If the tool
// is missing or fails, the text is empty, so the contains checks fail and print it.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

// One loaded list is printed twice, sorted by number and then by kana, each time to its own PDF.
// The names must appear in the order of the current sort.
TEST(PatientPrint, ListPrintsInTheShownOrder) {
  test::TempInstall inst(true);
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  TLMCKanjaList list;
  ASSERT_EQ(list.LoadList(), 0) << list.ErrMsg.toStdString();
  QTemporaryDir out;
  for (const bool byKana : {false, true}) {
    ASSERT_EQ(byKana ? list.SortByKana() : list.SortByKanjaNO(), 0);
    report::Output o;
    o.destination = report::Destination::Pdf;
    o.pdfFile = out.filePath(byKana ? "kana.pdf" : "number.pdf");
    ASSERT_EQ(list.PrintList(o), 0) << list.ErrMsg.toStdString();
    const QString text = pdfText(o.pdfFile);
    EXPECT_TRUE(text.contains("患者一覧")) << text.toStdString();
    // Birthdays appear in the short era form.
    EXPECT_TRUE(text.contains("令01/08/30")) << text.toStdString();
    // 佐藤 (ｻﾄｳ) comes before 山田 (ﾔﾏﾀﾞ) by kana, after him by number.
    EXPECT_EQ(text.indexOf("佐藤 花子") < text.indexOf("山田 太郎"), byKana) << text.toStdString();
  }
}

// With the layout file removed, PrintList returns -1, the message names the layout, and no PDF is
// written.
TEST(PatientPrint, AMissingLayoutIsReported) {
  test::TempInstall inst(true);
  ASSERT_TRUE(inst.ok());
  ASSERT_TRUE(QFile::remove(inst.root() + "/Pg/KanjaList.json"));
  TLMCKanjaList list;
  ASSERT_EQ(list.LoadList(), 0);
  report::Output o;
  o.destination = report::Destination::Pdf;
  o.pdfFile = inst.root() + "/x.pdf";
  EXPECT_EQ(list.PrintList(o), -1);
  EXPECT_TRUE(list.ErrMsg.contains("KanjaList")) << list.ErrMsg.toStdString();
  EXPECT_FALSE(QFile::exists(o.pdfFile));
}
