#pragma once
// The suite's report renderer. A report project is one layout file (JSON) in the program folder;
// it holds reports by name, each report one or more pages, each page its components. A page may
// hold one flowing region whose bands (title, group header, data, group footer, summary) are
// repeated over the rows of the data sets the caller hands over by their connection names. The
// programs fill their print tables, load the project, may adjust components by name for one
// print, and run a report to the preview, the printer or a PDF file.
//
// Layout file (lengths in inches, font sizes in points):
//   { "project": "ProjectKK",
//     "styles": { "cell": { "frame": "LTRB", "pen": 0.6 } },
//     "reports": [ { "name": "Kanja_A4", "pages": [ { "name": "MainPage", "paper": "A4",
//        "orientation": "landscape", "margins": { "left": 0.4, "top": 0.35 },
//        "components": [ …page components…,
//          { "type": "region", "name": "DataView1Region", "left": 0, "top": 1.2, "width": 10.9,
//            "height": 6.4, "bands": [ { "type": "band", "kind": "data", "name": "DataBand1",
//              "source": "RvDataSetConnectionKK", "height": 0.5, "components": [ … ] } ] } ] } ] } ] }
// Component types: "text" (single line), "memo" (lines and wrapping, may grow its band),
// "picture" (file path or picture data of a field; a missing file draws nothing), "line", "box",
// and "repeat" (count, var, step {left, top}, components: copies with "${var}" replaced by 1…count).
// Texts are templates: "{Field}" (the band's current row), "{Connection.Field}", "{@Param}",
// "{#page}", "{#pages}", "{#today}"; "{Field|date:M月d日(ddd)}" formats a date.
#include <QColor>
#include <QList>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <stdexcept>

#include "platform/db/db.h"

class QPagedPaintDevice;
class QPaintDevice;
class QWidget;

namespace lumera::report {

// One element of a layout: a page component, a region, a band of a region or a band's component.
// Positions of page components are from the page's margin corner, of band components from the
// band's top-left corner.
struct Item {
  enum class Type { Text, Memo, Picture, Line, Box, Region, Band };
  enum class BandKind { Title, GroupHeader, Data, GroupFooter, Summary };

  Type type = Type::Text;
  QString name;
  double left = 0, top = 0, width = 0, height = 0;

  // Texts.
  QString text;  // template
  QString family = QStringLiteral("ＭＳ ゴシック");
  double fontSize = 9;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
  QColor color = Qt::black;
  double padding = 0.03;  // inside the frame
  bool wrap = false;      // break long lines at the width
  bool grow = false;      // the band grows to show every line
  bool fit = false;       // a single line too long for the width is set in a smaller size
  double blockGap = 0;    // extra space between blocks (lines ended by a lone carriage return)

  // Frames and fills (also of boxes and lines).
  QColor fill;        // invalid: none
  QString frame;      // sides drawn, a subset of "LTRB"
  double pen = 0.5;   // points
  QColor penColor = Qt::black;
  bool stretch = false;  // the height follows the band's actual height

  // Pictures: a field (path text or picture data) or a file path template.
  QString source, field;
  bool collapse = false;  // when no collapsing picture of a band row shows, the space closes

  // Bands.
  BandKind kind = BandKind::Data;
  QString groupField;      // group header/footer: the field whose change starts a group
  bool repeat = false;     // group header: again at the top of a page that continues the group
  bool newPage = false;    // group header: every group but the first starts a page
  QString master;          // detail data band: the data band whose rows it follows
  QString masterField, detailField;

  QList<Item> children;  // region: bands; band: components
};

struct Page {
  QString name;
  QPageSize::PageSizeId paper = QPageSize::A4;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  double marginLeft = 0, marginTop = 0;
  QList<Item> items;
};

struct Report {
  QString name;
  QList<Page> pages;
};

// What a report reads: the rows of each data connection and the parameters.
struct Data {
  QMap<QString, db::Rows> sets;
  QVariantMap params;
};

enum class Destination {
  Ask,      // the "Output Options" dialog; preview, printer or file
  Preview,  // the preview window, maximised at 100 %, with printing from it
  Printer,  // the print dialog, then the printer
  Pdf       // the file Output::pdfFile, without any window
};

struct Output {
  Destination destination = Destination::Ask;
  QString pdfFile;
  QWidget* parent = nullptr;
  // The print dialog offers copies, collation and duplex (plan forms print one single-sided
  // copy; their dialogs offer neither).
  bool copiesAndDuplex = true;
};

// A band as placed on a page: its rows (connection → row index) and its place in the region.
struct PlacedBand {
  const Item* band = nullptr;
  QMap<QString, int> rows;
  double top = 0;  // inches from the region's top
  double height = 0;
};

struct PlacedPage {
  const Page* page = nullptr;
  QMap<QString, int> rows;  // the rows the page components show (the first data row on the page)
  QList<PlacedBand> bands;
};

// A failure of the renderer, in Japanese, naming the file, report or component concerned.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  QString message() const { return message_; }

 private:
  QString message_;
};

class Project {
 public:
  Project() = default;

  // Reads a layout file. 0, or -1 with ErrMsg (missing file, broken layout).
  int Open(const QString& FileName);
  void Close();
  bool IsOpen() const { return open_; }
  QString FileName() const { return fileName_; }
  QStringList ReportNames() const;
  const Report* FindReport(const QString& Name) const;

  // The component, band or region Name of page "Report.Page"; nullptr when there is none. The
  // change lasts while the project is open and is never written back.
  Item* FindComponent(const QString& PageName, const QString& Name);

  // Runs a report to the output. 0 when printed or when the user cancelled the output dialog,
  // -1 with ErrMsg.
  int Execute(const QString& ReportName, const Data& data, const Output& out);

  // The pages of a report as they would be printed on the device (texts measured on it).
  // Throws Error.
  QList<PlacedPage> Paginate(const QString& ReportName, const Data& data, QPaintDevice* device) const;
  // Draws a report onto a paged device (QPdfWriter, QPrinter); returns the page count. Progress
  // hears the number of each page before it is drawn. Throws Error.
  int Render(const QString& ReportName, const Data& data, QPagedPaintDevice* device,
             const std::function<void(int page)>& progress = {}) const;

  QString ErrMsg;

 private:
  bool open_ = false;
  QString fileName_;
  QList<Report> reports_;
};

// Opens a project file and runs one of its reports: the list prints (plan list, patient list,
// item list) need nothing more than their rows and parameters. 0, or -1 with ErrMsg.
int RunReport(const QString& ProjectFile, const QString& ReportName, const Data& data, const Output& out,
              QString* ErrMsg);

// The file of a project in the program folder: "ProjectKK" → PgDir + "ProjectKK.json".
QString ProjectFileName(const QString& PgDir, const QString& Project);

}  // namespace lumera::report
