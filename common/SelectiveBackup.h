#pragma once
// What the selective backup and restore windows of the master programs share: the tick box of
// their lists, the panel naming the system's data folder and the folder (or automatic backup)
// on the other side, and the run of 実行 with its question, its messages and the folder history.
//
// The windows keep their own lists and data modules; they give this piece the few operations
// that differ (is the list empty, post pending edits, freeze the lists, the module's backup or
// restore, the reload of a restore source).
#include <QCheckBox>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumera {

class TDirDialog;
class THisComboBox;

// A tick of a selection list showing a logical field: ticked (true), clear (false) or partly
// ticked (empty: some of what the entry holds is chosen). A click on a ticked box clears it; a
// click on a clear or partly ticked box ticks it.
class TTickBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TTickBox(QWidget* parent = nullptr);
  // Shows a stored value without counting as a click.
  void setTick(const QVariant& Value);
  // What the box shows now: true, false or null.
  QVariant tick() const;

 protected:
  void nextCheckState() override;
};

enum class TSelectiveMode { Backup, Restore };

class TSelectiveBackup : public QObject {
  Q_OBJECT
 public:
  // Builds Panel3 and the execute button as children of Window. Description is Label10's text,
  // Arrow the arrow between the system folder and the other side, Dir1Name the object name of
  // the folder button.
  TSelectiveBackup(QWidget* Window, TSelectiveMode Mode, const QString& Description, const QString& Arrow,
                   Qt::Orientation Orientation, const QString& DirButtonName = QStringLiteral("BitBtnSelectDir"));

  TSelectiveMode Mode() const { return mode_; }

  QFrame* Panel3 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label11 = nullptr;
  QLineEdit* EditSystemDir = nullptr;
  QLabel* LabelArrow = nullptr;
  QPushButton* BitBtnSelectDir = nullptr;
  THisComboBox* HisComboBoxTargetDir = nullptr;
  TDirDialog* DirDialog1 = nullptr;
  // Restore only.
  QGroupBox* GroupBoxSource = nullptr;
  QRadioButton* RadioButtonFolder = nullptr;
  QRadioButton* RadioButtonAuto = nullptr;
  QPushButton* BitBtnSelectFile = nullptr;
  QLineEdit* EditBackUpDate = nullptr;
  QLineEdit* EditBackUpFile = nullptr;
  QLineEdit* EditBackUpDir = nullptr;
  QPushButton* BitBtnKobetsuExecute = nullptr;

  // What the window supplies.
  std::function<bool()> IsEmpty;
  std::function<void()> PostEdits;
  std::function<void()> Freeze;
  std::function<void()> Release;
  // The data module's backup into (or restore from) Folder: 0, or -1 with the module's text.
  std::function<int(const QString& Folder, QString& Error)> Run;
  // The restore window's reload of its list from SourceFolder().
  std::function<int()> Reload;

  // The first step of showing: the system folder shown, the automatic backup and work folders
  // noted (the restore date emptied). 0, or -1 with the folder lookup's text in Error.
  int PrepareData(QString& Error);
  QString WorkDir() const { return workDir_; }
  QString BackupDir() const { return backupDir_; }
  // Where a restore reads from: the work folder for an automatic backup, else the folder box's
  // text without surrounding blanks.
  QString SourceFolder() const;

  void BitBtnKobetsuExecuteClick();
  // 0, or -1 with the message in ErrMsg.
  int ExecuteSelected();
  void BitBtnSelectDirClick();
  void BitBtnSelectFileClick();
  // The restore window: the folder box's text was finished (Enter, leaving the box, a history
  // entry chosen): the folder source is taken and the list reloaded when the text changed.
  void HisComboBoxTargetDirChange();

  // The restore load's failure message for a module text.
  static QString LoadFailure(const QString& Error);

  QString ErrMsg;

 private:
  void arrange(Qt::Orientation Orientation);

  QWidget* window_;
  TSelectiveMode mode_;
  QString workDir_;
  QString backupDir_;
  QString loadedFolder_;
  bool loadedOnce_ = false;
};

}  // namespace lumera
