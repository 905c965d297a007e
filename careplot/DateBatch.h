#pragma once
// The plan editor's "日付一括設定": all 28 dates of the plan from one base date (the admission or
// the operation day), and optionally the date explanations counted from it. When the operation
// moves, the nurse runs it once more with the new date.
#include <QDialog>
#include <QStringList>
#include <QVariantMap>

#include "common/PlanDates.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumera {

namespace ui {
class CheckDatePicker;
}

class TFormDateBatch : public QDialog {
  Q_OBJECT
 public:
  explicit TFormDateBatch(QWidget* parent = nullptr);

  // The plan's header values (for the defaults and the days already set) and the date
  // explanation master's texts in display order (for the base day's label). The controls take
  // the defaults at once.
  void SetPlan(const QVariantMap& Header, const QStringList& Explanations);
  // What the controls say; the day is 0 when its text is no whole number.
  PlanDateSetting Setting() const;

  ui::CheckDatePicker* DTPKijunBi = nullptr;
  QLineEdit* EditKijunDay = nullptr;
  QRadioButton* RadioButtonOverwrite = nullptr;
  QRadioButton* RadioButtonOnlyEmpty = nullptr;
  QRadioButton* RadioButtonLabelNone = nullptr;
  QRadioButton* RadioButtonLabelSurgery = nullptr;
  QRadioButton* RadioButtonLabelAdmission = nullptr;
  QComboBox* ComboKijunLabel = nullptr;
  QLabel* LabelPreview = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

  // "設定": a setting that cannot be applied is refused with its message and the dialog stays.
  void BitBtnOKClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void updatePreview();
  QVariantMap header_;
};

}  // namespace lumera
