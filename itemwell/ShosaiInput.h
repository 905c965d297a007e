#pragma once
// The input of a detail of a care item: its name, the texts for the patient and for the staff,
// and a picture chosen from the image folder.
#include <QString>
#include <QStringList>

#include "common/MasterWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace lumera {

class TLimitedMemo;

class TFormShosaiInput : public TMasterInput {
  Q_OBJECT
 public:
  explicit TFormShosaiInput(QWidget* parent = nullptr);

  QLabel* LabelHeading = nullptr;
  QLineEdit* EditShosai = nullptr;
  TLimitedMemo* MemoKanja = nullptr;
  TLimitedMemo* MemoShokuin = nullptr;
  QRadioButton* RadioButtonNashi = nullptr;
  QRadioButton* RadioButtonAri = nullptr;
  // The chosen picture's file name, set by the caller before showing; "" for none.
  QLineEdit* EditGazo = nullptr;
  QComboBox* ComboBoxExGazo = nullptr;
  QLabel* LabelGazoError = nullptr;
  QPlainTextEdit* MemoGazoPath = nullptr;

  // Fills the fields (a new detail: all empty).
  void SetDetail(const QString& Name, const QString& Kanja, const QString& Shokuin, const QString& Gazo);
  QString Name() const;
  QString Kanja() const;
  QString Shokuin() const;
  QString Gazo() const;

  void RadioButtonNashiClick();
  void RadioButtonAriClick();
  // The user chose entry Index of the picture list.
  void ComboBoxExGazoChange(int Index);

 protected:
  bool CheckInput() override;
  QString DeleteQuestion() const override;
  void showEvent(QShowEvent* e) override;

 private:
  // The image folder and its pictures, read at the first showing.
  void loadPictures();
  void showPicture();

  bool loaded_ = false;
  QStringList names_;
};

}  // namespace lumera
