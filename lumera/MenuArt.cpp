/*
 * Draws the launcher's pictograms from QPainter paths, so every size is drawn fresh rather than
 * scaled from a bitmap. Each glyph function draws into a 100 × 100 box through a Pen that bundles
 * the painter with an ink colour and an accent colour, and drawGlyph picks the function for an Art
 * value. paintTile puts a glyph on a coloured rounded tile with a gradient, a sheen and a shadowed
 * copy, while paintGlyph draws it flat in one colour with white details; the pixmap helpers wrap
 * both for a given size and device pixel ratio. paintBackdrop paints the window background on its
 * own, from gradients and a dashed curve.
 */
#include "lumera/MenuArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace lumera::launcher {

namespace {

// Every pictogram is drawn in a 100 × 100 box. ink fills the shapes, accent cuts details into
// them (on a tile: the tile's colour; on a flat face: the face's colour).
struct Pen {
  // The painter is shared by every call; each method sets its own pen and brush, so no pen or
  // brush state carries from one shape to the next.
  QPainter& p;
  QColor ink;
  QColor accent;

  // Shapes are filled with no outline, so their edges stay exactly at the given coordinates.
  void fill(const QPainterPath& path, const QColor& c) const {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
  }
  void rect(qreal x, qreal y, qreal w, qreal h, qreal r, const QColor& c) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    fill(path, c);
  }
  void circle(qreal cx, qreal cy, qreal r, const QColor& c) const {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    fill(path, c);
  }
  // Strokes use round caps and joins, so a line's ends reach half its width past the endpoints: a
  // 4-wide line from x 49 to 70 covers 47 to 72.
  void line(QPointF a, QPointF b, qreal w, const QColor& c) const {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(a, b);
  }
  void poly(const QPolygonF& pts, qreal w, const QColor& c) const {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(pts);
  }
  void outline(const QPainterPath& path, qreal w, const QColor& c) const {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  // Two arrows chasing each other round a circle: "back up / bring back".
  void cycle(qreal cx, qreal cy, qreal r, qreal w, const QColor& c) const {
    // Each half is a 130° arc starting at 20° or 200° (Qt angles, counter-clockwise from three
    // o'clock), which leaves a 50° gap for each arrowhead.
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    for (int half = 0; half < 2; ++half) {
      const qreal start = 20 + half * 180;
      const qreal span = 130;
      QPainterPath arc;
      arc.arcMoveTo(box, start);
      arc.arcTo(box, start, span);
      outline(arc, w, c);
      const qreal a = (start + span) * M_PI / 180.0;
      // The arcs end at 150° and 330°; Qt's y axis points down, hence the minus before sin.
      const QPointF tip(cx + r * std::cos(a), cy - r * std::sin(a));
      // Tangent direction of a counter-clockwise arc at angle a (screen y grows downwards).
      const QPointF dir(-std::sin(a), -std::cos(a));
      // nrm is perpendicular to dir; the head is a triangle whose point lies 1.2 × s ahead along
      // the arc and whose base reaches s to either side. With w = 3.4, s = 4.59.
      const QPointF nrm(std::cos(a), -std::sin(a));
      const qreal s = w * 1.35;
      QPainterPath head;
      head.moveTo(tip + dir * s * 1.2);
      head.lineTo(tip + nrm * s);
      head.lineTo(tip - nrm * s);
      head.closeSubpath();
      fill(head, c);
    }
  }
};

// Returns a copy with the new alpha and leaves the caller's colour untouched.
QColor withAlpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}

