#pragma once
// The input of a date explanation's text: new, rename or delete.
#include <QString>

#include "common/MasterWindow.h"

class QLabel;
class QLineEdit;

namespace lumera {

class TFormHizukeSInput : public TMasterInput {
  Q_OBJECT
 public:
  // The field holds this many bytes (Shift-JIS): 8 full-width characters.
  static constexpr int kMaxBytes = 16;

  explicit TFormHizukeSInput(QWidget* parent = nullptr);

  QLabel* LabelHeading = nullptr;
  QLineEdit* EditKomoku = nullptr;

  // The text as entered, surrounding blanks included.
  QString Text() const;

 protected:
  bool CheckInput() override;
  QString DeleteQuestion() const override;
  void showEvent(QShowEvent* e) override;
};

}  // namespace lumera
