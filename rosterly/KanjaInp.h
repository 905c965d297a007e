#pragma once
// The input window of one patient: a new patient, or an existing one to modify or delete.
#include <QDialog>
#include <QString>

#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumera {

class TDBKanaedit;
class TLMCKanja;

class TTitleBand;

class TFormKanjaInput : public QDialog {
  Q_OBJECT
 public:
  // KanjaCD: the patient to modify, or "" for a new patient.
  explicit TFormKanjaInput(QWidget* parent, const QString& KanjaCD = QString());
  ~TFormKanjaInput() override;

  // After the window has closed: the number of the saved patient ("" when a new patient was not
  // saved; the number handed in when an existing one was modified, deleted or left alone).
  QString KanjaCD() const { return kanjaCD_; }
  // The text of the last failure while showing ("" when all went well).
  QString ErrorText() const { return errText_; }

  QLabel* LabelTitle = nullptr;
  QLineEdit* DBEditKanjaCD = nullptr;
  TDBKanaedit* DBEditKana = nullptr;
  QLineEdit* DBEditShimei = nullptr;
  // 性別: "未設定", "男", "女" (and a value of another form that the row already held).
  QComboBox* DBComboSeibetsu = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QLineEdit* nen = nullptr;
  QLineEdit* tuki = nullptr;
  QLineEdit* hi = nullptr;
  QLineEdit* DBEditBirthDay = nullptr;
  QLineEdit* DBEditDoctor = nullptr;
  QLineEdit* DBEditNurse = nullptr;
  QPushButton* BitBtnUpdate = nullptr;
  QPushButton* BitBtnDel = nullptr;
  QPushButton* BitBtn3 = nullptr;

  // The era buttons in order (明治, 大正, 昭和, 平成, 令和); -1 when none is chosen.
  int EraIndex() const;
  void SetEraIndex(int index);
  QRadioButton* EraButton(int index) const;

  void FormShow();
  void nenExit();
  void tukiExit();
  void hiExit();
  // Checks the fields in order; the first failure is shown and gets the focus. On success the
  // hidden birthday field holds the date as "yyyy/mm/dd".
  bool Validate();
  void BitBtnUpdateClick();
  void BitBtnDelClick();
  void BitBtn3Click();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void buildWindow();
  void fillBirthDay(const QString& text);
  void fillSeibetsu(const QString& value);
  bool fail(const QString& message, QWidget* focus, bool birthday);

  std::unique_ptr<TLMCKanja> kanja_;
  QString createError_;
  QString kanjaCD_;
  QString errText_;
  QButtonGroup* eras_ = nullptr;
  TTitleBand* band_ = nullptr;
  bool shown_ = false;
};

}  // namespace lumera