// A board with a clip, then a 4 × 4 grid under an 8-high header row. Each cell is cw = 38 / 4 =
// 9.5 wide and rh = (40 − 8) / 4 = 8 high; each planned entry is a {column, row} pair, inset by
// 1.5 on every side.
void drawCareplot(const Pen& g) {
  g.rect(24, 22, 52, 62, 7, g.ink);
  g.rect(37, 14, 26, 14, 5, g.ink);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(37, 14, 26, 14), 5, 5);
  // The clip is filled in ink, then outlined in accent so it stands apart from the board it
  // overlaps.
  g.outline(clip, 3, g.accent);
  g.rect(45, 17.5, 10, 4, 2, g.accent);
  // A small plan: a header row, the day columns and a few planned cells.
  const qreal x0 = 31, x1 = 69, y0 = 36, y1 = 76;
  g.rect(x0, y0, x1 - x0, 8, 2, g.accent);
  const qreal cw = (x1 - x0) / 4.0, rh = (y1 - y0 - 8) / 4.0;
  const int planned[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {1, 3}};
  for (const auto& c : planned)
    g.rect(x0 + c[0] * cw + 1.5, y0 + 8 + c[1] * rh + 1.5, cw - 3, rh - 3, 1.5, withAlpha(g.accent, 150));
  for (int i = 0; i <= 4; ++i) g.line({x0 + i * cw, y0 + 8}, {x0 + i * cw, y1}, 1.6, g.accent);
  for (int j = 0; j <= 4; ++j) g.line({x0, y0 + 8 + j * rh}, {x1, y0 + 8 + j * rh}, 1.6, g.accent);
}

// Two sheets, the back one in half-transparent ink, the front one with three text lines of which
// the last is shorter. In the lower right, an accent disc with an ink disc inside leaves a
// 3.5-wide ring around the cycle arrows.
void drawDocsWithCycle(const Pen& g) {
  g.rect(34, 14, 40, 50, 5, withAlpha(g.ink, 150));
  g.rect(22, 24, 40, 52, 5, g.ink);
  for (int i = 0; i < 3; ++i) g.line({29, 38.0 + i * 9}, {i == 2 ? 44.0 : 54.0, 38.0 + i * 9}, 3.4, g.accent);
  g.circle(66, 68, 19, g.accent);
  g.circle(66, 68, 15.5, g.ink);
  g.cycle(66, 68, 8.5, 3.4, g.accent);
}

// The cylinder is one path: down the left side, along the lower half-ellipse from 180° through
// 360°, up the right side, then back over the upper half-ellipse. The top rim is a full accent
// ellipse, and the bands at y 34 and 51 are accent strokes of lower half-ellipses.
void drawDatabaseWithCycle(const Pen& g) {
  const qreal x = 20, w = 46, top = 16, bottom = 70, eh = 14;
  QPainterPath body;
  body.moveTo(x, top + eh / 2);
  body.lineTo(x, bottom);
  body.arcTo(QRectF(x, bottom - eh / 2, w, eh), 180, 180);
  body.lineTo(x + w, top + eh / 2);
  body.arcTo(QRectF(x, top, w, eh), 0, 180);
  body.closeSubpath();
  g.fill(body, g.ink);
  QPainterPath rim;
  rim.addEllipse(QRectF(x + 1.5, top + 1.5, w - 3, eh - 3));
  g.outline(rim, 2.6, g.accent);
  for (qreal y : {34.0, 51.0}) {
    QPainterPath band;
    band.arcMoveTo(QRectF(x, y - eh / 2, w, eh), 180);
    band.arcTo(QRectF(x, y - eh / 2, w, eh), 180, 180);
    g.outline(band, 2.6, g.accent);
  }
  // The same badge as drawDocsWithCycle, shifted 2 units to the right.
  g.circle(68, 68, 19, g.accent);
  g.circle(68, 68, 15.5, g.ink);
  g.cycle(68, 68, 8.5, 3.4, g.accent);
}

void drawHospital(const Pen& g) {
  g.rect(35, 16, 30, 26, 4, g.ink);
  g.rect(18, 38, 64, 46, 4, g.ink);
  // A vertical bar and a horizontal bar in accent cross on the upper block.
  g.rect(46.5, 20, 7, 18, 1.5, g.accent);
  g.rect(41, 25.5, 18, 7, 1.5, g.accent);
  for (qreal y : {46.0, 58.0})
    for (qreal x : {25.0, 35.0, 58.0, 68.0}) g.rect(x, y, 7, 7, 1.5, g.accent);
  // A door, split down the middle by a thin ink line.
  g.rect(44, 64, 12, 20, 2, g.accent);
  g.line({50, 66}, {50, 84}, 1.5, g.ink);
}

void drawPatient(const Pen& g) {
  g.circle(50, 33, 15, g.ink);
  QPainterPath body;
  // The body is a rounded rect that reaches y 98; intersecting it with a 0-to-84 box cuts it flat
  // at the bottom.
  body.addRoundedRect(QRectF(20, 54, 60, 44), 26, 22);
  QPainterPath cut;
  cut.addRect(QRectF(0, 0, 100, 84));
  g.fill(body.intersected(cut), g.ink);
  // Name plate on the chest.
  g.rect(55, 64, 15, 9, 2, g.accent);
  g.line({58.5, 68.5}, {66.5, 68.5}, 1.8, g.ink);
}

