// The report renderer: pagination (rows never split, headers repeated and kept with their rows),
// collapsing picture space, detail rows, templates, paper changes, errors and the output windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/report/output_dialog.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"
#include "tests/print/printtools.h"

using namespace lumera;
using report::PlacedPage;

namespace {

// Fixture shared by the report tests. Each test gets its own temporary directory. write() puts
// text into a file there, and open() loads a Project from such a file, so layouts and output PDFs
// never outlive the test.
struct ReportTest : ::testing::Test {
  // A QTemporaryDir removes itself and everything in it when the fixture is destroyed, so layout
  // files and PDFs from one test cannot be seen by another.
  QTemporaryDir dir;
  // Returns the full path of the written file so it can be handed straight to Open. A failed open
  // only records a non-fatal failure, and the test goes on.
  QString write(const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
  }
  // Open reports success with 0. On any other code the project's ErrMsg is shown with the failure.
  // The project is still returned, so later checks in the test fail with their own messages
  // instead of crashing.
  report::Project open(const QByteArray& text) {
    report::Project p;
    EXPECT_EQ(p.Open(write("layout.json", text)), 0) << p.ErrMsg.toStdString();
    return p;
  }
  // Builds a db::Rows from column names and row values. Each inner list is one row, with values in
  // the same order as the columns.
  static db::Rows rows(const QStringList& columns, const QList<QVariantList>& data) {
    db::Rows r;
    r.columns = columns;
    r.data = data;
    return r;
  }
};

// Title, a repeated group header, data rows with a growing memo, a group footer and a summary in
// a region three inches high.
const QByteArray kFlow = R"({"reports": [{"name": "R", "pages": [{"name": "P", "paper": "A4",
  "components": [{"type": "region", "name": "Reg", "left": 0.5, "top": 0.5, "width": 6, "height": 3, "bands": [
    {"type": "band", "kind": "title", "name": "T", "height": 0.3},
    {"type": "band", "kind": "groupHeader", "name": "H", "groupField": "g", "repeat": true, "height": 0.3,
     "components": [{"type": "text", "text": "group {g}", "width": 3, "height": 0.3}]},
    {"type": "band", "kind": "data", "name": "D", "source": "S", "height": 0.25,
     "components": [{"type": "memo", "field": "text", "width": 6, "height": 0.25, "grow": true,
                     "font": {"size": 12}}]},
    {"type": "band", "kind": "groupFooter", "name": "F", "groupField": "g", "height": 0.2},
    {"type": "band", "kind": "summary", "name": "Sum", "height": 0.4}]}]}]}]})";

}  // namespace

