/*
 * Draws the plan list window's button pictures and supplies the shared fonts, palettes and list
 * spacing of the plan windows. PlanButtonPixmap paints a new card on each call: a gradient rounded
 * rectangle, a picture made from the sheet, plus-badge and pencil painters chosen by PlanArt, and
 * a caption. TPictureButton calls it on every repaint and draws a hover or focus outline over it.
 * The other free functions only set a widget's font, palette or delegate and keep no state between
 * calls.
 */
#include "careplot/CareplotWidgets.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextCursor>

#include <algorithm>

#include "common/CommonFuncWrap.h"
#include "platform/text/sjis.h"
#include "platform/ui/fonts.h"

namespace lumera::careplot {

// ---- pictures ---------------------------------------------------------------------------------

namespace {

// Each enumerator has its own accent; the gray after the switch is reached only by a PlanArt value
// outside the three named ones.
QColor artColor(PlanArt a) {
  switch (a) {
    case PlanArt::NewPlan: return QColor(0x2E, 0x9E, 0x5B);
    case PlanArt::CopyPlan: return QColor(0x2F, 0x7F, 0xD1);
    case PlanArt::OpenPlan: return QColor(0xD1, 0x79, 0x2F);
  }
  return Qt::gray;
}

// A sheet of a plan: a page with a folded corner and a few lines of a table.
void paintSheet(QPainter& p, const QRectF& r, const QColor& accent) {
  // The fold is 28% of the width, so a 30-wide sheet loses an 8.4-pixel diagonal corner from
  // (right − fold, top) to (right, top + fold).
  const qreal fold = r.width() * 0.28;
  QPainterPath page;
  page.moveTo(r.topLeft());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.bottomRight());
  page.lineTo(r.bottomLeft());
  page.closeSubpath();
  p.setPen(QPen(accent.darker(130), 1.4));
  p.setBrush(Qt::white);
  p.drawPath(page);
  // The corner triangle is drawn after the page, so its lighter fill sits on top of the page
  // outline.
  QPainterPath corner;
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  corner.closeSubpath();
  p.setBrush(accent.lighter(170));
  p.drawPath(corner);
  // Grid lines of the plan table.
  p.setPen(QPen(accent.lighter(120), 1.2));
  // Rules are inset 16% on each side and fall at 38, 53, 68 and 83% of the height; the divider at
  // a third of the width runs from the first rule to the last.
  const qreal left = r.left() + r.width() * 0.16, right = r.right() - r.width() * 0.16;
  for (int i = 0; i < 4; ++i) {
    const qreal y = r.top() + r.height() * (0.38 + 0.15 * i);
    p.drawLine(QPointF(left, y), QPointF(right, y));
  }
  p.drawLine(QPointF(left + (right - left) * 0.33, r.top() + r.height() * 0.38),
             QPointF(left + (right - left) * 0.33, r.top() + r.height() * 0.83));
}

// The stroke is 0.36 of the radius and each arm reaches half the radius from the centre: radius 10
// gives a 3.6-pixel stroke from c − 5 to c + 5.
void paintBadgePlus(QPainter& p, const QPointF& c, qreal radius, const QColor& color) {
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(color);
  p.drawEllipse(c, radius, radius);
  p.setPen(QPen(Qt::white, radius * 0.36, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(c.x() - radius * 0.5, c.y()), QPointF(c.x() + radius * 0.5, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - radius * 0.5), QPointF(c.x(), c.y() + radius * 0.5));
}

// Drawn in a local frame with the tip at the origin and rotated −45°; save and restore keep that
// transform and the pens from reaching later drawing. Length 30 gives w = 7.2, a point 7.92 long
// and a body 22.08 long.
void paintPencil(QPainter& p, const QPointF& tip, qreal length, const QColor& color) {
  p.save();
  p.translate(tip);
  p.rotate(-45);
  const qreal w = length * 0.24;
  QPainterPath body;
  body.addRoundedRect(QRectF(w * 1.1, -w / 2, length - w * 1.1, w), 2, 2);
  p.setPen(QPen(color.darker(150), 1.2));
  p.setBrush(color);
  p.drawPath(body);
  QPainterPath point;
  point.moveTo(0, 0);
  point.lineTo(w * 1.1, -w / 2);
  point.lineTo(w * 1.1, w / 2);
  point.closeSubpath();
  p.setBrush(QColor(0xF3, 0xD9, 0xA4));
  p.drawPath(point);
  p.setBrush(QColor(0x44, 0x44, 0x44));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(w * 0.18, 0), w * 0.16, w * 0.16);
  p.restore();
}

}  // namespace

