/*
 * Implements the launcher's shared font and text-colour helpers and three self-painted widgets.
 * TPictureButton draws its whole card in paintEvent from its art, caption and note, using artColor
 * and paintTile from MenuArt, and changes its look with the press, hover and focus state that
 * QAbstractButton tracks. TRoundPanel paints a bordered rounded rectangle from three fixed values.
 * TClickableImage records a left press in pressed_ and emits clicked only when the matching
 * release lands inside it.
 */
#include "lumera/MenuWidgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumera::launcher {

// The family is asked for by name, so where it is missing Qt's font matching picks a substitute;
// the size is always 10 points.
QFont launcherFont() {
  QFont f(QStringLiteral("Noto Sans CJK JP"));
  f.setPointSizeF(10);
  return f;
}

// Both roles are set: labels paint with WindowText, while editable and item text uses Text.
void setTextColor(QWidget* w, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, c);
  pal.setColor(QPalette::Text, c);
  w->setPalette(pal);
}

// WA_Hover makes Qt repaint on mouse enter and leave, so the underMouse() tint in paintEvent
// follows the pointer. StrongFocus lets Tab and clicks focus the card, and Expanding lets a grid
// stretch it.
TPictureButton::TPictureButton(Art art, const QString& caption, const QString& note, Size size, QWidget* parent)
    : QAbstractButton(parent), art_(art), caption_(caption), note_(note), size_(size) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setToolTip(caption);
  setAccessibleName(caption);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize TPictureButton::sizeHint() const {
  // 412 = 2 × 198 + 16: two Normal cards plus the 16-pixel grid gap, so a Large card spanning two
  // columns lines up with the row below.
  return size_ == Size::Large ? QSize(412, 184) : QSize(198, 184);
}
QSize TPictureButton::minimumSizeHint() const {
  return size_ == Size::Large ? QSize(380, 176) : QSize(182, 176);
}

void TPictureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = artColor(art_);
  const bool down = isDown();
  // The 6-pixel bottom inset leaves room for the shadow. A pressed card moves 2 pixels down, which
  // reads as being pushed in.
  QRectF card = QRectF(rect()).adjusted(4, 3, -4, -6);
  if (down) card.translate(0, 2);

  // Shadow, then the card.
  for (int i = 3; i >= 1; --i) {
    QPainterPath sh;
    sh.addRoundedRect(card.translated(0, down ? 1 : i * 1.2).adjusted(-i * 0.6, 0, i * 0.6, i * 0.4), 14, 14);
    p.fillPath(sh, QColor(20, 40, 60, down ? 10 : 14));
  }
  QPainterPath face;
  face.addRoundedRect(card, 14, 14);
  QColor top = Qt::white, bottom = QColor(0xF6, 0xF8, 0xFA);
  // Hover or focus tints the gradient's lower colour with the program's hue. Pressing flattens the
  // gradient to one slightly deeper tint.
  if (underMouse() || hasFocus()) bottom = QColor::fromHsl(accent.hslHue(), 60, 246);
  if (down) top = bottom = QColor::fromHsl(accent.hslHue(), 70, 236);
  QLinearGradient grad(card.topLeft(), card.bottomLeft());
  grad.setColorAt(0, top);
  grad.setColorAt(1, bottom);
  p.fillPath(face, grad);
  p.setPen(QPen(underMouse() || hasFocus() ? accent : QColor(0xD5, 0xDE, 0xE6), hasFocus() ? 2.2 : 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(face);
  // The program's colour as a band along the left edge.
  QPainterPath band;
  // The 14-wide rounded rectangle intersected with a 6-wide strip keeps the rounded left corners
  // but gives the band a straight right edge. Clipping to the face keeps it inside the outline.
  band.addRoundedRect(QRectF(card.left(), card.top(), 14, card.height()), 14, 14);
  QPainterPath keep;
  keep.addRect(QRectF(card.left(), card.top(), 6, card.height()));
  p.save();
  p.setClipPath(face);
  p.fillPath(band.intersected(keep), accent);
  p.restore();

  QFont capFont = font();
  QFont noteFont = font();
  // A caption too long for its card is set a little smaller rather than cut.
  auto fitted = [](QFont f, const QString& text, qreal width) {
    // The size drops in 0.25-point steps but never below 80% of the start: from 20 pt the floor is
    // 16 pt, at most 16 steps. At the floor the loop stops even if the text is still too wide.
    const qreal floor = f.pointSizeF() * 0.8;
    while (QFontMetricsF(f).horizontalAdvance(text) > width && f.pointSizeF() > floor)
      f.setPointSizeF(f.pointSizeF() - 0.25);
    return f;
  };
  if (size_ == Size::Large) {
    const qreal tile = 100;
    const QRectF tileRect(card.left() + 30, card.center().y() - tile / 2, tile, tile);
    paintTile(p, tileRect, art_);
    capFont.setPointSizeF(font().pointSizeF() * 2.0);
    capFont.setBold(true);
    noteFont.setPointSizeF(font().pointSizeF() * 1.05);
    // The text area runs from 24 px right of the tile to 12 px inside the card's right edge, inset
    // 20 px top and bottom.
    const QRectF text(tileRect.right() + 24, card.top() + 20, card.right() - tileRect.right() - 36, card.height() - 40);
    capFont = fitted(capFont, caption_, text.width());
    p.setFont(capFont);
    p.setPen(QColor(0x1F, 0x2A, 0x37));
    const QFontMetricsF capM(capFont);
    const QFontMetricsF noteM(noteFont);
    // The caption, a 10-px gap holding the 3-px accent rule, and two note lines form one block
    // that is centred vertically in the text area.
    const qreal blockH = capM.height() + 10 + noteM.height() * 2;
    const qreal y = text.center().y() - blockH / 2;
    p.drawText(QRectF(text.left(), y, text.width(), capM.height()), Qt::AlignLeft | Qt::AlignVCenter, caption_);
    p.fillRect(QRectF(text.left(), y + capM.height() + 3, 36, 3), accent);
    p.setFont(noteFont);
    p.setPen(QColor(0x5B, 0x67, 0x75));
    p.drawText(QRectF(text.left(), y + capM.height() + 10, text.width(), noteM.height() * 2),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, note_);
  } else {
    const qreal tile = 72;
    // With the default 184-px height the card is 175 px tall, so the tile top sits (175 − 130) / 2
    // = 22.5 px below the card top. The caption and note follow below the tile.
    const QRectF tileRect(card.center().x() - tile / 2 + 3, card.top() + (card.height() - 130) / 2, tile, tile);
    paintTile(p, tileRect, art_);
    capFont.setPointSizeF(font().pointSizeF() * 1.25);
    capFont.setBold(true);
    capFont = fitted(capFont, caption_, card.width() - 22);
    noteFont.setPointSizeF(font().pointSizeF() * 0.9);
    const QFontMetricsF capM(capFont);
    const QFontMetricsF noteM(noteFont);
    const qreal y = tileRect.bottom() + 10;
    p.setFont(capFont);
    p.setPen(QColor(0x1F, 0x2A, 0x37));
    p.drawText(QRectF(card.left() + 10, y, card.width() - 14, capM.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               caption_);
    p.setFont(noteFont);
    p.setPen(QColor(0x5B, 0x67, 0x75));
    p.drawText(QRectF(card.left() + 10, y + capM.height() + 2, card.width() - 14, noteM.height() * 2),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, note_);
  }
}

TRoundPanel::TRoundPanel(const QColor& fill, const QColor& border, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

void TRoundPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border_, 1));
  p.setBrush(fill_);
  // The half-pixel inset puts the 1-px pen fully inside the widget, so the border is not cut at
  // the edges.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

TClickableImage::TClickableImage(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  // The picture is reached by mouse only; Tab skips it.
  setFocusPolicy(Qt::NoFocus);
}

void TClickableImage::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pressed_ = true;
  QLabel::mousePressEvent(e);
}

void TClickableImage::mouseReleaseEvent(QMouseEvent* e) {
  // As on a push button, a click needs both press and release with the left button, and the
  // release must land inside the picture. Releasing elsewhere cancels it. pressed_ is cleared
  // either way, so a stray release cannot fire later.
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(e);
  if (click) Q_EMIT clicked();
}

}  // namespace lumera::launcher