// Nine rows in three groups of three, printed into a region 3 inches high. The test checks that
// every page starts with the title, bands follow one another without gaps, and only a page's first
// content may overflow. It also checks that each group header is followed by a data row, a page
// that continues a group repeats its header, every row prints exactly once in order, and the
// summary ends the report.
TEST_F(ReportTest, RowsNeverSplitAndHeadersStayWithTheirRows) {
  report::Project p = open(kFlow);
  report::Data d;
  QList<QVariantList> data;
  // The memo grows with its text, so these line counts give rows from one line up to twenty lines
  // at 12 pt.
  const int lines[] = {1, 3, 12, 1, 6, 2, 1, 20, 1};  // row 7 is taller than the region
  const int group[] = {1, 1, 1, 2, 2, 2, 3, 3, 3};
  for (int i = 0; i < 9; ++i) {
    QStringList t;
    // Every line is distinct text carrying its row and line number, so only the number of lines
    // decides how far the memo grows.
    for (int l = 0; l < lines[i]; ++l) t << QString("行%1の%2").arg(i).arg(l);
    data << QVariantList{group[i], t.join("\r\n")};
  }
  d.sets["S"] = rows({"g", "text"}, data);
  // Pagination measures text against a paint device. The PDF writer gets a fixed 300 dpi before
  // Paginate so the measured heights do not depend on the default resolution.
  QPdfWriter device(dir.filePath("measure.pdf"));
  device.setResolution(300);
  const QList<PlacedPage> pages = p.Paginate("R", d, &device);
  // At least three pages are needed for the group-continuation checks to have something to see.
  ASSERT_GE(pages.size(), 3);

  // A band is mapped to its group by taking the row index it carries for source S and reading
  // column g of that row. Header bands carry one too, which the header check below relies on.
  auto groupOf = [&](const report::PlacedBand& pb) { return d.sets["S"].value(pb.rows.value("S"), "g").toInt(); };
  QList<int> printed;
  int headers = 0, continued = 0, footers = 0;
  // Kept across pages, so each page's first data row can be compared with the last data row
  // printed on the page before.
  const report::PlacedBand* lastRow = nullptr;
  for (int n = 0; n < pages.size(); ++n) {
    SCOPED_TRACE(n);
    const auto& bands = pages[n].bands;
    // Every page has the title plus at least one more band, so bands[1] below always exists.
    ASSERT_GE(bands.size(), 2);
    EXPECT_EQ(bands[0].band->name, "T");
    EXPECT_DOUBLE_EQ(bands[0].top, 0);
    // A page that goes on with the group of the previous page's last row repeats its header.
    const report::PlacedBand* firstRow = nullptr;
    for (const auto& pb : bands)
      if (!firstRow && pb.band->name == "D") firstRow = &pb;
    // Page 0 has no previous row. A later page whose first row shares the group of the previous
    // page's last row counts as continued and must open with that group's header.
    if (n > 0 && firstRow && lastRow && groupOf(*firstRow) == groupOf(*lastRow)) {
      ++continued;
      // The repeated header sits directly under the title, at index 1, and must belong to the same
      // group as the row after it.
      EXPECT_EQ(bands[1].band->name, "H");
      EXPECT_EQ(groupOf(bands[1]), groupOf(*firstRow));
    }
    for (int b = 1; b < bands.size(); ++b) {
      const auto& pb = bands[b];
      // Bands stack exactly. Each one starts where the previous band's top plus height ends,
      // within 1e-9.
      EXPECT_NEAR(pb.top, bands[b - 1].top + bands[b - 1].height, 1e-9);
      // What does not fit goes to the next page whole; only the first row of a page may be
      // taller than the region.
      const bool firstContent = b == 1 || (b == 2 && bands[1].band->name == "H");
      if (!firstContent) {
        EXPECT_LE(pb.top + pb.height, 3.0 + 1e-6) << pb.band->name.toStdString();
      }
      if (pb.band->name == "H") {
        ++headers;
        // A header as the last band of a page would be separated from its rows, so it must always
        // have a following band.
        ASSERT_LT(b + 1, bands.size()) << "a group header ends a page";
        EXPECT_EQ(bands[b + 1].band->name, "D") << "a group header without its first row";
      }
      if (pb.band->name == "F") ++footers;
      if (pb.band->name == "D") {
        printed << pb.rows.value("S");
        lastRow = &pb;
      }
    }
  }
  // Each of the nine rows appears exactly once and in source order: none split, dropped or printed
  // twice across page breaks.
  EXPECT_EQ(printed, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_GE(continued, 1);
  // One header for each of the three groups, plus one repeat for each page that continues a group.
  EXPECT_EQ(headers, 3 + continued);
  // Footers are printed once per group and are never repeated on continued pages.
  EXPECT_EQ(footers, 3);
  // The summary band closes the last page, after the final group footer.
  EXPECT_EQ(pages.last().bands.last().band->name, "Sum");
}

// Two collapsible 0.5-inch pictures sit side by side above a memo, in a 0.9-inch band. The band
// keeps its full height while either picture has something to show. When both are absent it
// shrinks by the picture height: 0.9 − 0.5 = 0.4.
TEST_F(ReportTest, SpaceOfAbsentPicturesCloses) {
  // A real 20×20 image saved as BMP, so rows that name this path have a picture that exists.
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(Qt::red);
  const QString pic = dir.filePath("p.bmp");
  ASSERT_TRUE(img.save(pic, "BMP"));
  report::Project p = open(R"({"reports": [{"name": "R", "pages": [{"name": "P", "components": [
    {"type": "region", "name": "Reg", "width": 6, "height": 9, "bands": [
      {"type": "band", "kind": "data", "name": "D", "source": "S", "height": 0.9, "components": [
        {"type": "picture", "name": "Pic1", "left": 0, "top": 0.05, "width": 0.5, "height": 0.5, "field": "a", "collapse": true},
        {"type": "picture", "name": "Pic2", "left": 1, "top": 0.05, "width": 0.5, "height": 0.5, "field": "b", "collapse": true},
        {"type": "memo", "name": "M", "left": 0, "top": 0.6, "width": 6, "height": 0.3, "field": "t"}]}]}]}]}]})");
  report::Data d;
  d.sets["S"] = rows({"a", "b", "t"}, {{pic, QVariant(), "x"},
                                        {QVariant(), pic, "x"},
                                        {QVariant(), QVariant(), "x"},
                                        {dir.filePath("missing.bmp"), QString(), "x"}});
  // No resolution is set here, because the checks concern band heights only.
  QPdfWriter device(dir.filePath("m.pdf"));
  const QList<PlacedPage> pages = p.Paginate("R", d, &device);
  ASSERT_EQ(pages.size(), 1);
  const auto& b = pages[0].bands;
  // The region is 9 inches high, so all four rows fit on one page, one band per row.
  ASSERT_EQ(b.size(), 4);
  EXPECT_DOUBLE_EQ(b[0].height, 0.9);
  EXPECT_DOUBLE_EQ(b[1].height, 0.9);
  // Row 2 has a null value in both picture fields, so both collapse and the band drops from 0.9 to
  // 0.4.
  EXPECT_DOUBLE_EQ(b[2].height, 0.4);
  // A path to a file that does not exist collapses like a null value, and so does an empty string.
  EXPECT_DOUBLE_EQ(b[3].height, 0.4);  // a missing file shows nothing either
  // Drawing a missing picture is no error.
  d.sets["S"] = rows({"a", "b", "t"}, {{dir.filePath("missing.bmp"), QVariant(), "x"}});
  // The output fields are the destination, the PDF path and a null third member. Execute must
  // return 0 and write the file although the picture file is missing.
  report::Output out{report::Destination::Pdf, dir.filePath("out.pdf"), nullptr};
  EXPECT_EQ(p.Execute("R", d, out), 0) << p.ErrMsg.toStdString();
  EXPECT_TRUE(QFile::exists(out.pdfFile));
}

