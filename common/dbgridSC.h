#pragma once
// Record grid whose mouse wheel steps through records instead of scrolling pixels.
#include <QTableView>

namespace lumera {

// A table view over any item model where a row is a record and the current row is the current
// record. One wheel notch moves the current record by one, exactly like the Up or Down arrow
// key, so whatever listens to current-record changes sees the same sequence as with the
// keyboard.
class TDBGridSC : public QTableView {
  Q_OBJECT
 public:
  explicit TDBGridSC(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* e) override;
};

// The direction rule shared by both record grids: a positive delta (wheel turned away from the
// user) steps up, zero or negative steps down. Returns -1 for up, +1 for down.
int wheelStep(const QWheelEvent* e);

// True for the begin/end markers some platforms send around a touchpad gesture: they carry no
// movement and must not step a record.
bool isWheelPhaseMarker(const QWheelEvent* e);

}  // namespace lumera
