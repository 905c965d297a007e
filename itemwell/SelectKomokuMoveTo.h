#pragma once
// The choice of the item a detail is moved to. The window shows the calling window's own item
// list: the item chosen here is the current item there too.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumera {

class TDBCtrlGridSC;
class WorkTableModel;

class TFormSelectKomokuMoveTo : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSelectKomokuMoveTo(QWidget* parent = nullptr);

  // The item list of the calling window, handed over before the window is shown.
  void SetKomoku(WorkTableModel* Komoku);

  QLabel* LabelTitle = nullptr;
  QPushButton* BitBtnSelect = nullptr;
  QPushButton* BitBtnCancel = nullptr;
  TDBCtrlGridSC* DBCtrlGridSC1 = nullptr;

  void BitBtnSelectClick();
  void BitBtnCancelClick();

 private:
  WorkTableModel* komoku_ = nullptr;
};

}  // namespace lumera