// Master and detail bands. After each Item row come the Detail rows whose KomokuNO matches it.
// Items 1, 2 and 3 sit at indices 0–2, and Details 2, 1 and 2 at indices 0–2. So Item0 (1) takes
// Detail1, Item1 (2) takes Detail0 then Detail2 in source order, and Item2 (3) has none.
TEST_F(ReportTest, DetailRowsFollowTheirMasterRow) {
  report::Project p = open(R"({"reports": [{"name": "R", "pages": [{"name": "P", "components": [
    {"type": "region", "name": "Reg", "width": 6, "height": 9, "bands": [
      {"type": "band", "kind": "data", "name": "Item", "source": "Items", "height": 0.3},
      {"type": "band", "kind": "data", "name": "Detail", "source": "Details", "master": "Item",
       "masterField": "KomokuNO", "detailField": "KomokuNO", "height": 0.2}]}]}]}]})");
  report::Data d;
  d.sets["Items"] = rows({"KomokuNO"}, {{1}, {2}, {3}});
  d.sets["Details"] = rows({"KomokuNO"}, {{2}, {1}, {2}});
  QPdfWriter device(dir.filePath("m.pdf"));
  const QList<PlacedPage> pages = p.Paginate("R", d, &device);
  ASSERT_EQ(pages.size(), 1);
  QStringList seen;
  // Each band is labelled by its name and the row index it carries for its own source, for example
  // "Detail2".
  for (const auto& pb : pages[0].bands)
    seen << pb.band->name + QString::number(pb.rows.value(pb.band->source));
  EXPECT_EQ(seen, (QStringList{"Item0", "Detail1", "Item1", "Detail0", "Detail2", "Item2"}));
}

