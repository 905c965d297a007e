// manualpdf SOURCE.html SHOTDIR OUT.pdf [HTMLDIR] — makes one manual from its HTML source: a PDF
// (A4, a title page, a table of contents with page numbers, page numbers in the footer) and,
// when HTMLDIR is given, the same pages as HTML (index.html with its pictures beside it).
//
// Figures are written in the source as <p class="fig"><img src="shots/NAME.png">…</p>. A figure
// whose picture was not made (its program is not part of this build) is left out of both.
// Qt's own rich text does the layout, so the build needs no network and no tool beyond Qt.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>

#include <cstdio>

namespace {

// The screenshots are grabbed at twice their size; on paper and screen they take their window's
// size, at most the width of the text.
constexpr int kShotScale = 2;
constexpr int kMaxWidthPx = 640;

struct Heading {
  int level;
  QString text, id;
};

QString readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

bool writeText(const QString& path, const QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(text.toUtf8()) >= 0;
}

// Drops figures without a picture and gives every picture its display width.
QString resolveFigures(QString html, const QString& shotDir, QStringList* used) {
  static const QRegularExpression fig(QStringLiteral(R"(<p class="fig">\s*<img src="shots/([A-Za-z0-9_-]+)\.png"([^>]*)>(.*?)</p>)"),
                                      QRegularExpression::DotMatchesEverythingOption);
  QString out;
  qsizetype last = 0;
  for (auto it = fig.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    out += html.mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    const QString file = shotDir + QLatin1Char('/') + m.captured(1) + QStringLiteral(".png");
    const QSize px = QImageReader(file).size();
    if (!px.isValid()) continue;
    used->append(m.captured(1));
    // A width given in the source (a smaller picture) is kept; the height always follows from the
    // picture, since rich text would otherwise keep the line as tall as the unscaled picture.
    static const QRegularExpression widthAttr(QStringLiteral(R"re(\swidth="(\d+)")re"));
    QString attrs = m.captured(2);
    int w = qMin(px.width() / kShotScale, kMaxWidthPx);
    if (const auto wm = widthAttr.match(attrs); wm.hasMatch()) {
      w = wm.captured(1).toInt();
      attrs.remove(wm.capturedStart(), wm.capturedLength());
    }
    const int h = qRound(double(w) * px.height() / px.width());
    out += QStringLiteral("<p class=\"fig\" align=\"center\"><img src=\"shots/%1.png\" width=\"%2\" height=\"%3\"%4>%5</p>")
               .arg(m.captured(1))
               .arg(w)
               .arg(h)
               .arg(attrs, m.captured(3));
  }
  out += html.mid(last);
  return out;
}

// Numbers the h1/h2 headings with ids for the table of contents.
QString markHeadings(const QString& html, QList<Heading>* heads) {
  static const QRegularExpression h(QStringLiteral(R"(<h([12])>(.*?)</h\1>)"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
  QString out;
  qsizetype last = 0;
  int n = 0;
  for (auto it = h.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    out += html.mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    const Heading hd{m.captured(1).toInt(), QString(m.captured(2)).remove(tags).trimmed(), QStringLiteral("s%1").arg(++n)};
    heads->append(hd);
    out += QStringLiteral("<h%1 id=\"%2\"><a name=\"%2\"></a>%3</h%1>").arg(hd.level).arg(hd.id, m.captured(2));
  }
  out += html.mid(last);
  return out;
}

QString between(const QString& html, const QString& open, const QString& close) {
  const qsizetype a = html.indexOf(open);
  if (a < 0) return {};
  const qsizetype b = html.indexOf(close, a + open.size());
  return b < 0 ? QString() : html.mid(a + open.size(), b - a - open.size());
}

const char* kPrintCss = R"(
body { font-family: "IPAPGothic", "Noto Sans CJK JP", sans-serif; font-size: 10.5pt; }
h1 { font-size: 17pt; color: #1f3f6e; margin-top: 0; margin-bottom: 10px; page-break-before: always; }
h2 { font-size: 13pt; color: #1f3f6e; margin-top: 16px; margin-bottom: 6px; }
h3 { font-size: 11pt; margin-top: 12px; margin-bottom: 4px; }
p { margin-top: 3px; margin-bottom: 5px; line-height: 140%; }
li { margin-bottom: 2px; }
p.fig { margin-top: 8px; margin-bottom: 10px; color: #444444; font-size: 9pt; line-height: 100%; }
p.note { background-color: #fff6dc; }
table { border-collapse: collapse; }
td, th { padding: 3px; }
th { background-color: #dde6f3; }
code, pre { font-family: "IPAGothic", "Noto Sans Mono CJK JP", monospace; font-size: 9pt; }
pre { background-color: #f2f2f2; }
)";

// The whole document laid out page by page on the writer, then drawn with a footer.
class PdfMaker {
 public:
  PdfMaker(const QString& path) : writer_(path) {
    writer_.setPageSize(QPageSize(QPageSize::A4));
    writer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer_.setResolution(300);
    writer_.setCreator(QStringLiteral("Lumera"));
    const qreal mm = writer_.resolution() / 25.4;
    body_ = QRectF(20 * mm, 18 * mm, writer_.width() - 40 * mm, writer_.height() - 36 * mm);
    footerY_ = writer_.height() - 10 * mm;
  }
  QPdfWriter& writer() { return writer_; }

  // The pictures are handed to the document by name, whatever the folder they were grabbed into.
  void setup(QTextDocument& doc, const QString& shotDir, const QStringList& pictures) {
    for (const QString& name : pictures)
      doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("shots/%1.png").arg(name)),
                      QImage(shotDir + QLatin1Char('/') + name + QStringLiteral(".png")));
    doc.documentLayout()->setPaintDevice(&writer_);
    doc.setPageSize(body_.size());
    doc.setDocumentMargin(0);
    doc.setDefaultStyleSheet(QString::fromUtf8(kPrintCss));
    QFont f(QStringLiteral("IPAPGothic"));
    f.setPointSizeF(10.5);
    doc.setDefaultFont(f);
  }
  int pages(QTextDocument& doc) { return qMax(1, doc.pageCount()); }

  // The page on which a heading with this id begins.
  int pageOf(QTextDocument& doc, const QString& text) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      if (b.blockFormat().headingLevel() == 0) continue;
      if (b.text().trimmed() != text) continue;
      const QRectF r = doc.documentLayout()->blockBoundingRect(b);
      return int(r.top() / body_.height()) + 1;
    }
    return 0;
  }

  void draw(QPainter& p, QTextDocument& doc, int firstNumber, const QString& footer, bool numbered) {
    const int n = pages(doc);
    for (int i = 0; i < n; ++i) {
      if (started_) writer_.newPage();
      started_ = true;
      p.save();
      p.translate(body_.left(), body_.top() - i * body_.height());
      // The next page's first line begins exactly at this page's end: its top edge (a picture's
      // border) must not show here as a stray line.
      const QRectF clip(0, i * body_.height(), body_.width(), body_.height() - 2);
      QAbstractTextDocumentLayout::PaintContext ctx;
      ctx.clip = clip;
      p.setClipRect(clip);
      doc.documentLayout()->draw(&p, ctx);
      p.restore();
      if (numbered) {
        QFont f(QStringLiteral("IPAPGothic"));
        f.setPointSizeF(8.5);
        p.setFont(f);
        p.setPen(QColor(0x55, 0x55, 0x55));
        p.drawText(QRectF(body_.left(), footerY_ - 60, body_.width(), 60), Qt::AlignLeft | Qt::AlignBottom, footer);
        p.drawText(QRectF(body_.left(), footerY_ - 60, body_.width(), 60), Qt::AlignRight | Qt::AlignBottom,
                   QString::number(firstNumber + i));
      }
    }
  }

 private:
  QPdfWriter writer_;
  QRectF body_;
  qreal footerY_ = 0;
  bool started_ = false;
};

QString escape(const QString& s) { return s.toHtmlEscaped(); }

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: manualpdf SOURCE.html SHOTDIR OUT.pdf [HTMLDIR]\n");
    return 2;
  }
  const QString source = readText(args[0]);
  if (source.isEmpty()) {
    std::fprintf(stderr, "manualpdf: cannot read %s\n", qPrintable(args[0]));
    return 1;
  }
  const QString shotDir = args[1];
  QStringList used;
  QList<Heading> heads;
  const QString title = between(source, QStringLiteral("<title>"), QStringLiteral("</title>")).trimmed();
  const QString cover = between(source, QStringLiteral("<!--cover-->"), QStringLiteral("<!--/cover-->"));
  QString body = between(source, QStringLiteral("<body>"), QStringLiteral("</body>"));
  body.remove(cover);
  body = markHeadings(resolveFigures(body, shotDir, &used), &heads);
  const bool withToc = source.contains(QStringLiteral("<!--toc-->"));

  // HTML: the same text with a linked table of contents.
  if (args.size() > 3) {
    const QString dir = args[3];
    QDir().mkpath(dir + QStringLiteral("/shots"));
    QString toc;
    if (withToc) {
      toc = QStringLiteral("<nav class=\"toc\"><h2>目次</h2><ul>");
      for (const Heading& h : heads)
        toc += QStringLiteral("<li class=\"l%1\"><a href=\"#%2\">%3</a></li>").arg(h.level).arg(h.id, escape(h.text));
      toc += QStringLiteral("</ul></nav>");
    }
    QString page = source;
    const qsizetype b = page.indexOf(QStringLiteral("<body>")) + 6, e = page.indexOf(QStringLiteral("</body>"));
    page.replace(b, e - b, cover + toc + body);
    if (!writeText(dir + QStringLiteral("/index.html"), page)) {
      std::fprintf(stderr, "manualpdf: cannot write %s/index.html\n", qPrintable(dir));
      return 1;
    }
    for (const QString& name : used) {
      const QString to = dir + QStringLiteral("/shots/") + name + QStringLiteral(".png");
      QFile::remove(to);
      QFile::copy(shotDir + QLatin1Char('/') + name + QStringLiteral(".png"), to);
    }
  }

  // PDF: title page, contents, text.
  PdfMaker pdf(args[2]);
  pdf.writer().setTitle(title);
  QTextDocument text;
  pdf.setup(text, shotDir, used);
  // Headings start a page each in print; the first one follows the contents anyway.
  QString printBody = body;
  const qsizetype firstH1 = printBody.indexOf(QStringLiteral("<h1 "));
  if (firstH1 >= 0) printBody.insert(firstH1 + 3, QStringLiteral(" style=\"page-break-before: auto\""));
  text.setHtml(printBody);

  QTextDocument front;
  pdf.setup(front, shotDir, used);
  auto frontHtml = [&](const QList<int>& pages) {
    QString h = QStringLiteral("<div style=\"margin-top: 0px\">") + cover + QStringLiteral("</div>");
    if (!withToc) return h;
    h += QStringLiteral("<h2 style=\"page-break-before: always\">目次</h2><table width=\"100%\" cellspacing=\"0\">");
    for (int i = 0; i < heads.size(); ++i) {
      const Heading& hd = heads[i];
      const QString style = hd.level == 1 ? QStringLiteral("font-weight: bold; padding-top: 6px")
                                          : QStringLiteral("padding-left: 18px");
      h += QStringLiteral("<tr><td style=\"%1\">%2</td><td align=\"right\" style=\"%1\">%3</td></tr>")
               .arg(style, escape(hd.text), pages.isEmpty() ? QStringLiteral("000") : QString::number(pages[i]));
    }
    return h + QStringLiteral("</table>");
  };
  front.setHtml(frontHtml({}));
  const bool hasFront = withToc || !cover.trimmed().isEmpty();
  const int frontPages = hasFront ? pdf.pages(front) : 0;
  QList<int> pages;
  for (const Heading& hd : heads) pages << frontPages + pdf.pageOf(text, hd.text);
  front.setHtml(frontHtml(pages));

  QPainter p(&pdf.writer());
  if (!p.isActive()) {
    std::fprintf(stderr, "manualpdf: cannot write %s\n", qPrintable(args[2]));
    return 1;
  }
  if (hasFront) pdf.draw(p, front, 1, title, false);
  pdf.draw(p, text, frontPages + 1, title, true);
  p.end();
  std::printf("manualpdf: %s, %d pages, %lld pictures\n", qPrintable(args[2]), frontPages + pdf.pages(text),
              qlonglong(used.size()));
  return 0;
}
