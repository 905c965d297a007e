/*
 * Declares the backup window: the shared list window plus a target-folder row with a chooser
 * button, a history combo box and an execute button, whose click checks the folder before the
 * shared flow runs.
 */
#pragma once
// Backup of the ticked live plans into a folder.
#include "plankeep/ControlDataList.h"

namespace lumera {
class THisComboBox;
}

namespace lumera::plankeep {

class TFormBackupDataList : public TFormControlDataList {
  Q_OBJECT
 public:
  explicit TFormBackupDataList(QWidget* parent = nullptr);

  QPushButton* BitBtnSelectDir1 = nullptr;
  THisComboBox* HisComboBoxTargetDir = nullptr;
  QPushButton* BitBtnExecute = nullptr;

  void BitBtnSelectDir1Click();
  void BitBtnExecuteClick();

 protected:
  int InitDataList() override;
  int ReloadDataList() override;
  int ExecuteDataList(QPushButton* Button) override;

 private:
  QString folder_;
};

}  // namespace lumera::plankeep