void drawChecklist(const Pen& g) {
  g.rect(22, 14, 56, 72, 7, g.ink);
  for (int i = 0; i < 3; ++i) {
    const qreal y = 28 + i * 19;
    QPainterPath box;
    box.addRoundedRect(QRectF(30, y - 6, 12, 12), 2.5, 2.5);
    g.outline(box, 2.6, g.accent);
    // The tick runs (32.5, y) → (35.5, y + 3) → (41, y − 4) inside a 12 × 12 box; the third row's
    // text line is shorter.
    g.poly(QPolygonF{QPointF(32.5, y), QPointF(35.5, y + 3), QPointF(41, y - 4)}, 3, g.accent);
    g.line({49, y}, {i == 2 ? 62.0 : 70.0, y}, 4, g.accent);
  }
}

void drawCalendar(const Pen& g) {
  g.rect(18, 22, 64, 60, 7, g.ink);
  g.line({20, 38}, {80, 38}, 2.6, g.accent);
  // Two rings at x 34 and 66 rise above the body's top edge at y 22.
  for (qreal x : {34.0, 66.0}) {
    g.rect(x - 4, 14, 8, 16, 4, g.ink);
    QPainterPath ring;
    ring.addRoundedRect(QRectF(x - 4, 14, 8, 16), 4, 4);
    g.outline(ring, 2.2, g.accent);
  }
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 5; ++col) {
      const qreal x = 25 + col * 10.5, y = 44 + row * 10;
      // The middle cell of the second row is a disc instead of a square: the marked day.
      if (row == 1 && col == 2)
        g.circle(x + 3.5, y + 3.5, 5.2, g.accent);
      else
        g.rect(x, y, 7, 7, 1.5, withAlpha(g.accent, 170));
    }
  // The explanation of a day: two lines of text.
  g.line({26, 68}, {72, 68}, 3.2, g.accent);
  g.line({26, 75}, {56, 75}, 3.2, g.accent);
}

void drawPower(const Pen& g) {
  QPainterPath arc;
  const QRectF box(26, 28, 48, 48);
  // A 290° arc starting at 125° ends at 55°, leaving a 70° gap at the top, centred on 90°, where
  // the vertical stroke passes.
  arc.arcMoveTo(box, 125);
  arc.arcTo(box, 125, 290);
  g.outline(arc, 8, g.ink);
  g.line({50, 20}, {50, 50}, 8, g.ink);
}

// Four points joined by a line, each with a ring made of an ink disc and an accent disc 0.42 its
// radius; the last point is larger (9 against 7).
void drawMark(const Pen& g) {
  const QPolygonF path{QPointF(22, 72), QPointF(40, 50), QPointF(58, 60), QPointF(78, 28)};
  g.poly(path, 6, g.ink);
  for (int i = 0; i < path.size(); ++i) {
    const qreal r = i == path.size() - 1 ? 9 : 7;
    g.circle(path[i].x(), path[i].y(), r, g.ink);
    g.circle(path[i].x(), path[i].y(), r * 0.42, g.accent);
  }
}

void drawSetup(const Pen& g) {
  g.rect(20, 50, 60, 32, 5, g.ink);
  g.line({20, 60}, {80, 60}, 2.6, g.accent);
  g.line({50, 14}, {50, 46}, 8, g.ink);
  QPainterPath head;
  head.moveTo(36, 36);
  head.lineTo(64, 36);
  head.lineTo(50, 52);
  head.closeSubpath();
  g.fill(head, g.ink);
  g.line({50, 48}, {50, 50}, 1, g.ink);
}

void drawConsole(const Pen& g) {
  g.rect(16, 22, 68, 56, 7, g.ink);
  g.line({18, 33}, {82, 33}, 2.6, g.accent);
  g.poly(QPolygonF{QPointF(28, 44), QPointF(38, 53), QPointF(28, 62)}, 4.5, g.accent);
  g.line({44, 63}, {60, 63}, 4.5, g.accent);
}

