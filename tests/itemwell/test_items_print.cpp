// The item list print: its print tables (texts broken into lines of 15 characters, display
// numbers counted per item, the pictures), the PDF it gives, and "lumeractl print items".
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "itemwell/LM_Komoku.h"
#include "platform/text/sjis.h"
#include "tests/itemwell/itemwell_testing.h"
#include "tests/print/printtools.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;

TEST(ItemListPrint, EveryItemPrintsWithItsDetailsTextsAndPictures) {
  test::TempInstall inst;
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  db::Connection m{inst.data()};
  // Written under a lower-case file name, while the detail row names it in upper case. The check
  // on GazoWK2 still expects these bytes.
  test::writeFile(inst.root() + "/ImageData/kansatsu.bmp", test::bmpBytes(Qt::darkCyan));
  const QString longText = QString(100, QChar(0x3042));  // 200 bytes: seven lines
  // Items are inserted as 4, 9, 1 with display orders 2, 1, 3. Item 9's details are inserted as 5
  // (order 2) before 3 (order 1).
  test::addKomoku(m, {{4, 2, "処置", {{2, 1, "点滴", "点滴をします。", "ルート確保"}}},
                      {9, 1, "観察", {{5, 2, "脈拍", longText, "", ""}, {3, 1, "体温", "体温を測ります。", "VS", "KANSATSU.BMP"}}},
                      {1, 3, "詳細のない項目"}});
  // A print table as an older set-up made it: texts of 200 bytes, too few for the line breaks.
  {
    const db::Location data = inst.data();
    // Every memo field whose name ends in "Muke" becomes a 200-byte text field. The 100 characters
    // plus six line breaks checked later need more than 200 bytes.
    db::TableDef old = data.structure("WI_項目詳細");
    for (db::Field& f : old.fields)
      if (f.kind == db::Kind::Memo && f.name.endsWith("Muke")) f = db::Field{f.name, db::Kind::Text, 200, false};
    data.remove("WI_項目詳細");
    data.create(old);
  }
  TLMCKomoku dm;
  ASSERT_EQ(dm.LoadMasterToWork(), 0) << dm.ErrMsg.toStdString();
  QTemporaryDir out;
  dm.Output.destination = report::Destination::Pdf;
  dm.Output.pdfFile = out.filePath("items.pdf");
  ASSERT_EQ(dm.PrintKomokuList(), 0) << dm.ErrMsg.toStdString();

  const db::Rows items = m.query("SELECT DispNO, KomokuNO, KomokuName FROM WI_項目情報 ORDER BY rowid");
  // Display numbers are renumbered from 1 in display order: item 9 (order 1) gets 1, item 4 gets
  // 2, item 1 gets 3.
  EXPECT_EQ(items.data, (QList<QVariantList>{{1.0, 9LL, "観察"}, {2.0, 4LL, "処置"}, {3.0, 1LL, "詳細のない項目"}}));
  const db::Rows details = m.query("SELECT ShosaiName, ShosaiNO, KomokuNO, DispNO, KanjaMuke, GazoNO1, GazoWK2 "
                                   "FROM WI_項目詳細 ORDER BY rowid");
  ASSERT_EQ(details.size(), 3);
  EXPECT_EQ(details.value(0, "ShosaiName").toString(), "点滴");  // key order: item 4 first
  // Details follow key order 4/2, 9/3, 9/5. Display numbers restart within each item, so 9/3 gets
  // 1 and 9/5 gets 2.
  EXPECT_EQ(details.value(1, "ShosaiName").toString(), "体温");
  EXPECT_EQ(details.value(1, "DispNO").toDouble(), 1.0);
  EXPECT_EQ(details.value(2, "DispNO").toDouble(), 2.0);
  EXPECT_EQ(details.value(1, "GazoWK2").toByteArray(), test::bmpBytes(Qt::darkCyan));
  const QStringList lines = details.value(2, "KanjaMuke").toString().split('\n');
  // 100 characters at 2 bytes each is 200 bytes. At 30 bytes (15 characters) per line, that makes
  // 6 full lines plus 10 characters, so 7 lines.
  ASSERT_EQ(lines.size(), 7);
  // No line exceeds 30 Shift-JIS bytes, and joining the lines without their breaks gives back the
  // original text.
  for (const QString& l : lines) EXPECT_LE(text::sjisLength(l), 30);
  EXPECT_EQ(lines.join(QString()), longText);

  const QString pdf = test::pdfText(dm.Output.pdfFile);
  for (const char* e : {"看護項目一覧", "観察", "処置", "詳細のない項目", "体温", "体温を測ります。", "点滴をします。", "ルート確保",
                        "KANSATSU.BMP", "Lumera"})
    EXPECT_TRUE(pdf.contains(QString::fromUtf8(e))) << e << "\n" << pdf.toStdString();
  // pdfimages -list prints two header lines and then one line per image, so subtracting 2 leaves
  // the image count.
  EXPECT_EQ(test::runTool("pdfimages", {"-list", dm.Output.pdfFile}).count("\n") - 2, 1);  // the one picture
}

TEST(ItemListPrint, LumeractlPrintsTheItemListOfTheMasters) {
  test::TempInstall inst(true);
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  const QString ctl = test::suiteBinDir() + "/lumeractl";
  ASSERT_TRUE(QFile::exists(ctl)) << ctl.toStdString();
  QTemporaryDir out;
  // Only the first case names a single output file. A missing --pdf, a --pdf with no path, and a
  // repeated --pdf must each end with exit code 2.
  struct Case {
    QStringList args;
    int exitCode;
  } cases[] = {
      {{"print", "items", "--pdf", out.filePath("items.pdf")}, 0},
      {{"print", "items"}, 2},
      {{"print", "items", "--pdf"}, 2},
      {{"print", "items", "--pdf", out.filePath("a.pdf"), "--pdf", out.filePath("b.pdf")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess p;
    p.start(ctl, c.args);
    // Waits for up to 120 s for each run to finish.
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), c.exitCode) << p.readAllStandardError().toStdString();
  }
  db::Connection m{inst.data()};
  // The expected name is read from the installation's own master, by display order, rather than
  // fixed in the test.
  const QString first = m.query("SELECT 項目名称 FROM D_項目情報 ORDER BY 表示順").value(0, 0).toString();
  const QString text = test::pdfText(out.filePath("items.pdf"));
  EXPECT_TRUE(text.contains("看護項目一覧"));
  EXPECT_TRUE(text.contains(first)) << first.toStdString() << "\n" << text.toStdString();
}