// The pixmap holds size × Dpr physical pixels and carries the ratio, so drawing stays in 82-pixel
// logical coordinates; at Dpr 2 it is 164 × 164. The transparent fill lets the background show
// outside the rounded corners.
QPixmap PlanButtonPixmap(PlanArt Art, const QString& Caption, qreal Dpr) {
  const QSize size(82, 82);
  QPixmap pm(size * Dpr);
  pm.setDevicePixelRatio(Dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor accent = artColor(Art);

  // The card.
  const QRectF card(1.5, 1.5, 79, 79);
  QLinearGradient g(card.topLeft(), card.bottomLeft());
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, accent.lighter(185));
  p.setPen(QPen(accent.lighter(130), 1.2));
  p.setBrush(g);
  p.drawRoundedRect(card, 9, 9);

  // Pictures stay above y = 55, where the caption band starts. For CopyPlan the lighter sheet is
  // drawn first, so the second sheet overlaps it.
  switch (Art) {
    case PlanArt::NewPlan:
      paintSheet(p, QRectF(23, 9, 30, 38), accent);
      paintBadgePlus(p, QPointF(53, 41), 10, accent);
      break;
    case PlanArt::CopyPlan:
      paintSheet(p, QRectF(18, 8, 27, 34), accent.lighter(125));
      paintSheet(p, QRectF(32, 15, 28, 35), accent);
      break;
    case PlanArt::OpenPlan:
      paintSheet(p, QRectF(20, 9, 30, 38), accent);
      paintPencil(p, QPointF(40, 44), 30, accent);
      break;
  }

  // A pixel size, not a point size, keeps the caption fitted to the 22-pixel band whatever the
  // screen's DPI.
  QFont f(QStringLiteral("IPAPGothic"));
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(accent.darker(150));
  p.drawText(QRectF(0, 55, 82, 22), Qt::AlignHCenter | Qt::AlignVCenter, Caption);
  return pm;
}

// The fixed size equals sizeHint and the pixmap, so the picture fills the button exactly.
TPictureButton::TPictureButton(PlanArt Art, const QString& Caption, QWidget* parent)
    : QAbstractButton(parent), art_(Art) {
  setText(Caption);
  setCursor(Qt::PointingHandCursor);
  // Repainted as the mouse enters and leaves, for the highlight.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(82, 82);
  setToolTip(Caption);
}

// The pixmap is rebuilt on each paint at the widget's current device pixel ratio, so it stays
// sharp after moving to a screen with another scale.
void TPictureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPixmap pm = PlanButtonPixmap(art_, text(), devicePixelRatioF());
  // Pressed, the picture sinks by a pixel.
  const QPoint at = isDown() ? QPoint(1, 1) : QPoint(0, 0);
  p.drawPixmap(at, pm);
  // Focus draws a stronger outline (alpha 200) than hover alone (120); the outline moves with the
  // picture when it is pressed.
  if (underMouse() || hasFocus()) {
    QColor c = artColor(art_);
    c.setAlpha(hasFocus() ? 200 : 120);
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 1.5, 79, 79).translated(at), 9, 9);
  }
}

// ---- fonts and colours ------------------------------------------------------------------------

QFont ProportionalFont() {
  // Both font helpers run the shared substitution setup before building their font, so neither
  // depends on the other being called first.
  ui::InstallFontSubstitutions();
  QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
  f.setPointSize(9);
  return f;
}

QFont FixedFont() {
  ui::InstallFontSubstitutions();
  QFont f(QStringLiteral("ＭＳ ゴシック"));
  f.setPointSize(9);
  return f;
}

namespace {
// Keeps any taller row the style asks for and otherwise adds 10 pixels to the font height; a
// 15-pixel font gives 25-pixel rows.
class TRoomyRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(std::max(s.height(), option.fontMetrics.height() + 10));
    return s;
  }
};
}  // namespace

// The delegate is parented to the box, so it is deleted along with the box.
void RoomyListRows(QComboBox* Box) { Box->setItemDelegate(new TRoomyRowDelegate(Box)); }

QLabel* TitleBanner(const QString& Text, QWidget* parent) {
  // The substitution is registered process-wide before the font is built, so the banner's family
  // falls back to the substitute where it is missing.
  QFont::insertSubstitution(QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"), QStringLiteral("Noto Sans CJK JP"));
  auto* banner = new QLabel(Text, parent);
  banner->setObjectName(QStringLiteral("LabelTitle"));
  banner->setAlignment(Qt::AlignCenter);
  QFont bf(QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"));
  bf.setPointSize(16);
  bf.setBold(true);
  banner->setFont(bf);
  // Without auto-fill the label would not paint its palette's Window colour, and the navy would
  // not show.
  banner->setAutoFillBackground(true);
  QPalette bp = banner->palette();
  bp.setColor(QPalette::Window, QColor(0, 0, 128));
  bp.setColor(QPalette::WindowText, Qt::white);
  banner->setPalette(bp);
  return banner;
}

// The returned title is parented to the dialog but placed in no layout; the caller has to add it,
// as TFormDateBatch does.
QLabel* SmallDialogLook(QWidget* Dialog, const QString& Title) {
  Dialog->setWindowTitle(QStringLiteral("Lumera ") + Title);
  Dialog->setFont(ProportionalFont());
  QPalette pal = Dialog->palette();
  pal.setColor(QPalette::Window, QColor(0xF3, 0xF8, 0xFC));
  Dialog->setPalette(pal);
  Dialog->setAutoFillBackground(true);

  auto* title = new QLabel(Title, Dialog);
  title->setObjectName(QStringLiteral("LabelTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setMinimumHeight(34);
  // The title's font comes from the dialog's font, so the dialog's font has to be set before the
  // title is created.
  QFont tf = title->font();
  tf.setBold(true);
  tf.setPointSize(11);
  title->setFont(tf);
  title->setAutoFillBackground(true);
  QPalette tp = title->palette();
  tp.setColor(QPalette::Window, QColor(0x1F, 0x3A, 0x68));
  tp.setColor(QPalette::WindowText, Qt::white);
  title->setPalette(tp);
  return title;
}

// Setting both ButtonText and WindowText lets one call colour either a button's caption or a
// label's text.
void SetCaptionColor(QWidget* w, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::ButtonText, c);
  pal.setColor(QPalette::WindowText, c);
  w->setPalette(pal);
}

}  // namespace lumera::careplot