// A two-page report written to PDF and then checked through the test helpers for page count, page
// sizes, template text per page and embedded fonts.
TEST_F(ReportTest, TemplatesPaperChangesAndFontsInThePdf) {
  // Page 1 A4 portrait, page 2 JIS B4 landscape with a text in its far corner, which only
  // shows when the painter follows the paper change.
  report::Project p = open(R"({"reports": [{"name": "R", "pages": [
    {"name": "P1", "paper": "A4", "components": [
      {"type": "text", "left": 0.5, "top": 0.5, "width": 6, "height": 0.3, "text": "発行 {@AppName}"},
      {"type": "text", "left": 0.5, "top": 1, "width": 6, "height": 0.3, "text": "頁 {#page}/{#pages}"},
      {"type": "text", "left": 0.5, "top": 1.5, "width": 6, "height": 0.3, "text": "日付 {H.day|date:yyyy年M月d日(ddd)} {H.day}"},
      {"type": "picture", "left": 0.5, "top": 2, "width": 1, "height": 1, "file": "/nonexistent/p.bmp"}]},
    {"name": "P2", "paper": "B4", "orientation": "landscape", "components": [
      {"type": "text", "left": 11.5, "top": 9.4, "width": 2.5, "height": 0.3, "text": "右下の文字 {#page}/{#pages}",
       "font": {"family": "ＭＳ Ｐゴシック", "size": 14}}]}]}]})");
  report::Data d;
  // One row in set H, so {H.day} and the formatted {H.day|date:…} both read this date.
  d.sets["H"] = rows({"day"}, {{QDate(2024, 5, 1)}});
  // Values in params are the ones the layout reaches with {@Name}.
  d.params["AppName"] = "Lumera";
  report::Output out{report::Destination::Pdf, dir.filePath("two.pdf"), nullptr};
  ASSERT_EQ(p.Execute("R", d, out), 0) << p.ErrMsg.toStdString();
  // One PDF page per layout page.
  ASSERT_EQ(test::pdfPages(out.pdfFile), 2);
  const QSizeF a4 = test::pdfPageSize(out.pdfFile, 1), b4 = test::pdfPageSize(out.pdfFile, 2);
  // PDF sizes are in points, at 72 per inch. A4 is 595×842. JIS B4 is 257×364 mm, which in
  // landscape gives about 1032×729.
  EXPECT_NEAR(a4.width(), 595, 1);
  EXPECT_NEAR(a4.height(), 842, 1);
  EXPECT_NEAR(b4.width(), 1032, 1);
  EXPECT_NEAR(b4.height(), 729, 1);
  // Text is extracted from page 1 only, so the {#page}/{#pages} value shown there must be 1/2.
  const QString p1 = test::pdfText(out.pdfFile, {"-f", "1", "-l", "1"});
  EXPECT_TRUE(p1.contains("発行 Lumera")) << p1.toStdString();
  EXPECT_TRUE(p1.contains("頁 1/2")) << p1.toStdString();
  // The date format gives 2024年5月1日(水), and a bare {H.day} shows 2024/05/01.
  EXPECT_TRUE(p1.contains("日付 2024年5月1日(水) 2024/05/01")) << p1.toStdString();
  // The bottom-right quarter of the B4 page (at 72 dpi).
  const QString corner = test::pdfText(out.pdfFile, {"-f", "2", "-l", "2", "-x", "700", "-y", "600", "-W", "332", "-H", "129"});
  EXPECT_TRUE(corner.contains("右下の文字 2/2")) << corner.toStdString();
  const QStringList fonts = test::embeddedFonts(out.pdfFile);
  // Both font names must be in the embedded list. On failure the whole list is printed.
  EXPECT_TRUE(fonts.contains("IPAGothic")) << fonts.join(' ').toStdString();
  EXPECT_TRUE(fonts.contains("IPAPGothic")) << fonts.join(' ').toStdString();
}