// A tray open at the top, with an arrow. With into, the arrow points down into the tray (shaft
// from 14 to 48, tip at 60); otherwise it points up out of it (shaft from 64 to 32, tip at 20).
void drawTray(const Pen& g, bool into) {
  g.poly(QPolygonF{QPointF(18, 56), QPointF(18, 80), QPointF(82, 80), QPointF(82, 56)}, 8, g.ink);
  const qreal y0 = into ? 14 : 64, y1 = into ? 58 : 22;
  g.line({50, y0}, {50, into ? y1 - 10 : y1 + 10}, 8, g.ink);
  QPainterPath head;
  const qreal dir = into ? 1 : -1;
  head.moveTo(34, y1 - 16 * dir);
  head.lineTo(66, y1 - 16 * dir);
  head.lineTo(50, y1 + 2 * dir);
  head.closeSubpath();
  g.fill(head, g.ink);
}

void drawDoor(const Pen& g) {
  g.poly(QPolygonF{QPointF(50, 22), QPointF(24, 22), QPointF(24, 80), QPointF(50, 80)}, 7, g.ink);
  g.line({40, 51}, {74, 51}, 7, g.ink);
  QPainterPath head;
  head.moveTo(68, 38);
  head.lineTo(84, 51);
  head.lineTo(68, 64);
  head.closeSubpath();
  g.fill(head, g.ink);
}

// The switch has no default, so a value outside these cases draws nothing.
void drawGlyph(const Pen& g, Art a) {
  switch (a) {
    case Art::Careplot: drawCareplot(g); break;
    case Art::Plankeep: drawDocsWithCycle(g); break;
    case Art::MasterMenu: drawDatabaseWithCycle(g); break;
    case Art::Hospwell: drawHospital(g); break;
    case Art::Rosterly: drawPatient(g); break;
    case Art::Itemwell: drawChecklist(g); break;
    case Art::Daynotes: drawCalendar(g); break;
    case Art::End: drawPower(g); break;
    case Art::Launcher: drawMark(g); break;
    case Art::Setup: drawSetup(g); break;
    case Art::Console: drawConsole(g); break;
    case Art::Backup: drawTray(g, true); break;
    case Art::Restore: drawTray(g, false); break;
    case Art::Door: drawDoor(g); break;
  }
}

}  // namespace

// Backup and Restore reuse the colours of Plankeep and Itemwell, and Door uses End's grey; any
// other value falls through to gray after the switch.
QColor artColor(Art a) {
  switch (a) {
    case Art::Careplot: return QColor(0x0E, 0x8C, 0x8F);
    case Art::Plankeep: return QColor(0x3F, 0x5A, 0xB8);
    case Art::MasterMenu: return QColor(0x72, 0x4F, 0xA8);
    case Art::Hospwell: return QColor(0xD0, 0x45, 0x5A);
    case Art::Rosterly: return QColor(0xE5, 0x7C, 0x2C);
    case Art::Itemwell: return QColor(0x2E, 0x9A, 0x58);
    case Art::Daynotes: return QColor(0xD3, 0x93, 0x0C);
    case Art::End: return QColor(0x5F, 0x6B, 0x7A);
    case Art::Launcher: return QColor(0x12, 0x86, 0xA8);
    case Art::Setup: return QColor(0x25, 0x63, 0xC9);
    case Art::Console: return QColor(0x37, 0x41, 0x51);
    case Art::Backup: return QColor(0x3F, 0x5A, 0xB8);
    case Art::Restore: return QColor(0x2E, 0x9A, 0x58);
    case Art::Door: return QColor(0x5F, 0x6B, 0x7A);
  }
  return Qt::gray;
}

