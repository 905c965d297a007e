#pragma once
// The master data control program's window: the four masters backed up into a folder, or
// restored from a folder or from one day's automatic master archive, each master on its own.
// (The launcher has a class of the same name for its master data menu: this one lives in the
// program's own namespace.)
#include <QStringList>

#include "common/MasterWindow.h"

class QCheckBox;
class QGroupBox;

namespace lumera {
class TDirDialog;
}

namespace lumera::basekeep {

// The folder a master backup goes to unless the user names another: the first removable
// medium mounted under /media/$USER or /run/media/$USER, else the user's home folder.
// MediaRoots replaces those two folders (tests).
QString DefaultBackupFolder(const QStringList& MediaRoots = {});

class TFormMainPlankeep : public TMasterWindow {
  Q_OBJECT
 public:
  explicit TFormMainPlankeep(const QStringList& Arguments, QWidget* parent = nullptr);

  QLabel* Label4 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QCheckBox* CheckBoxKanjaM = nullptr;
  QCheckBox* CheckBoxKomokuM = nullptr;
  QCheckBox* CheckBoxKihonM = nullptr;
  QCheckBox* CheckBoxHSM = nullptr;
  QLineEdit* EditSystemDir = nullptr;
  QLineEdit* EditBackUpDir = nullptr;
  QPushButton* BitBtnSelectDir1 = nullptr;
  QPushButton* BitBtnBackUp = nullptr;
  QLineEdit* EditSystemDir2 = nullptr;
  QLineEdit* EditBackUpDir2 = nullptr;
  QPushButton* BitBtnSelectDir2 = nullptr;
  QPushButton* BitBtnRestore = nullptr;
  QLineEdit* EditSystemDir3 = nullptr;
  QPushButton* BitBtnSelectFile = nullptr;
  QLineEdit* EditBackUpDate = nullptr;
  QLineEdit* EditBackUpFile = nullptr;
  QPushButton* BitBtnRestore2 = nullptr;
  TDirDialog* DirDialog1 = nullptr;

  void BitBtnSelectDirOnClick(QPushButton* Button);
  void BitBtnBackUpClick();
  void BitBtnRestoreClick(QPushButton* Button);
  void BitBtnSelectFileClick();
  void FormShow() override;

 private:
  // The ticked masters' check boxes, in the fixed order of the masters.
  QList<QCheckBox*> boxes() const;
  // The question listing the ticked masters under Heading, or "" (after saying so) when none is.
  QString askAboutTicked(const QString& Heading);
  // Backs up (or restores) each ticked master, each failure in its own box, then shows the
  // completion box with both lists; with Run false only the box, with empty lists.
  void runTicked(bool Run, bool Backup, const QString& Folder);
};

}  // namespace lumera::basekeep
