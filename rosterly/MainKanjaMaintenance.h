#pragma once
// The patient program's main window: the patient list with maintenance (new, modify and delete)
// and, when the plan program starts it with "SEL", the choice of the patient for a new plan.
#include <QDialog>
#include <QStringList>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lumera {

class TDBGridSC;
class TInterProcText;
class TLMCKanjaList;

class TTitleBand;

class TK_main : public QDialog {
  Q_OBJECT
 public:
  // arguments: the program's command line; a first argument of exactly "SEL" is selection mode.
  explicit TK_main(const QStringList& arguments, QWidget* parent = nullptr);
  ~TK_main() override;

  bool selectionMode() const;
  TLMCKanjaList* List() const { return list_; }

  QLabel* LabelTitle = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QPushButton* BitBtnSortKanjaNO = nullptr;
  QPushButton* BitBtnSortKana = nullptr;
  QPushButton* BitBtnPrint = nullptr;
  QGroupBox* GroupBoxKanjaMaster = nullptr;
  QPushButton* BitBtnNew = nullptr;
  QPushButton* BitBtnModify = nullptr;
  QPushButton* BitBtnEnd = nullptr;
  QGroupBox* GroupBoxKanjaSelect = nullptr;
  QPushButton* BitBtnSelect = nullptr;
  QPushButton* BitBtnCancel = nullptr;
  TDBGridSC* DBGrid1 = nullptr;
  QWidget* DBNavigator1 = nullptr;
  QLineEdit* EditSortBtn = nullptr;

  void FormShow();
  void BitBtnSortKanjaNOClick();
  void BitBtnSortKanaClick();
  void BitBtnNewClick();
  void BitBtn1Click();
  void BitBtnEndClick();
  void BitBtnPrintClick();
  void BitBtnSelectClick();
  void BitBtnCancelClick();
  void DBGrid1DblClick();
  // Enter in the grid moves to the next column, as Tab does; true when the key was taken.
  bool DBGrid1KeyDown(int key);
  void FormClose();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // Escape: the end button, when it is there.
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildWindow();
  void setupColumns();
  void UpdateButtons();
  void updateNavigator();
  void reapplySort();
  void moveRecord(int how);
  void writeChannel(const QString& text);
  // The list read again for another workstation's change to the patients, keeping the chosen
  // patient, the order and the scroll position; under a dialog it waits until the window is back.
  void followWard();

  QStringList arguments_;
  QString mode_;
  TLMCKanjaList* list_ = nullptr;
  TInterProcText* channel_ = nullptr;
  TTitleBand* band_ = nullptr;
  QToolButton* navFirst_ = nullptr;
  QToolButton* navPrior_ = nullptr;
  QToolButton* navNext_ = nullptr;
  QToolButton* navLast_ = nullptr;
  bool shown_ = false;
  bool closed_ = false;
  bool wardPending_ = false;
};

}  // namespace lumera