// Each broken layout, missing report or missing data makes RunReport return -1. It must also give
// an error naming the cause, and leave behind neither the PDF nor a .part file.
TEST_F(ReportTest, FailuresNameTheirCauseAndLeaveNoFile) {
  const QByteArray good = R"({"reports": [{"name": "R", "pages": [{"name": "P", "components": [
    {"type": "region", "name": "Reg", "width": 6, "height": 9, "bands": [
      {"type": "band", "kind": "data", "name": "D", "source": "S", "height": 0.3,
       "components": [{"type": "text", "width": 2, "height": 0.3, "text": "{Name}"}]}]}]}]}]})";
  struct Case {
    const char* what;
    // An empty layout is never written, so its path points to a file that does not exist.
    QByteArray layout;  // empty: no file
    const char* report;
    bool giveData;
    QStringList columns;
    const char* message;
  } cases[] = {
      {"no file", "", "R", true, {"Name"}, "帳票レイアウトファイルがありません"},
      {"broken JSON", "{\n\"reports\": [\n{ oops", "R", true, {"Name"}, "3 行目"},
      {"unknown component", R"({"reports": [{"name": "R", "pages": [{"name": "P", "components": [{"type": "circle"}]}]}]})",
       "R", true, {"Name"}, "部品の種類 \"circle\" はありません"},
      {"unknown paper", R"({"reports": [{"name": "R", "pages": [{"name": "P", "paper": "B9"}]}]})", "R", true, {"Name"},
       "用紙 \"B9\" はありません"},
      {"unknown report", good, "Report9", true, {"Name"}, "帳票 Report9 が帳票レイアウト"},
      {"no data", good, "R", false, {"Name"}, "データ接続 S にデータが渡されていません"},
      {"unknown field", good, "R", true, {"Other"}, "データ接続 S に項目 Name がありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is built for every case, including the one whose file is never written.
    const QString file = dir.filePath(QString("case_%1.json").arg(c.what));
    if (!c.layout.isEmpty()) write(QString("case_%1.json").arg(c.what), c.layout);
    report::Data d;
    // One row holding "x" under the given columns. With "Other", the layout's {Name} field is
    // missing from set S.
    if (c.giveData) d.sets["S"] = rows(c.columns, {{"x"}});
    const QString pdf = dir.filePath("fail.pdf");
    QString err;
    // RunReport takes the layout path rather than an opened Project, so file and parse errors come
    // back through err as well.
    EXPECT_EQ(report::RunReport(file, c.report, d, report::Output{report::Destination::Pdf, pdf, nullptr}, &err), -1);
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    // The check also covers a partial output file with the .part suffix.
    EXPECT_FALSE(QFile::exists(pdf + ".part"));
  }
}

// The output dialog and the preview dialog are both modal. A zero-delay timer runs once the
// dialog's event loop starts, records what it sees on the active modal widget and rejects it. If
// no modal widget exists, nothing is recorded and the checks fail.
TEST_F(ReportTest, OutputDialogAndPreviewWindow) {
  report::Project p = open(R"({"reports": [{"name": "R", "pages": [{"name": "P", "paper": "B4",
    "orientation": "landscape", "components": [{"type": "text", "width": 3, "height": 0.3, "text": "プレビュー"}]}]}]})");
  // Cancelling the output dialog prints nothing and is no failure.
  QString title;
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    title = w->windowTitle();
    qobject_cast<QDialog*>(w)->reject();
  });
  // A default Output makes Execute ask through the Output Options dialog. Cancelling it returns 0.
  EXPECT_EQ(p.Execute("R", {}, report::Output{}), 0);
  EXPECT_EQ(title, "Output Options");

  // The preview opens maximised at 100 % on the report's paper.
  bool maximised = false;
  double zoom = 0;
  QPageLayout layout;
  title.clear();
  // For the Preview destination the modal widget is a QPrintPreviewDialog. Its title, window
  // state, preview zoom and printer page layout are read before it is rejected.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    title = dlg->windowTitle();
    maximised = dlg->windowState() & Qt::WindowMaximized;
    if (auto* w = dlg->findChild<QPrintPreviewWidget*>()) zoom = w->zoomFactor();
    layout = dlg->printer()->pageLayout();
    dlg->reject();
  });
  EXPECT_EQ(p.Execute("R", {}, report::Output{report::Destination::Preview, {}, nullptr}), 0) << p.ErrMsg.toStdString();
  EXPECT_EQ(title, "Report Preview");
  EXPECT_TRUE(maximised);
  EXPECT_DOUBLE_EQ(zoom, 1.0);
  // The printer takes its paper and orientation from the report's page, here B4 landscape.
  EXPECT_EQ(layout.pageSize().id(), QPageSize::JisB4);
  EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
}

