#pragma once
// Restore of ticked plans from a backup folder or from the plans of one day's automatic archive,
// either asking about every plan whose id is live with another path name, or overwriting.
#include "plankeep/ControlDataList.h"

class QRadioButton;

namespace lumera {
class THisComboBox;
}

namespace lumera::plankeep {

class TFormRestoreDataList : public TFormControlDataList {
  Q_OBJECT
 public:
  explicit TFormRestoreDataList(QWidget* parent = nullptr);

  QRadioButton* RadioButtonFolder = nullptr;
  QRadioButton* RadioButtonAuto = nullptr;
  QPushButton* BitBtnSelectDir = nullptr;
  THisComboBox* HisComboBoxTargetDir = nullptr;
  QPushButton* BitBtnSelectFile = nullptr;
  QLineEdit* EditBackUpDate = nullptr;
  QPushButton* BitBtnExecute1 = nullptr;
  QPushButton* BitBtnExecute2 = nullptr;
  QLabel* LabelExpRestore1 = nullptr;
  QLabel* LabelExpRestore2 = nullptr;

  void BitBtnSelectDirClick();
  void BitBtnSelectFileClick();
  // The folder box's text is final (Enter, leaving the box, a history entry chosen).
  void HisComboBoxTargetDirChange();
  // Where the list comes from: the work folder for the automatic backup, else the folder box.
  QString SourceFolder() const;

 protected:
  int InitDataList() override;
  int ReloadDataList() override;
  int ExecuteDataList(QPushButton* Button) override;

 private:
  int restoreChecking(const QString& Source);
  QString backupDir_, workDir_;
  QString loaded_;  // the folder the list was last read from
};

}  // namespace lumera::plankeep
