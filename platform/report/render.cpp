// Laying out and drawing reports. Lengths are inches in the layout and device pixels on the
// device; fonts are set in points, which Qt converts with the device's resolution, so texts are
// measured on the same device they are drawn on.
#include <QDate>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>
#include <limits>

#include "platform/ui/fonts.h"
#include "platform/report/report.h"

namespace lumera::report {

namespace {

// Tolerance in inches for comparing layout positions, so a band that ends exactly at the region's
// bottom, or a component exactly on the collapse line, is not misjudged by floating-point
// rounding.
constexpr double kEps = 1e-6;

// What a template is resolved against: the current row of each connection, the connection a bare
// "{Field}" reads, and the page number and count. Flow leaves page and pages at zero, so only
// paint supplies real values.
struct Ctx {
  const Data* data = nullptr;
  QMap<QString, int> rows;
  QString source;  // the connection of "{Field}"
  int page = 0;
  int pages = 0;
};

// Field value to printed text. Null or invalid values and byte arrays give empty text, dates give
// yyyy/MM/dd, and a true bool gives a check mark while false gives nothing.
QString plainText(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return {};
  switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::Double: {
      const double d = v.toDouble();
      // Whole doubles below 1e15 print without a decimal point (3.0 → "3"); the bound keeps the
      // qint64 cast exact. Other doubles use up to 15 significant digits (2.5 → "2.5", 1e20 →
      // "1e+20").
      return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("✓") : QString();
    case QMetaType::QByteArray: return {};
    default: return v.toString();
  }
}

// Accepts a real date, or text in one of three formats tried in order. An invalid QDate comes back
// when none matches, and applyFilter takes that as "not a date".
QDate asDate(const QVariant& v) {
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  const QString s = v.toString().trimmed();
  for (const char* f : {"yyyy/MM/dd", "yyyy-MM-dd", "yyyy/M/d"}) {
    const QDate d = QDate::fromString(s, QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  return {};
}

// "date:" is the only filter acted on: the text after its five characters is the QDate format,
// with Japanese month and day names. Any other filter, or a value that is not a date, falls back
// to plain text.
QString applyFilter(const QVariant& v, const QString& filter) {
  if (filter.startsWith(QLatin1String("date:"))) {
    const QDate d = asDate(v);
    if (!d.isValid()) return plainText(v);
    static const QLocale ja(QLocale::Japanese, QLocale::Japan);
    return ja.toString(d, filter.mid(5));
  }
  return plainText(v);
}

class Engine {
 public:
  // The device's logical resolution is read once, and every inch-to-pixel conversion uses it, so
  // pagination and painting on one device measure alike. Font substitutions are installed before
  // any text is measured.
  Engine(const Report& r, const Data& d, QPaintDevice* dev)
      : report_(r), data_(d), dev_(dev), dpiX_(dev->logicalDpiX()), dpiY_(dev->logicalDpiY()) {
    ui::InstallFontSubstitutions();
  }

  QList<PlacedPage> paginate();
  void paint(QPainter& p, const PlacedPage& pp, int pageNo, int pages);

 private:
  // A band's geometry for one set of rows: its height after collapsing pictures and growing texts,
  // and how far the components below the collapsed pictures move up.
  struct BandGeom {
    double height = 0;
    double shift = 0;           // the space closed by collapsed pictures
    double collapseBottom = 0;  // components at or below this line move up by shift
  };
  friend class Flow;

  // A connection the caller did not pass fails the whole run with an Error naming the report and
  // the connection, rather than printing blanks.
  const db::Rows& set(const QString& source) const {
    auto it = data_.sets.constFind(source);
    if (it == data_.sets.constEnd())
      throw Error(QStringLiteral("帳票 %1 のデータ接続 %2 にデータが渡されていません").arg(report_.name, source));
    return *it;
  }
  // A field the connection lacks is an Error. A connection with no entry in c.rows reads row 0,
  // and a row outside the set gives a null value, which prints as empty text.
  QVariant value(const Ctx& c, const QString& source, const QString& field) const {
    const db::Rows& rows = set(source);
    const int col = rows.column(field);
    if (col < 0) throw Error(QStringLiteral("帳票 %1: データ接続 %2 に項目 %3 がありません").arg(report_.name, source, field));
    const int row = c.rows.value(source, 0);
    if (row < 0 || row >= rows.size()) return {};
    return rows.value(row, col);
  }
  QString resolve(const QString& tmpl, const Ctx& c) const;
  QString placeholder(const QString& key, const Ctx& c) const;

  QFont font(const Item& i, double size) const {
    QFont f(i.family);
    f.setPointSizeF(size);
    f.setBold(i.bold);
    f.setItalic(i.italic);
    f.setUnderline(i.underline);
    return f;
  }
  // Inches to device pixels; 0.5 in at 600 dpi → 300 px.
  double px(double in) const { return in * dpiX_; }
  double py(double in) const { return in * dpiY_; }

  // Blocks (separated by a lone carriage return) of lines.
  static QList<QStringList> blocks(QString text) {
    // CRLF becomes LF first, so only a lone CR separates blocks: "a\r\nb\rc" → [["a","b"],["c"]].
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QList<QStringList> out;
    for (const QString& b : text.split(QLatin1Char('\r'))) out << b.split(QLatin1Char('\n'));
    return out;
  }
  // An empty or unwrapped line takes one font line. A wrapped line takes the height Qt wraps it to
  // within widthPx, and never less than one line.
  double lineHeightPx(const QFontMetricsF& fm, const QString& line, double widthPx, bool wrap) const {
    if (line.isEmpty() || !wrap) return fm.height();
    return std::max(fm.height(), fm.boundingRect(QRectF(0, 0, widthPx, 1e9), Qt::TextWrapAnywhere, line).height());
  }
  // Height in inches the memo's text takes, padding included.
  double memoHeight(const Item& i, const QString& text) const {
    // Empty text takes no height, padding included, so a growing component with nothing to show
    // never enlarges its band. Sums in device pixels, then divides by dpiY_: two one-line blocks
    // of 50 px with a 0.1 in gap at 600 dpi → 160/600 + 0.06 ≈ 0.327 in.
    if (text.isEmpty()) return 0;
    const QFontMetricsF fm(font(i, i.fontSize), dev_);
    const double w = px(i.width - 2 * i.padding);
    double h = 0;
    const QList<QStringList> bl = blocks(text);
    for (int b = 0; b < bl.size(); ++b) {
      if (b > 0) h += py(i.blockGap);
      for (const QString& line : bl[b]) h += lineHeightPx(fm, line, w, i.wrap);
    }
    return h / dpiY_ + 2 * i.padding;
  }

  QImage picture(const Item& i, const Ctx& c);
  BandGeom measure(const Item& band, const Ctx& c);
  // Only when the band collapsed. Collapsing components never move, and paint skips the collapsing
  // pictures.
  bool movesUp(const Item& comp, const BandGeom& g) const {
    return g.shift > 0 && !comp.collapse && comp.top >= g.collapseBottom - kEps;
  }

  void drawItem(QPainter& p, const Item& i, const QRectF& r, const Ctx& c);
  void drawFrame(QPainter& p, const Item& i, const QRectF& r);
  void drawText(QPainter& p, const Item& i, const QRectF& r, const QString& text);
  void drawMemo(QPainter& p, const Item& i, const QRectF& r, const QString& text);

  const Report& report_;
  const Data& data_;
  QPaintDevice* dev_;
  double dpiX_, dpiY_;
  QHash<QString, QImage> images_;
};

// Splits "key|filter" at the first bar. '#' keys are page values, '@' keys read parameters (an
// absent one prints empty), and "Conn.Field" reads that connection's current row. A bare key needs
// the context's connection. A leading dot (dot == 0) counts as a bare key.
QString Engine::placeholder(const QString& inner, const Ctx& c) const {
  const qsizetype bar = inner.indexOf(QLatin1Char('|'));
  const QString key = (bar < 0 ? inner : inner.left(bar)).trimmed();
  const QString filter = bar < 0 ? QString() : inner.mid(bar + 1).trimmed();
  if (key.startsWith(QLatin1Char('#'))) {
    if (key == QLatin1String("#page")) return QString::number(c.page);
    if (key == QLatin1String("#pages")) return QString::number(c.pages);
    if (key == QLatin1String("#today")) return applyFilter(QDate::currentDate(), filter);
    throw Error(QStringLiteral("帳票 %1: {%2} は使えません").arg(report_.name, key));
  }
  if (key.startsWith(QLatin1Char('@'))) return applyFilter(data_.params.value(key.mid(1)), filter);
  const qsizetype dot = key.indexOf(QLatin1Char('.'));
  if (dot > 0) return applyFilter(value(c, key.left(dot), key.mid(dot + 1)), filter);
  if (c.source.isEmpty())
    throw Error(QStringLiteral("帳票 %1: {%2} のデータ接続が決まりません").arg(report_.name, key));
  return applyFilter(value(c, c.source, key), filter);
}

// Scans left to right and replaces each "{…}" through placeholder. An unmatched '{' and everything
// after it are copied literally. Braces do not nest: "{a{b}" asks for key "a{b". On page 2 of 5,
// "No.{#page}/{#pages}" → "No.2/5".
QString Engine::resolve(const QString& tmpl, const Ctx& c) const {
  QString out;
  qsizetype i = 0;
  while (i < tmpl.size()) {
    const qsizetype open = tmpl.indexOf(QLatin1Char('{'), i);
    const qsizetype close = open < 0 ? -1 : tmpl.indexOf(QLatin1Char('}'), open);
    if (open < 0 || close < 0) {
      out += tmpl.mid(i);
      break;
    }
    out += tmpl.mid(i, open - i);
    out += placeholder(tmpl.mid(open + 1, close - open - 1), c);
    i = close + 1;
  }
  return out;
}

// A field takes precedence over the text template. Byte arrays are decoded on every call. Path
// images are cached by path, null results of failed loads included, so each path is read at most
// once per Engine, which lives for one Paginate or Render call.
QImage Engine::picture(const Item& i, const Ctx& c) {
  QVariant v;
  if (!i.field.isEmpty()) v = value(c, i.source.isEmpty() ? c.source : i.source, i.field);
  else if (!i.text.isEmpty()) v = resolve(i.text, c);
  if (v.typeId() == QMetaType::QByteArray) return QImage::fromData(v.toByteArray());
  const QString path = v.toString();
  if (path.isEmpty()) return {};
  auto it = images_.constFind(path);
  if (it != images_.constEnd()) return *it;
  // A missing or unreadable file shows no picture; the rest of the report prints.
  QImage img(path);
  images_.insert(path, img);
  return img;
}

Engine::BandGeom Engine::measure(const Item& band, const Ctx& c) {
  BandGeom g;
  double top = std::numeric_limits<double>::max(), bottom = 0;
  bool any = false, shown = false;
  for (const Item& comp : band.children) {
    if (comp.type != Item::Type::Picture || !comp.collapse) continue;
    any = true;
    top = std::min(top, comp.top);
    bottom = std::max(bottom, comp.top + comp.height);
    if (!picture(comp, c).isNull()) shown = true;
  }
  if (any && !shown) {
    g.shift = bottom - top;
    g.collapseBottom = bottom;
  }
  g.height = band.height - g.shift;
  for (const Item& comp : band.children) {
    if (!comp.grow || (comp.type != Item::Type::Memo && comp.type != Item::Type::Text)) continue;
    const double t = comp.top - (movesUp(comp, g) ? g.shift : 0);
    g.height = std::max(g.height, t + memoHeight(comp, resolve(comp.text, c)));
  }
  return g;
}

// Pen width is in points, converted with dpiX_ for both directions (0.6 pt at 600 dpi → 5 px).
// Square caps make the corners of separately drawn sides meet.
void Engine::drawFrame(QPainter& p, const Item& i, const QRectF& r) {
  if (i.frame.isEmpty() || i.pen <= 0) return;
  QPen pen(i.penColor);
  pen.setWidthF(i.pen / 72.0 * dpiX_);
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (i.frame.contains(QLatin1Char('L'))) p.drawLine(r.topLeft(), r.bottomLeft());
  if (i.frame.contains(QLatin1Char('T'))) p.drawLine(r.topLeft(), r.topRight());
  if (i.frame.contains(QLatin1Char('R'))) p.drawLine(r.topRight(), r.bottomRight());
  if (i.frame.contains(QLatin1Char('B'))) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Padding applies only left and right; vertical placement comes from the alignment flags. The text
// is not clipped here.
void Engine::drawText(QPainter& p, const Item& i, const QRectF& r, const QString& text) {
  if (text.isEmpty()) return;
  const QRectF inner = r.adjusted(px(i.padding), 0, -px(i.padding), 0);
  double size = i.fontSize;
  QFont f = font(i, size);
  if (i.fit) {
    // A long hospital or path name is set smaller rather than cut.
    while (size > 5 && QFontMetricsF(f, dev_).horizontalAdvance(text) > inner.width()) {
      // Shrinks in 0.5 pt steps and stops at 5 pt even if the text still overflows; from 9 pt that
      // is at most 8 steps.
      size -= 0.5;
      f = font(i, size);
    }
  }
  p.setFont(f);
  p.setPen(i.color);
  int flags = int(i.align);
  if (i.wrap) flags |= Qt::TextWrapAnywhere;
  p.drawText(inner, flags, text);
}

// Measures every line with the same function memoHeight uses, so the drawn text matches the height
// the band grew to. Each line then gets its own rectangle, and everything is clipped to the
// component's rectangle.
void Engine::drawMemo(QPainter& p, const Item& i, const QRectF& r, const QString& text) {
  if (text.isEmpty()) return;
  const QFont f = font(i, i.fontSize);
  const QFontMetricsF fm(f, dev_);
  const QRectF inner = r.adjusted(px(i.padding), py(i.padding), -px(i.padding), -py(i.padding));
  const QList<QStringList> bl = blocks(text);
  double total = 0;
  QList<QList<double>> heights;
  for (int b = 0; b < bl.size(); ++b) {
    if (b > 0) total += py(i.blockGap);
    QList<double> hs;
    for (const QString& line : bl[b]) {
      hs << lineHeightPx(fm, line, inner.width(), i.wrap);
      total += hs.last();
    }
    heights << hs;
  }
  double y = inner.top();
  // max(0, …) keeps text taller than the box starting at the top, so the clip cuts it at the
  // bottom only.
  if (i.align & Qt::AlignVCenter) y += std::max(0.0, (inner.height() - total) / 2);
  else if (i.align & Qt::AlignBottom) y += std::max(0.0, inner.height() - total);
  p.save();
  // Intersect keeps the region's clip set by paint.
  p.setClipRect(r, Qt::IntersectClip);
  p.setFont(f);
  p.setPen(i.color);
  // Vertical alignment is already applied through y, so each line is drawn top-aligned in its own
  // rectangle.
  const int flags = int(i.align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | (i.wrap ? Qt::TextWrapAnywhere : 0);
  for (int b = 0; b < bl.size(); ++b) {
    if (b > 0) y += py(i.blockGap);
    for (int l = 0; l < bl[b].size(); ++l) {
      p.drawText(QRectF(inner.left(), y, inner.width(), heights[b][l]), flags, bl[b][l]);
      y += heights[b][l];
    }
  }
  p.restore();
}

void Engine::drawItem(QPainter& p, const Item& i, const QRectF& r, const Ctx& c) {
  switch (i.type) {
    // Fill comes first and the frame last, so frames are drawn over fills, text and pictures.
    case Item::Type::Box:
      if (i.fill.isValid()) p.fillRect(r, i.fill);
      drawFrame(p, i, r);
      break;
    case Item::Type::Line: {
      QPen pen(i.penColor);
      pen.setWidthF(i.pen / 72.0 * dpiX_);
      p.setPen(pen);
      // A line runs corner to corner, so zero height gives a horizontal line and zero width a
      // vertical one.
      p.drawLine(r.topLeft(), r.bottomRight());
      break;
    }
    case Item::Type::Text:
    case Item::Type::Memo: {
      if (i.fill.isValid()) p.fillRect(r, i.fill);
      const QString t = resolve(i.text, c);
      if (i.type == Item::Type::Memo) drawMemo(p, i, r, t);
      else drawText(p, i, r, t);
      drawFrame(p, i, r);
      break;
    }
    case Item::Type::Picture: {
      if (i.fill.isValid()) p.fillRect(r, i.fill);
      const QImage img = picture(i, c);
      if (!img.isNull() && r.width() > 0 && r.height() > 0) {
        // Fitted inside the rectangle with its aspect kept and centred: a 400×200 image in a
        // 300×300 rectangle is drawn 300×150, 75 px from the top.
        QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
        const QRectF target(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height());
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, img);
        p.restore();
      }
      drawFrame(p, i, r);
      break;
    }
    case Item::Type::Region:
    // Regions are laid out by paint and bands through Flow, so they draw nothing themselves.
    case Item::Type::Band: break;
  }
}

// The region's bands over the rows: a band that does not fit in what is left of the page goes to
// the next page whole, so a row is never split; a group header keeps its first row with it.
class Flow {
 public:
  // Sorts the bands by kind. Only the first data band without a master becomes the main band;
  // later ones are ignored. A group's level is its field's index in groupFields_: header fields in
  // band order, then fields used only by footers, 0 outermost.
  Flow(Engine& e, const Page& page, const Item& region, QList<PlacedPage>& out)
      : e_(e), page_(page), region_(region), out_(out) {
    for (const Item& b : region.children) {
      switch (b.kind) {
        case Item::BandKind::Title: titles_ << &b; break;
        case Item::BandKind::GroupHeader: headers_ << &b; break;
        case Item::BandKind::GroupFooter: footers_ << &b; break;
        case Item::BandKind::Summary: summaries_ << &b; break;
        case Item::BandKind::Data:
          if (b.master.isEmpty()) {
            if (!main_) main_ = &b;
          } else {
            details_ << &b;
          }
          break;
      }
    }
    for (const Item* h : headers_)
      if (!groupFields_.contains(h->groupField)) groupFields_ << h->groupField;
    for (const Item* f : footers_)
      if (!groupFields_.contains(f->groupField)) groupFields_ << f->groupField;
  }

  // One pass over the main rows. With no main band there are no rows, but titles and summaries
  // still make one page.
  void run() {
    const int n = main_ ? e_.set(main_->source).size() : 0;
    // Recorded before the first page so titles and page components show the first row.
    if (main_ && n > 0) rows_[main_->source] = 0;
    startPage(false);
    for (int i = 0; i < n; ++i) {
      rows_[main_->source] = i;
      // -1 means no group starts at this row, or the report has no groups.
      const int level = changedLevel(i);
      if (level >= 0) {
        QList<const Item*> hs;
        for (const Item* h : headers_)
          if (groupFields_.indexOf(h->groupField) >= level) hs << h;
        bool forced = false;
        // A newPage header breaks only from the second row on, so the first group stays on the
        // opening page.
        for (const Item* h : hs) forced = forced || (h->newPage && i > 0);
        double need = height(main_, rows_);
        for (const Item* h : hs) need += height(h, rows_);
        // A fresh page is never broken again, so a group taller than the region is placed anyway
        // and clipped by paint.
        if (!fresh_ && (forced || y_ + need > region_.height + kEps)) startPage(false);
        for (const Item* h : hs) put(h, rows_, height(h, rows_));
        put(main_, rows_, height(main_, rows_));  // checked together with its headers above
        fresh_ = false;
      } else {
        place(main_, rows_);
      }
      // Detail bands of other masters are skipped. Each detail row whose detailField equals the
      // main row's masterField is placed in set order with its own copy of the rows. rows_ keeps
      // the main row only.
      for (const Item* d : details_) {
        if (d->master != main_->name) continue;
        const db::Rows& ds = e_.set(d->source);
        const QVariant key = e_.value(ctx(main_, rows_), main_->source, d->masterField);
        const int col = ds.column(d->detailField);
        if (col < 0)
          throw Error(QStringLiteral("帳票 %1: データ接続 %2 に項目 %3 がありません")
                          .arg(e_.report_.name, d->source, d->detailField));
        for (int j = 0; j < ds.size(); ++j) {
          if (ds.value(j, col) != key) continue;
          QMap<QString, int> r = rows_;
          r[d->source] = j;
          place(d, r);
        }
      }
      // After the last row next is 0, which closes every group. Footers of levels ≥ next are
      // placed in reverse band order: with groups [Ward, Room], a change of Room only gives level
      // 1 and just the Room footer.
      const int next = i + 1 < n ? changedLevel(i + 1) : 0;
      if (next >= 0) {
        for (qsizetype k = footers_.size() - 1; k >= 0; --k)
          if (groupFields_.indexOf(footers_[k]->groupField) >= next) place(footers_[k], rows_, false);
      }
    }
    // Summaries see the last row and bring no repeated headers.
    for (const Item* s : summaries_) place(s, rows_, false);
    // Each region yields at least one page, even with no rows.
    out_ << cur_;
  }

 private:
  Ctx ctx(const Item* band, const QMap<QString, int>& rows) const {
    Ctx c;
    c.data = &e_.data_;
    c.rows = rows;
    // A band without its own connection reads the main band's.
    c.source = band->source.isEmpty() && main_ ? main_->source : band->source;
    return c;
  }
  double height(const Item* band, const QMap<QString, int>& rows) { return e_.measure(*band, ctx(band, rows)).height; }
  // Compares row i with row i−1 field by field and returns the first level that differs; (A,1)
  // then (A,2) gives 1. Row 0 always opens every group.
  int changedLevel(int i) const {
    if (groupFields_.isEmpty()) return -1;
    if (i == 0) return 0;
    Ctx a = ctx(main_, rows_), b = a;
    a.rows[main_->source] = i;
    b.rows[main_->source] = i - 1;
    for (int l = 0; l < groupFields_.size(); ++l)
      if (e_.value(a, main_->source, groupFields_[l]) != e_.value(b, main_->source, groupFields_[l])) return l;
    return -1;
  }
  // The previous page is pushed except before the first. The new page snapshots rows_, so its page
  // components show the row that opened it.
  void startPage(bool continueGroup) {
    if (started_) out_ << cur_;
    started_ = true;
    cur_ = PlacedPage{&page_, rows_, {}};
    y_ = 0;
    for (const Item* t : titles_) put(t, rows_, height(t, rows_));
    if (continueGroup)
      for (const Item* h : headers_)
        if (h->repeat) put(h, rows_, height(h, rows_));
    // Marks the page so its first band is placed without another fit check, which would loop on a
    // band taller than the region.
    fresh_ = true;
  }
  // No fit check here; callers decide the page break first.
  void put(const Item* band, const QMap<QString, int>& rows, double h) {
    cur_.bands << PlacedBand{band, rows, y_, h};
    y_ += h;
  }
  // A row continuing a group on a new page brings the group's repeated headers along; a footer
  // or summary does not.
  void place(const Item* band, const QMap<QString, int>& rows, bool continueGroup = true) {
    const double h = height(band, rows);
    if (!fresh_ && y_ + h > region_.height + kEps) startPage(continueGroup);
    put(band, rows, h);
    fresh_ = false;
  }

  Engine& e_;
  const Page& page_;
  const Item& region_;
  QList<PlacedPage>& out_;
  QList<const Item*> titles_, headers_, footers_, summaries_, details_;
  const Item* main_ = nullptr;
  QStringList groupFields_;
  QMap<QString, int> rows_;
  PlacedPage cur_;
  double y_ = 0;
  bool fresh_ = true;
  bool started_ = false;
};

// Pages flow in report order into one list. With several regions the last is used. A page without
// a region gives exactly one placed page with no rows.
QList<PlacedPage> Engine::paginate() {
  QList<PlacedPage> out;
  for (const Page& page : report_.pages) {
    const Item* region = nullptr;
    for (const Item& i : page.items)
      if (i.type == Item::Type::Region) region = &i;
    if (!region) {
      out << PlacedPage{&page, {}, {}};
      continue;
    }
    Flow(*this, page, *region, out).run();
  }
  return out;
}

// Bands are measured again with their placed rows, so collapse and growth match pagination. Page
// components and region bands share page number and count.
void Engine::paint(QPainter& p, const PlacedPage& pp, int pageNo, int pages) {
  const Page& page = *pp.page;
  Ctx pc;
  pc.data = &data_;
  pc.rows = pp.rows;
  pc.page = pageNo;
  pc.pages = pages;
  QString mainSource;
  for (const Item& i : page.items)
    if (i.type == Item::Type::Region)
      for (const Item& b : i.children)
        if (b.kind == Item::BandKind::Data && b.master.isEmpty() && mainSource.isEmpty()) mainSource = b.source;
  pc.source = mainSource;

  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double ox = page.marginLeft, oy = page.marginTop;
  for (const Item& i : page.items) {
    if (i.type != Item::Type::Region) {
      drawItem(p, i, QRectF(px(ox + i.left), py(oy + i.top), px(i.width), py(i.height)), pc);
      continue;
    }
    const QRectF region(px(ox + i.left), py(oy + i.top), px(i.width), py(i.height));
    p.save();
    // Pen lines on the region's edge stay whole.
    p.setClipRect(region.adjusted(-px(0.02), -py(0.02), px(0.02), py(0.02)));
    for (const PlacedBand& pb : pp.bands) {
      Ctx bc = pc;
      bc.rows = pb.rows;
      // A band's own connection overrides the main one for its components.
      if (!pb.band->source.isEmpty()) bc.source = pb.band->source;
      const BandGeom g = measure(*pb.band, bc);
      const double bx = ox + i.left, by = oy + i.top + pb.top;
      for (const Item& comp : pb.band->children) {
        if (g.shift > 0 && comp.type == Item::Type::Picture && comp.collapse) continue;
        const double t = comp.top - (movesUp(comp, g) ? g.shift : 0);
        double h = comp.height;
        // Stretch reaches the band's placed bottom: a band 0.8 high and a component at top 0.1
        // give 0.7.
        if (comp.stretch) h = pb.height - t;
        else if (comp.grow && (comp.type == Item::Type::Memo || comp.type == Item::Type::Text))
          h = std::max(h, memoHeight(comp, resolve(comp.text, bc)));
        drawItem(p, comp, QRectF(px(bx + comp.left), py(by + t), px(comp.width), py(h)), bc);
      }
    }
    p.restore();
  }
}

}  // namespace

QList<PlacedPage> Project::Paginate(const QString& ReportName, const Data& data, QPaintDevice* device) const {
  const Report* r = FindReport(ReportName);
  if (!r) throw Error(QStringLiteral("帳票 %1 が帳票レイアウト %2 にありません").arg(ReportName, fileName_));
  // A new Engine per call, so its picture cache is not shared between calls.
  Engine e(*r, data, device);
  return e.paginate();
}

// The device layout has zero margins; the page margins are added by paint. The painter is begun on
// the first page after its layout is set. With no pages, painting never begins and 0 is returned.
int Project::Render(const QString& ReportName, const Data& data, QPagedPaintDevice* device,
                    const std::function<void(int)>& progress) const {
  const Report* r = FindReport(ReportName);
  if (!r) throw Error(QStringLiteral("帳票 %1 が帳票レイアウト %2 にありません").arg(ReportName, fileName_));
  Engine e(*r, data, device);
  const QList<PlacedPage> pages = e.paginate();
  QPainter p;
  QPageLayout current;
  for (int i = 0; i < pages.size(); ++i) {
    const Page& pg = *pages[i].page;
    const QPageLayout layout(QPageSize(pg.paper), pg.orientation, QMarginsF(0, 0, 0, 0));
    if (i == 0) {
      device->setPageLayout(layout);
      if (!p.begin(device)) throw Error(QStringLiteral("印刷を開始できません（出力先に書き込めません）"));
    } else {
      const bool changed = !layout.isEquivalentTo(current);
      // The layout is set only when the paper or orientation differs from the page before.
      if (changed) device->setPageLayout(layout);
      if (!device->newPage()) throw Error(QStringLiteral("%1 ページ目を始められません").arg(i + 1));
      if (changed) {
        // The painter keeps the first page's coordinate system across a paper change.
        const QRect all(0, 0, device->width(), device->height());
        // Resets the coordinate system to the new page's device size.
        p.setViewport(all);
        p.setWindow(all);
      }
    }
    current = layout;
    // Called with the 1-based page number before that page is drawn.
    if (progress) progress(i + 1);
    e.paint(p, pages[i], i + 1, int(pages.size()));
  }
  if (p.isActive()) p.end();
  return int(pages.size());
}

}  // namespace lumera::report
