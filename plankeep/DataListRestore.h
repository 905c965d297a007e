#pragma once
// Restore of ticked plans from a backup folder or from the plans of one day's automatic archive,
// either asking about every plan whose id is live with another path name, or overwriting.
#include "plankeep/ControlDataList.h"

#include <memory>

class QRadioButton;
class QTemporaryDir;

namespace lumera {
class THisComboBox;
}

namespace lumera::plankeep {

class TFormRestoreDataList : public TFormControlDataList {
  Q_OBJECT
 public:
  explicit TFormRestoreDataList(QWidget* parent = nullptr);
  ~TFormRestoreDataList() override;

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
  // Where the list comes from: the chosen day's archive unpacked into a folder of this window's own
  // (empty while no day is chosen) for the automatic backup, else the folder box.
  QString SourceFolder() const;

 protected:
  int InitDataList() override;
  int ReloadDataList() override;
  int ExecuteDataList(QPushButton* Button) override;

 private:
  int restoreChecking(const QString& Source);
  QString backupDir_, workDir_;
  // The chosen day's plans, unpacked for this window alone; gone with the next choice.
  std::unique_ptr<QTemporaryDir> unpacked_;
  QString loaded_;  // the folder the list was last read from
};

}  // namespace lumera::plankeep
