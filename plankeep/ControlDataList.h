#pragma once
// The list windows of the plan data control program share one layout and one flow: the plan
// list with its ticks, the buttons that tick all or none, and the execute flow that counts the
// ticked plans, asks, and runs the window's own action with a progress dialog.
#include <QDialog>
#include <QString>

#include <functional>

#include <memory>

#include "common/LMKangoRizirerList.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QVBoxLayout;

namespace lumera {
class TDBCtrlGridSC;
class TDirDialog;
class WorkTableModel;
}  // namespace lumera

namespace lumera::plankeep {

class TFormControlDataList : public QDialog {
  Q_OBJECT
 public:
  explicit TFormControlDataList(QWidget* parent = nullptr);
  ~TFormControlDataList() override;

  // Before the window shows: the folder of the masters into EditSystemDir. 0, or -1 with ErrMsg.
  int Prepare();

  // The list the window works on (its table WK_看護計画一覧).
  TLMKKList& List() { return *list_; }
  WorkTableModel* Model() const { return model_; }

  QLabel* LabelTitle = nullptr;
  QLabel* LabelExp = nullptr;
  QFrame* PanelBackup = nullptr;
  QLineEdit* EditSystemDir = nullptr;
  TDBCtrlGridSC* DBCtrlGridOrg = nullptr;
  QPushButton* BitBtnAllSel = nullptr;
  QPushButton* BitBtnAllSelKaijo = nullptr;
  QPushButton* BitBtnEnd = nullptr;
  TDirDialog* DirDialog1 = nullptr;

  QString ErrMsg;

  // "全てを選択" (true) and "全てを選択解除" (false).
  void BitBtnSelectCtrl(bool Flag);
  // The common execute flow, run by the window's execute buttons.
  void Execute(QPushButton* Button);

 protected:
  // Set the title and prepare the list; 0, or -1 with ErrMsg.
  virtual int InitDataList() { return 0; }
  // Fill the grid afresh; 0, or -1 with ErrMsg.
  virtual int ReloadDataList() { return 0; }
  // The action on the ticked plans; 0, or -1 with ErrMsg.
  virtual int ExecuteDataList(QPushButton* Button) { return 0; }

  void SetTitle(const QString& Title);
  // Reads the list table afresh into the grid and enables the tick buttons by row count.
  int ReopenGrid();
  // The window's own controls go between the upper panel and the list.
  QVBoxLayout* PanelLayout() const { return panelLayout_; }

  // Runs Work (which does Total plans) with a progress dialog: the list tells it after each
  // plan; the dialog's cancel stops before the next plan, never inside one.
  int WithProgress(const QString& Caption, int Total, const std::function<int()>& Work);
  // Plans done by earlier steps of the same Work, added to what the list tells.
  void SetProgressBase(int Done) { progressBase_ = Done; }

  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<TLMKKList> list_;
  WorkTableModel* model_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* panelLayout_ = nullptr;
  bool shown_ = false;
  int progressBase_ = 0;
};

}  // namespace lumera::plankeep
