#pragma once
// The detail input window: the current plan row for the shown week at a larger size.
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumera {

class TPlanRowsModel;

namespace careplot {
class TDBMemo;
}

// The picture list of one column: a drop-down of the image folder's pictures whose open list
// can be wider than the control (the file names do not fit a day column).
class TComboBoxExGazo : public QComboBox {
  Q_OBJECT
 public:
  explicit TComboBoxExGazo(QWidget* parent = nullptr);
  // Width of the open list; the control's own width when 0.
  void setDroppedWidth(int w) { droppedWidth_ = w; }
  int droppedWidth() const { return droppedWidth_; }
  void showPopup() override;
  void hidePopup() override;

 Q_SIGNALS:
  void droppedDown();
  void closedUp();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int droppedWidth_ = 0;
};

class TFormInputShosai : public QDialog {
  Q_OBJECT
 public:
  // Rows: the editor's row model; Row: the record to edit. Every change is stored at once into
  // that record (the editor counts the stores).
  TFormInputShosai(TPlanRowsModel* Rows, int Row, QWidget* parent = nullptr);
  ~TFormInputShosai() override;

  // Binds the seven columns to the days of week w. 0, or -1 after an error box.
  int SetWeek(int w);

  int Week() const { return week_; }
  // The image folder, with a trailing "/"; empty when it could not be found.
  QString ImageDir() const { return imageDir_; }
  // Width of a closed picture list, taken when the window is shown.
  int NormalGazoWidth() const { return normalGazoWidth_; }

  // Controls, named as the window names them; index n − 1 is visible column n.
  QLineEdit* DBEditKomoku = nullptr;
  std::array<QLabel*, 7> LabelDay{};
  std::array<QLineEdit*, 7> DBEdit{};
  std::array<careplot::TDBMemo*, 7> DBMemoK{};
  std::array<careplot::TDBMemo*, 7> DBMemoS{};
  std::array<QRadioButton*, 7> RadioButtonNashi{};
  std::array<QRadioButton*, 7> RadioButtonAri{};
  std::array<TComboBoxExGazo*, 7> ComboBoxExGazo{};
  std::array<QLineEdit*, 7> DBEditGazoNo{};
  std::array<QLabel*, 7> LabelGazoError{};
  QPushButton* BitBtnEnd = nullptr;

  // Handlers; n is the visible column (1 … 7).
  void FormShow();
  void RadioButtonChange(int n);
  // The user chose entry Index of list n (-1: no selection).
  void ComboBoxExGazoChange(int n, int Index);
  void ComboBoxExGazoDropDown(int n);
  void ComboBoxExGazoExit(int n);
  void BitBtnEndClick();
  // Writes what the window still holds into the record; true when the window may close.
  bool FormClose();

 public Q_SLOTS:
  // Esc, "閉じる" and the close box end here.
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  int day(int n) const;
  // Stores one field of the record; false after the refusal has been shown (when Report).
  bool store(int Column, const QVariant& Value, bool Report, QString* Error = nullptr);
  void storeMemo(int n, bool Kanja);
  void loadPictures();
  void showPictureState(int n);

  TPlanRowsModel* rows_;
  int row_;
  int week_ = 1;
  bool bound_ = false;
  bool shownOnce_ = false;
  bool closing_ = false;
  bool closed_ = false;
  QString imageDir_;
  int normalGazoWidth_ = 0;
  QStringList files_;
  QList<QIcon> icons_;
};

}  // namespace lumera
