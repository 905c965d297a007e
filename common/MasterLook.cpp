/*
 * Builds the shared widgets of the master windows by setting fonts and palettes directly on new
 * labels and frames. Each function creates its widget under Parent and returns it for the caller
 * to place in a layout.
 */
#include "common/MasterLook.h"

#include <QFrame>
#include <QLabel>

namespace lumera::look {

namespace {
// palette() returns a copy, so the changed copy must be set back.
void textColor(QWidget* w, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, c);
  w->setPalette(pal);
}
}  // namespace

QLabel* Heading(const QString& Text, QWidget* Parent) {
  auto* l = new QLabel(Text, Parent);
  l->setObjectName(QStringLiteral("LabelHeading"));
  QFont f = l->font();
  f.setBold(true);
  // The size is relative to the inherited font: 10 pt becomes 11.5 pt.
  f.setPointSizeF(f.pointSizeF() * 1.15);
  l->setFont(f);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumHeight(34);
  // A QLabel paints its Window colour only when it fills its own background.
  l->setAutoFillBackground(true);
  QPalette pal = l->palette();
  pal.setColor(QPalette::Window, kNavy);
  pal.setColor(QPalette::WindowText, Qt::white);
  l->setPalette(pal);
  return l;
}

QLabel* Note(const QString& Text, QWidget* Parent) {
  auto* l = new QLabel(Text, Parent);
  QFont f = l->font();
  // Example: 10 pt becomes 9 pt.
  f.setPointSizeF(f.pointSizeF() * 0.9);
  l->setFont(f);
  textColor(l, QColor(0x55, 0x60, 0x6E));
  return l;
}

QLabel* ColumnHeading(const QString& Name, const QString& Text, QWidget* Parent) {
  auto* l = new QLabel(Text, Parent);
  l->setObjectName(Name);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  textColor(l, QColor(0x33, 0x3D, 0x4A));
  return l;
}

QFrame* Card(const QString& Name, QWidget* Parent) {
  auto* card = new QFrame(Parent);
  card->setObjectName(Name);
  card->setFrameShape(QFrame::StyledPanel);
  card->setAutoFillBackground(true);
  QPalette pal = card->palette();
  pal.setColor(QPalette::Window, Qt::white);
  card->setPalette(pal);
  return card;
}

void PaintWindow(QWidget* Window) {
  QPalette pal = Window->palette();
  pal.setColor(QPalette::Window, kWindowColor);
  Window->setPalette(pal);
  Window->setAutoFillBackground(true);
}

}  // namespace lumera::look