// Choosing file output in the dialog writes the PDF and reports its path in one Information
// message. The field must be wide enough for a typical document path.
TEST_F(ReportTest, OutputOptionsShowAPathAndTellWhereThePdfWent) {
  report::Project p = open(R"({"reports": [{"name": "R", "pages": [{"name": "P", "paper": "A4",
    "components": [{"type": "text", "width": 3, "height": 0.3, "text": "出力"}]}]}]})");
  // Collects the messages shown during Execute. shown() and lastText() read them back, and clear()
  // empties them.
  ui::ScriptedDialogs dialogs;
  const QString pdf = dir.filePath("看護計画表_0001001_1の印刷.pdf");
  int boxWidth = 0, pathWidth = 0;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<report::OutputOptionsDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    auto* name = dlg->findChild<QLineEdit*>("EditFileName");
    dlg->findChild<QRadioButton*>("RadioFile")->setChecked(true);
    name->setText(pdf);
    // The field's inner width is compared with the drawn width of a realistic path, so the whole
    // path can be seen without scrolling.
    boxWidth = name->contentsRect().width();
    // A path to a document folder as a ward PC has it.
    pathWidth = name->fontMetrics().horizontalAdvance("/home/kango/ドキュメント/看護計画表_0001001_1.pdf");
    // The first button in the dialog's button box is taken to be OK.
    dlg->findChild<QDialogButtonBox*>()->buttons().first()->click();  // OK
  });
  ASSERT_EQ(p.Execute("R", {}, report::Output{}), 0) << p.ErrMsg.toStdString();
  EXPECT_GE(boxWidth, pathWidth);
  EXPECT_TRUE(QFile::exists(pdf));
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown().first().kind, ui::MsgKind::Information);
  // The message is the fixed sentence, a newline, then the full PDF path.
  EXPECT_EQ(dialogs.lastText(), "PDFファイルに出力しました。\n" + pdf);

  // Written without a dialog (the command-line tool), nothing is shown.
  dialogs.clear();
  // An Output with an explicit Pdf destination and file skips the dialog, and no message is shown.
  ASSERT_EQ(p.Execute("R", {}, report::Output{report::Destination::Pdf, dir.filePath("b.pdf"), nullptr}), 0);
  EXPECT_TRUE(dialogs.shown().isEmpty());
}

// LimitPrintDialog is run with copies and duplex allowed and with them refused. The widgets are
// found by their object names.
TEST_F(ReportTest, PrintDialogOffersCopiesAndDuplexOnlyWhereAllowed) {
  for (const bool allowed : {true, false}) {
    QPrinter printer;
    QPrintDialog dlg(&printer);
    report::LimitPrintDialog(dlg, allowed);
    dlg.show();
    auto* copies = dlg.findChild<QSpinBox*>("copies");
    auto* duplex = dlg.findChild<QWidget*>("duplex");
    ASSERT_TRUE(copies && duplex);
    // The options pane itself opens on the user's click: what is hidden in it stays hidden.
    EXPECT_EQ(!copies->parentWidget()->isHidden() && copies->isEnabled(), allowed);
    EXPECT_EQ(!duplex->isHidden() && duplex->isEnabled(), allowed);
    // Printing to file is switched off in both cases.
    EXPECT_FALSE(dlg.testOption(QAbstractPrintDialog::PrintToFile));
    dlg.hide();
  }
}
