#include "common/dbgridSC.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace lumera {

int wheelStep(const QWheelEvent* e) { return e->angleDelta().y() > 0 ? -1 : 1; }

bool isWheelPhaseMarker(const QWheelEvent* e) {
  return (e->phase() == Qt::ScrollBegin || e->phase() == Qt::ScrollEnd) &&
         e->angleDelta().isNull() && e->pixelDelta().isNull();
}

TDBGridSC::TDBGridSC(QWidget* parent) : QTableView(parent) {}

void TDBGridSC::wheelEvent(QWheelEvent* e) {
  e->accept();
  if (isWheelPhaseMarker(e)) return;
  // Going through the key handler keeps the selection behaviour and the current-change
  // notifications identical to a real arrow key press.
  const int key = wheelStep(e) < 0 ? Qt::Key_Up : Qt::Key_Down;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  keyPressEvent(&press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  keyReleaseEvent(&release);
}

}  // namespace lumera
