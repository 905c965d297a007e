#pragma once
// The small "please wait" window shown while the launcher does its housekeeping.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace lumera {

class TFStay : public QWidget {
  Q_OBJECT
 public:
  explicit TFStay(QWidget* parent = nullptr);

  QLabel* L_msg = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

 protected:
  bool event(QEvent* e) override;
};

}  // namespace lumera
