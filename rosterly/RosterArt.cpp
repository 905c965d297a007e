/*
 * Draws the program's button glyphs as vector shapes and supplies its icon and window colours.
 * paintGlyph draws each glyph in a 24-unit square. glyphPixmap scales that square to the wanted
 * size at the screen's pixel ratio, and glyphIcon pairs a pixmap in the glyph's colour from
 * glyphColor with a grey one for the disabled state. The program icon comes from the library's Qt
 * resource, registered before each lookup, and also heads the title band. Two helpers set a
 * widget's text or window colour through its palette.
 */
#include "rosterly/RosterArt.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// Resources of a static library are linked only when something asks for them by name.
static void initRosterlyResources() { Q_INIT_RESOURCE(rosterly); }

namespace lumera::roster {

// The normal-state colour of each glyph; any value outside the listed cases gets black.
QColor glyphColor(Glyph g) {
  switch (g) {
    case Glyph::SortNumber:
    case Glyph::SortKana: return QColor(0x2F, 0x6F, 0xB3);
    case Glyph::Print: return QColor(0x4A, 0x55, 0x63);
    case Glyph::New: return QColor(0x2E, 0x8B, 0x4F);
    case Glyph::Modify: return QColor(0xD0, 0x74, 0x1E);
    case Glyph::End: return QColor(0x5B, 0x67, 0x75);
    case Glyph::Select: return QColor(0x23, 0x8B, 0x45);
    case Glyph::Close: return QColor(0x8A, 0x4B, 0x4B);
    case Glyph::Save: return QColor(0x2F, 0x6F, 0xB3);
    case Glyph::Delete: return QColor(0xC0, 0x39, 0x2B);
    case Glyph::Cancel: return QColor(0x5B, 0x67, 0x75);
    case Glyph::First:
    case Glyph::Prior:
    case Glyph::Next:
    case Glyph::Last: return QColor(0x3C, 0x5A, 0x78);
  }
  return Qt::black;
}

namespace {

// Draws the glyph in a 24 × 24 square.
void paintGlyph(QPainter& p, Glyph g, const QColor& c) {
  // Default pen for outline glyphs, 2 units wide with round ends; filled glyphs replace it with
  // their own pen and brush.
  QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A filled rounded badge with white bold text. Two or more characters get 11 pixels so they fit
  // the 20-unit badge; a single character gets 14.
  auto letterBadge = [&](const QString& text) {
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 3, 20, 18), 4, 4);
    QFont f(QStringLiteral("Noto Sans CJK JP"));
    f.setPixelSize(text.size() > 1 ? 11 : 14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 20, 19), Qt::AlignCenter, text);
  };
  // A solid triangle 7 units wide between y 5 and y 19. With left the point is at x; otherwise it
  // is at x + 7.
  auto triangle = [&](qreal x, bool left) {
    QPainterPath t;
    if (left) {
      t.moveTo(x + 7, 5);
      t.lineTo(x, 12);
      t.lineTo(x + 7, 19);
    } else {
      t.moveTo(x, 5);
      t.lineTo(x + 7, 12);
      t.lineTo(x, 19);
    }
    t.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(t);
  };
  switch (g) {
    case Glyph::SortNumber: letterBadge(QStringLiteral("No")); break;
    case Glyph::SortKana: letterBadge(QStringLiteral("ア")); break;
    case Glyph::Print: {
      p.drawRect(QRectF(7, 3, 10, 6));
      p.drawRoundedRect(QRectF(3, 9, 18, 9), 2, 2);
      // The lower rectangle is filled white so that it covers the outline of the body behind it.
      p.setBrush(Qt::white);
      p.drawRect(QRectF(7, 14, 10, 7));
      break;
    }
    case Glyph::New: {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QRectF(2, 2, 20, 20));
      p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 7), QPointF(12, 17));
      p.drawLine(QPointF(7, 12), QPointF(17, 12));
      break;
    }
    case Glyph::Modify: {
      QPainterPath pencil;
      pencil.moveTo(15.5, 4.5);
      pencil.lineTo(19.5, 8.5);
      pencil.lineTo(9, 19);
      pencil.lineTo(4, 20);
      pencil.lineTo(5, 15);
      pencil.closeSubpath();
      // The pencil body is filled in a lighter shade of the colour, with a line drawn across it
      // near the tip end.
      p.setBrush(c.lighter(150));
      p.drawPath(pencil);
      p.drawLine(QPointF(13.5, 6.5), QPointF(17.5, 10.5));
      break;
    }
    case Glyph::End: {
      p.drawRoundedRect(QRectF(4, 3, 10, 18), 1.5, 1.5);
      p.drawLine(QPointF(11, 12), QPointF(21, 12));
      p.drawLine(QPointF(17.5, 8.5), QPointF(21, 12));
      p.drawLine(QPointF(17.5, 15.5), QPointF(21, 12));
      break;
    }
    case Glyph::Select: {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QRectF(2, 2, 20, 20));
      p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
      break;
    }
    case Glyph::Close:
    case Glyph::Cancel: {
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
      p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
      break;
    }
    case Glyph::Save: {
      p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      p.drawRect(QRectF(7, 3, 10, 6));
      p.setBrush(c);
      p.drawRect(QRectF(7, 13, 10, 8));
      break;
    }
    case Glyph::Delete: {
      p.drawLine(QPointF(4, 6), QPointF(20, 6));
      p.drawLine(QPointF(9.5, 6), QPointF(10, 3.5));
      p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
      p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6));
      QPainterPath bin;
      bin.moveTo(6, 7);
      bin.lineTo(7.5, 21);
      bin.lineTo(16.5, 21);
      bin.lineTo(18, 7);
      p.drawPath(bin);
      p.drawLine(QPointF(10, 10), QPointF(10.4, 18));
      p.drawLine(QPointF(14, 10), QPointF(13.6, 18));
      break;
    }
    // First and last mirror each other: a bar beside a triangle pointing at it, with the bar at 5
    // and the triangle at 10 here, and the triangle ending at 14 with the bar at 16.5 for last.
    case Glyph::First:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(5, 5, 2.5, 14));
      triangle(10, true);
      break;
    case Glyph::Prior: triangle(8.5, true); break;
    case Glyph::Next: triangle(8.5, false); break;
    case Glyph::Last:
      triangle(7, false);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(16.5, 5, 2.5, 14));
      break;
  }
}

