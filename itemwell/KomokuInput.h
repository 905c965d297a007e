#pragma once
// The input of a care item's name: new, copy, rename or delete.
#include <QString>

#include "common/MasterWindow.h"

class QLabel;
class QLineEdit;

namespace lumera {

class TFormKomokuInput : public TMasterInput {
  Q_OBJECT
 public:
  explicit TFormKomokuInput(QWidget* parent = nullptr);

  QLabel* LabelHeading = nullptr;
  QLineEdit* EditKomoku = nullptr;

  // The name as entered, surrounding blanks included.
  QString Name() const;

 protected:
  bool CheckInput() override;
  QString DeleteQuestion() const override;
  void showEvent(QShowEvent* e) override;
};

}  // namespace lumera