void paintTile(QPainter& p, const QRectF& r, Art a) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(r.topLeft());
  // The scaling maps the 100 × 100 design box onto r, so a 32-pixel tile scales by 0.32; a
  // non-square r stretches the art.
  p.scale(r.width() / 100.0, r.height() / 100.0);
  const QColor base = artColor(a);

  QPainterPath tile;
  // The tile is inset by 2 so its 1.2-wide outline is not cut off at r's edge.
  tile.addRoundedRect(QRectF(2, 2, 96, 96), 22, 22);
  QLinearGradient grad(0, 0, 0, 100);
  grad.setColorAt(0, base.lighter(128));
  grad.setColorAt(1, base.darker(108));
  p.setPen(Qt::NoPen);
  p.setBrush(grad);
  p.drawPath(tile);
  // A soft sheen over the upper half.
  QPainterPath sheen;
  sheen.addRoundedRect(QRectF(6, 5, 88, 44), 18, 18);
  QLinearGradient sheenGrad(0, 5, 0, 49);
  sheenGrad.setColorAt(0, QColor(255, 255, 255, 60));
  sheenGrad.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(sheenGrad);
  p.drawPath(sheen);
  p.setPen(QPen(base.darker(125), 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tile);

  // The pictogram, with a faint shadow, in the inner three quarters of the tile.
  p.translate(13, 13);
  p.scale(0.74, 0.74);
  p.save();
  // The shadow is the glyph in translucent black, shifted 2.2 units down and drawn first, so the
  // white glyph covers all of it but the lower edge.
  p.translate(0, 2.2);
  const QColor shadow(0, 0, 0, 45);
  drawGlyph(Pen{p, shadow, shadow}, a);
  p.restore();
  // On a tile the accent is the tile's base colour, so details cut into the white ink show in that
  // colour.
  drawGlyph(Pen{p, Qt::white, base}, a);
  p.restore();
}

QPixmap tilePixmap(Art a, int size, qreal dpr) {
  // The pixmap is size × dpr device pixels but is painted in size logical units: at dpr 2, a 32
  // tile is 64 × 64 pixels.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  // The pixmap is filled transparent first, because a new QPixmap's contents are undefined.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintTile(p, QRectF(0, 0, size, size), a);
  return pm;
}

void paintGlyph(QPainter& p, const QRectF& r, Art a, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(r.topLeft());
  p.scale(r.width() / 100.0, r.height() / 100.0);
  // In the flat form, the ink is the requested colour and the accent is white.
  drawGlyph(Pen{p, color, Qt::white}, a);
  p.restore();
}

QPixmap glyphPixmap(Art a, int size, const QColor& color, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintGlyph(p, QRectF(0, 0, size, size), a, color);
  return pm;
}

void paintBackdrop(QPainter& p, const QRectF& r) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // A diagonal gradient from the top-left corner to the bottom-right corner.
  QLinearGradient grad(r.topLeft(), r.bottomRight());
  grad.setColorAt(0, QColor(0xF7, 0xFB, 0xFD));
  grad.setColorAt(1, QColor(0xE3, 0xEE, 0xF4));
  p.fillRect(r, grad);

  auto glow = [&](QPointF c, qreal radius, QColor col) {
    QRadialGradient rg(c, radius);
    rg.setColorAt(0, col);
    col.setAlpha(0);
    rg.setColorAt(1, col);
    p.setPen(Qt::NoPen);
    p.setBrush(rg);
    p.drawEllipse(c, radius, radius);
  };
  // The clip keeps the glows, whose circles reach past r, inside it.
  p.setClipRect(r);
  // Each glow is a radial gradient that fades from its colour to full transparency at its radius;
  // radii are fractions of r's height, so for a 400-high backdrop the first glow's radius is 300
  // and the second's is 240.
  glow(QPointF(r.right() - r.width() * 0.12, r.bottom() - r.height() * 0.1), r.height() * 0.75,
       QColor(0x0E, 0x8C, 0x8F, 34));
  glow(QPointF(r.left() + r.width() * 0.08, r.top() + r.height() * 0.05), r.height() * 0.6,
       QColor(0x3F, 0x5A, 0xB8, 22));

  // A faint path across the backdrop, the suite's motif.
  QPainterPath wave;
  wave.moveTo(r.left(), r.bottom() - r.height() * 0.18);
  // The curve starts 18% of the height above the bottom-left corner and ends 35% of the way down
  // the right edge; its second control point lies below r.
  wave.cubicTo(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.45,
               r.left() + r.width() * 0.6, r.bottom() + r.height() * 0.05, r.right(),
               r.top() + r.height() * 0.35);
  QPen pen(QColor(0x0E, 0x8C, 0x8F, 40), 2.0, Qt::DashLine, Qt::RoundCap);
  // The dash pattern is in units of the pen width: 2 on and 6 off means 4 and 12 pixels at width
  // 2, and round caps lengthen each dash.
  pen.setDashPattern({2, 6});
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
  p.restore();
}

}  // namespace lumera::launcher