QPixmap glyphPixmap(Glyph g, int size, const QColor& c, qreal dpr) {
  // The pixmap holds size × dpr physical pixels but reports size logical ones, so size 20 at ratio
  // 2 is 40 × 40 pixels. The painter's scale of 20/24 then maps the 24-unit drawing onto it.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(size / 24.0, size / 24.0);
  paintGlyph(p, g, c);
  return pm;
}

}  // namespace

QIcon glyphIcon(Glyph g, int size) {
  // Without an application object the ratio is 1.
  const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
  QIcon icon;
  icon.addPixmap(glyphPixmap(g, size, glyphColor(g), dpr), QIcon::Normal);
  // The grey copy is shown whenever the button is disabled, such as navigator buttons at either
  // end of the list.
  icon.addPixmap(glyphPixmap(g, size, QColor(0xA8, 0xAE, 0xB5), dpr), QIcon::Disabled);
  return icon;
}

QIcon programIcon() {
  // The resource is registered before it is loaded by its path.
  initRosterlyResources();
  return QIcon(QStringLiteral(":/rosterly/rosterly.png"));
}

QPixmap programPixmap(int size, qreal dpr) { return programIcon().pixmap(QSize(size, size), dpr); }

TitleBand makeTitleBand(QWidget* window, const QString& title, int iconSize) {
  // The pixmap is made at the window's own pixel ratio so that the band's icon matches the screen.
  return MakeTitleBand(window, title, programPixmap(iconSize, window->devicePixelRatioF()));
}

void setTextColor(QWidget* w, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, c);
  pal.setColor(QPalette::Text, c);
  w->setPalette(pal);
}

void setWindowColor(QWidget* w, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, c);
  w->setPalette(pal);
  // Auto fill makes the widget paint its background in the palette's Window colour.
  w->setAutoFillBackground(true);
}

}  // namespace lumera::roster
