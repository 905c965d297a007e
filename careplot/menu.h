#pragma once
// The plan program's main window: the list of stored plans with its fuzzy search, and the way
// into the editor for a new plan, a copy of a plan or an existing plan.
#include <QString>
#include <QWidget>

#include <memory>

#include "platform/report/report.h"

class QTimer;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumera {

class TC_DB;
class TDBGridSC;
class TInterProcText;
class TLMKKList;
class TPlanListModel;
class TWardWatch;

namespace careplot {
class TPictureButton;
}

class Tmenu_form : public QWidget {
  Q_OBJECT
 public:
  // Masters: the program's master lists, handed on to the editor; kept, not owned.
  explicit Tmenu_form(TC_DB* Masters, QWidget* parent = nullptr);
  ~Tmenu_form() override;

  TLMKKList* List() const { return list_.get(); }
  TPlanListModel* ListModel() const { return model_; }
  // The row of the grid taken as the chosen plan, -1 for none.
  int SelectedRow() const;

  QGroupBox* RadioGroup1 = nullptr;
  QButtonGroup* RadioGroup1Buttons = nullptr;
  QLineEdit* EditKeyWord = nullptr;
  QPushButton* BitBtnSearch = nullptr;
  QPushButton* BitBtnAll = nullptr;
  careplot::TPictureButton* ImageMakePlan = nullptr;
  careplot::TPictureButton* ImageCopy = nullptr;
  careplot::TPictureButton* ImageMakePlan2 = nullptr;
  QPushButton* BitBtnEnd = nullptr;
  QPushButton* BitBtnPrint = nullptr;
  TDBGridSC* DBGrid1 = nullptr;
  QLineEdit* EditKensakuJoken = nullptr;
  QLabel* LabelDebug = nullptr;
  TInterProcText* Channel = nullptr;
  // Where the list printout goes: the output dialog unless a caller (a test) chooses; the window
  // is always the parent of what the print shows.
  report::Output PrintOutput;

  void FormShow();
  // Rebuilds the list from the stored plans, keeping the search.
  void RefreshList();
  void Btn_MakePlanClick();
  void Btn_CopyClick();
  void Btn_MakePlan2Click();
  void BitBtnSearchClick();
  void BitBtnAllClick();
  void BitBtnPrintClick();
  void BitBtnEndClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // Starts the patient program for a choice and waits; the chosen patient's number, or an empty
  // text when none was chosen or the program could not be started.
  QString ChoosePatient();
  void locate(const QString& TableNamePrefix);
  void showList();
  // The list read again for another workstation's change, keeping the chosen plan and the
  // scroll position; a failure waits for the user's next action to be told.
  void followWard();
  // Marks the plans another program or workstation has open.
  void showUses();

  TC_DB* masters_;
  std::unique_ptr<TLMKKList> list_;
  TPlanListModel* model_ = nullptr;
  // The patient master's failure last shown: the list is rebuilt after every plan opened, and
  // the same failure is told once.
  QString kanjaErrShown_;
  TWardWatch* ward_ = nullptr;
  // A change of the ward came while the window was covered by the editor or a dialog.
  bool wardPending_ = false;
  QTimer* usesTimer_ = nullptr;
};

}  // namespace lumera
