#pragma once
// The admission / update dialog of the plan editor: admission, planned discharge and discharge
// dates, the creator and, for a plan that exists already, the updater with today's date.
#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumera {

namespace ui {
class CheckDatePicker;
}

// What the editor hands the dialog: the plan mode and the header's values. Dates not set are
// invalid (or on or before the zero date).
struct TUpdateInfo {
  QString PlanMode;
  QString KoshinSha;
  QDate KoshinBi;
  QString SakuseiSha;
  QDate SakuseiBi;
  QDate NyuinBi;
  QDate TaiinYoteiBi;
  QDate TaiinBi;
};

class TFormUpdateInfoInput : public QDialog {
  Q_OBJECT
 public:
  explicit TFormUpdateInfoInput(QWidget* parent = nullptr);

  // The inputs; the controls take them when the dialog is shown.
  void SetInfo(const TUpdateInfo& Info);
  // After OK: the header fields and the values to store in them. The updater and the update date
  // only for an existing plan; dates not set as the zero date.
  QVariantMap HeaderValues() const;

  ui::CheckDatePicker* DTPNyuinBI = nullptr;
  ui::CheckDatePicker* DTPTaiinYoteiBi = nullptr;
  ui::CheckDatePicker* DTPTaiinBi = nullptr;
  QLineEdit* EditSakuseiSha = nullptr;
  QLineEdit* EditSakuseiBi = nullptr;
  QLineEdit* EditKoshinSha = nullptr;
  QLineEdit* EditKoshinBi = nullptr;
  QLabel* LabelKoshinSha = nullptr;
  QLabel* LabelKoshinBi = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

  void FormShow();
  void BitBtnOKClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TUpdateInfo info_;
};

}  // namespace lumera
