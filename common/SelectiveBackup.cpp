/*
 * Holds the parts that the selective backup and restore windows share. These are a tick box that
 * can show a partly chosen entry, a panel that places the system's data folder against the folder
 * (or automatic backup) on the other side, and the run of 実行. The constructor builds the widgets
 * and arrange() lays them out. PrepareData() must run before any folder or date is chosen, because
 * it records the backup and work folders that the restore paths read. The windows supply callbacks
 * (IsEmpty, PostEdits, Freeze, Run, Release, Reload): 実行 calls them in that order around a
 * confirmation, and a restore source change calls Reload, which reads SourceFolder().
 */
#include "common/SelectiveBackup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/DirDialog.h"
#include "common/MasterLook.h"
#include "common/SelectBackUpDate.h"
#include "common/UnitHisComboBox.h"
#include "common/comDir.h"
#include "platform/ui/dialogs.h"

namespace lumera {

using ui::Answer;
using ui::Dialogs;

namespace {

// Shown when the chosen folder text is empty, or names something that is not a folder.
const QString kNoFolder = QStringLiteral("バックアップ先フォルダは存在しません。再選択してください");

// The grey base marks the box as display only, so the user does not try to type into it.
QLineEdit* readOnlyEdit(const QString& name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  QPalette pal = e->palette();
  pal.setColor(QPalette::Base, QColor(0xF3, 0xF4, 0xF6));
  e->setPalette(pal);
  return e;
}

// autoDefault is off so that Enter in the folder box does not press the button. The icon comes
// from parent's style, so parent must not be null.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent, QStyle::StandardPixmap icon) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setMinimumSize(QSize(164, 30));
  return b;
}

}  // namespace

// ---- tick box -------------------------------------------------------------------------------------

TTickBox::TTickBox(QWidget* parent) : QCheckBox(parent) {
  // Tristate so that a partly chosen entry can be shown. nextCheckState below keeps a click from
  // ever landing on that state.
  setTristate(true);
  setFocusPolicy(Qt::StrongFocus);
}

void TTickBox::setTick(const QVariant& Value) {
  // setCheckState emits stateChanged, and the blocker keeps listeners from taking a stored value
  // for a user edit. A null Value shows partly ticked; anything else shows its toBool().
  const QSignalBlocker quiet(this);
  setCheckState(Value.isNull() ? Qt::PartiallyChecked : Value.toBool() ? Qt::Checked : Qt::Unchecked);
}

// The reverse of setTick: partly ticked gives back a null QVariant, so a value read and written
// again round-trips.
QVariant TTickBox::tick() const {
  switch (checkState()) {
    case Qt::Checked: return true;
    case Qt::Unchecked: return false;
    default: return {};
  }
}

// A ticked box goes to clear, while a clear or partly ticked box goes to ticked. A click never
// produces PartiallyChecked.
void TTickBox::nextCheckState() { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }

// ---- the panel ------------------------------------------------------------------------------------

TSelectiveBackup::TSelectiveBackup(QWidget* Window, TSelectiveMode Mode, const QString& Description,
                                   const QString& Arrow, Qt::Orientation Orientation, const QString& DirButtonName)
    : QObject(Window), window_(Window), mode_(Mode) {
  // Every widget gets a parent (Panel3, or later GroupBoxSource), so Qt owns and deletes them
  // along with the window.
  Panel3 = look::Card(QStringLiteral("Panel3"), Window);
  Label10 = new QLabel(Description, Panel3);
  Label10->setObjectName(QStringLiteral("Label10"));
  Label10->setWordWrap(true);
  Label11 = new QLabel(QStringLiteral("本システム"), Panel3);
  Label11->setObjectName(QStringLiteral("Label11"));
  EditSystemDir = readOnlyEdit(QStringLiteral("EditSystemDir"), Panel3);
  LabelArrow = new QLabel(Arrow, Panel3);
  LabelArrow->setObjectName(QStringLiteral("LabelArrow"));
  QFont af = LabelArrow->font();
  af.setPointSizeF(af.pointSizeF() * 1.8);
  af.setBold(true);
  LabelArrow->setFont(af);
  LabelArrow->setAlignment(Qt::AlignCenter);
  QPalette ap = LabelArrow->palette();
  ap.setColor(QPalette::WindowText, look::kNavy);
  LabelArrow->setPalette(ap);

  // Created in Panel3 first; in restore mode it is moved into the source group box below.
  BitBtnSelectDir = button(DirButtonName, QStringLiteral("バックアップ先"), Panel3, QStyle::SP_DirOpenIcon);
  HisComboBoxTargetDir = new THisComboBox(Panel3);
  HisComboBoxTargetDir->setObjectName(QStringLiteral("HisComboBoxTargetDir"));
  HisComboBoxTargetDir->setHisFileName(QStringLiteral("HisComboBoxTarget.His"));
  HisComboBoxTargetDir->setMaxHistry(10);
  HisComboBoxTargetDir->setInsertPolicy(QComboBox::NoInsert);
  HisComboBoxTargetDir->setMinimumWidth(200);
  HisComboBoxTargetDir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  HisComboBoxTargetDir->setCurrentText(QString());
  // Parented to this QObject rather than to a widget, so it lives as long as the panel object.
  DirDialog1 = new TDirDialog(this);
  DirDialog1->setObjectName(QStringLiteral("DirDialog1"));

  // The widgets in this block exist only in Restore mode and stay null in Backup mode. Code that
  // touches them checks either the mode or the pointer (SourceFolder, PrepareData).
  if (Mode == TSelectiveMode::Restore) {
    GroupBoxSource = new QGroupBox(QStringLiteral("バックアップ元"), Panel3);
    GroupBoxSource->setObjectName(QStringLiteral("GroupBoxSource"));
    BitBtnSelectDir->setParent(GroupBoxSource);
    HisComboBoxTargetDir->setParent(GroupBoxSource);
    RadioButtonFolder = new QRadioButton(GroupBoxSource);
    RadioButtonFolder->setObjectName(QStringLiteral("RadioButtonFolder"));
    RadioButtonFolder->setChecked(true);
    RadioButtonAuto = new QRadioButton(GroupBoxSource);
    RadioButtonAuto->setObjectName(QStringLiteral("RadioButtonAuto"));
    BitBtnSelectFile = button(QStringLiteral("BitBtnSelectFile"), QStringLiteral("自動バックアップ日"), GroupBoxSource,
                              QStyle::SP_FileDialogDetailedView);
    EditBackUpDate = readOnlyEdit(QStringLiteral("EditBackUpDate"), GroupBoxSource);
    EditBackUpDate->setMaximumWidth(130);
    EditBackUpFile = new QLineEdit(GroupBoxSource);
    EditBackUpFile->setObjectName(QStringLiteral("EditBackUpFile"));
    // The hidden boxes hold the chosen archive's name and the folder it is unpacked into.
    EditBackUpFile->hide();
    EditBackUpDir = new QLineEdit(GroupBoxSource);
    EditBackUpDir->setObjectName(QStringLiteral("EditBackUpDir"));
    EditBackUpDir->hide();
    // A typed folder is read once the typing is done, not at every character.
    connect(HisComboBoxTargetDir->lineEdit(), &QLineEdit::editingFinished, this,
            &TSelectiveBackup::HisComboBoxTargetDirChange);
    // activated covers picking a history entry, which does not always end an edit in the line
    // edit.
    connect(HisComboBoxTargetDir, &QComboBox::activated, this, [this] { HisComboBoxTargetDirChange(); });
    connect(BitBtnSelectFile, &QPushButton::clicked, this, &TSelectiveBackup::BitBtnSelectFileClick);
  }
  connect(BitBtnSelectDir, &QPushButton::clicked, this, &TSelectiveBackup::BitBtnSelectDirClick);

  BitBtnKobetsuExecute = new QPushButton(QStringLiteral("実行"), Window);
  BitBtnKobetsuExecute->setObjectName(QStringLiteral("BitBtnKobetsuExecute"));
  BitBtnKobetsuExecute->setAutoDefault(false);
  BitBtnKobetsuExecute->setIcon(Window->style()->standardIcon(QStyle::SP_DialogApplyButton));
  BitBtnKobetsuExecute->setMinimumSize(QSize(110, 34));
  connect(BitBtnKobetsuExecute, &QPushButton::clicked, this, &TSelectiveBackup::BitBtnKobetsuExecuteClick);

  // Runs last, because it needs every widget and decides its layout by whether GroupBoxSource
  // exists.
  arrange(Orientation);
}

void TSelectiveBackup::arrange(Qt::Orientation Orientation) {
  // The system folder on one side, the chosen folder (or source) on the other, the arrow showing
  // which way the data go.
  auto* system = new QHBoxLayout;
  system->setSpacing(8);
  system->addWidget(Label11);
  system->addWidget(EditSystemDir, 1);
  // Non-null only in Restore mode; other and target are never both set.
  QWidget* other = GroupBoxSource;
  QHBoxLayout* target = nullptr;
  if (other) {
    // The two sources one under the other; in a narrow panel the folder box has a row of its own.
    auto* g = new QGridLayout(GroupBoxSource);
    g->setContentsMargins(10, 6, 10, 8);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    g->addWidget(RadioButtonFolder, 0, 0);
    g->addWidget(BitBtnSelectDir, 0, 1);
    int autoRow = 1;
    // Horizontal puts the folder box in row 0 beside the button. Vertical gives it row 1 across
    // columns 1–2, which pushes the automatic backup row down to 2.
    if (Orientation == Qt::Horizontal) {
      g->addWidget(HisComboBoxTargetDir, 0, 2);
    } else {
      g->addWidget(HisComboBoxTargetDir, 1, 1, 1, 2);
      autoRow = 2;
    }
    g->addWidget(RadioButtonAuto, autoRow, 0);
    g->addWidget(BitBtnSelectFile, autoRow, 1);
    g->addWidget(EditBackUpDate, autoRow, 2, Qt::AlignLeft);
    g->setColumnStretch(2, 1);
  }
  if (!other) {
    target = new QHBoxLayout;
    target->setSpacing(8);
    target->addWidget(BitBtnSelectDir);
    // In a narrow panel the folder box has a row of its own, the panel's width: a USB stick's
    // path (/media/<user>/<label>/…) does not fit beside the button.
    if (Orientation == Qt::Horizontal)
      target->addWidget(HisComboBoxTargetDir, 1);
    else
      target->addStretch();
  }
  auto* lay = new QVBoxLayout(Panel3);
  lay->setContentsMargins(12, 10, 12, 10);
  lay->setSpacing(8);
  lay->addWidget(Label10);
  // There are four layouts: horizontal restore, horizontal backup, vertical restore and vertical
  // backup.
  if (Orientation == Qt::Horizontal && other) {
    // The two sources take two rows: the description goes above the system folder beside them.
    lay->removeWidget(Label10);
    LabelArrow->setMinimumWidth(36);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addStretch();
    right->addWidget(Label10);
    right->addLayout(system);
    right->addStretch();
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(other, 3);
    row->addWidget(LabelArrow);
    row->addLayout(right, 2);
    lay->addLayout(row);
  } else if (Orientation == Qt::Horizontal) {
    LabelArrow->setMinimumWidth(36);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addLayout(target, 3);
    row->addWidget(LabelArrow);
    row->addLayout(system, 2);
    lay->addLayout(row);
  } else if (other) {
    // Source above, the system below it, the arrow in front of the system's row.
    lay->addWidget(other);
    system->insertWidget(0, LabelArrow);
    lay->addLayout(system);
  } else {
    lay->addLayout(system);
    lay->addWidget(LabelArrow);
    lay->addLayout(target);
    // In a vertical backup panel the folder box was left out of target (a stretch stands there
    // instead), so it gets its own full-width row here.
    lay->addWidget(HisComboBoxTargetDir);
  }
}

// The three lookups short-circuit: if the backup folder fails, the work folder is not read, and
// Error carries that lookup's text.
int TSelectiveBackup::PrepareData(QString& Error) {
  Error.clear();
  TLCDir dir;
  QString base;
  if (dir.GetBasePath(base) != 0 || dir.GetBackupDir(backupDir_) != 0 || dir.GetWorkDir(workDir_) != 0) {
    Error = dir.ErrMsg;
    return -1;
  }
  // The cursor is put at position 0 so that the start of a long path stays visible in the narrow
  // box.
  EditSystemDir->setText(QDir::toNativeSeparators(base));
  EditSystemDir->setCursorPosition(0);
  if (EditBackUpDate) EditBackUpDate->clear();
  return 0;
}

QString TSelectiveBackup::SourceFolder() const {
  // An automatic backup is read from the work folder, where ExtractAutoBackupFile unpacked it.
  if (RadioButtonAuto && RadioButtonAuto->isChecked()) return workDir_;
  return HisComboBoxTargetDir->currentText().trimmed();
}

QString TSelectiveBackup::LoadFailure(const QString& Error) { return BackupLoadFailure(Error); }

// ---- 実行 -------------------------------------------------------------------------------------------

void TSelectiveBackup::BitBtnKobetsuExecuteClick() {
  // Pending edits are posted before the emptiness test so that they count. With no IsEmpty
  // supplied, the list is treated as empty and nothing runs.
  if (PostEdits) PostEdits();
  if (!IsEmpty || IsEmpty()) {
    Dialogs::error(window_, QStringLiteral("対象データがありません。処理を終了します。"));
    return;
  }
  // Once Freeze has run, Release is reached on every later path: cancelled, failed or done.
  if (Freeze) Freeze();
  if (Dialogs::confirm(window_, QStringLiteral("処理を開始します。よろしいですか？")) != Answer::Yes) {
    Dialogs::information(window_, QStringLiteral("処理を中止しました。"));
  } else if (ExecuteSelected() != 0) {
    Dialogs::error(window_, ErrMsg);
  }
  if (Release) Release();
}

int TSelectiveBackup::ExecuteSelected() {
  ErrMsg.clear();
  const bool backup = mode_ == TSelectiveMode::Backup;
  // A backup always writes to the folder box. A restore uses it only when the folder radio button
  // is checked; otherwise folder is the work folder.
  const bool fromFolder = backup || RadioButtonFolder->isChecked();
  const QString folder = backup ? HisComboBoxTargetDir->currentText().trimmed() : SourceFolder();
  // Checked before anything is written: a missing folder, or none at all.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    ErrMsg = kNoFolder;
    return -1;
  }
  QString error;
  // The window takes no input while the tables are written; the boxes after it are its own.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  window_->setEnabled(false);
  const int rc = Run ? Run(folder, error) : -1;
  window_->setEnabled(true);
  QApplication::restoreOverrideCursor();
  if (rc != 0) {
    ErrMsg = (backup ? QStringLiteral("個別バックアップ 異常終了:\r") : QStringLiteral("個別回復 異常終了:\r")) + error;
    return -1;
  }
  Dialogs::information(window_, backup ? QStringLiteral("個別バックアップ 正常終了") : QStringLiteral("個別回復 正常終了"));
  // Only a folder the user chose enters the history, never the work folder of an automatic backup.
  // The blocker keeps the combo's signals from starting a reload while its text is set.
  if (fromFolder) {
    const QSignalBlocker quiet(HisComboBoxTargetDir);
    HisComboBoxTargetDir->setCurrentText(folder);
    HisComboBoxTargetDir->AddHistory();
  }
  return 0;
}

// ---- folders --------------------------------------------------------------------------------------

void TSelectiveBackup::BitBtnSelectDirClick() {
  // A blank box leaves the dialog's previous InitialDir in place.
  const QString current = HisComboBoxTargetDir->currentText().trimmed();
  if (!current.isEmpty()) DirDialog1->InitialDir = current;
  if (DirDialog1->Execute(window_)) {
    const QSignalBlocker quiet(HisComboBoxTargetDir);
    HisComboBoxTargetDir->setCurrentText(QDir::toNativeSeparators(DirDialog1->GetDirectory()));
  }
  // The reload follows even when the dialog was cancelled. Recording loadedFolder_ keeps the next
  // editingFinished on the same text from reading the folder a second time.
  if (mode_ == TSelectiveMode::Restore) {
    // A chosen folder is read at once, the same folder again too (its tables may be new).
    RadioButtonFolder->setChecked(true);
    loadedFolder_ = SourceFolder();
    loadedOnce_ = true;
    if (Reload) Reload();
  }
}

void TSelectiveBackup::HisComboBoxTargetDirChange() {
  if (mode_ != TSelectiveMode::Restore) return;
  // Coming from the automatic source, the list shows the work folder, so the folder must be read
  // even when its text is unchanged.
  const bool wasAuto = RadioButtonAuto->isChecked();
  RadioButtonFolder->setChecked(true);
  const QString folder = SourceFolder();
  // Leaving the box without a change reads nothing again (no second error box for one text).
  if (!wasAuto && loadedOnce_ && folder == loadedFolder_) return;
  loadedFolder_ = folder;
  loadedOnce_ = true;
  if (Reload) Reload();
}

// The automatic radio button is checked before the window opens, and stays checked even if the
// user closes it.
void TSelectiveBackup::BitBtnSelectFileClick() {
  RadioButtonAuto->setChecked(true);
  const QString before = EditBackUpDate->text();
  QString error;
  {
    // The form lives only in this block, so it is gone before the archive is unpacked.
    TFormSelectBackupDate form(window_);
    if (form.ListBackupDates(QStringLiteral("M")) != 0) {
      Dialogs::error(window_, form.ErrMsg);
      return;
    }
    if (form.exec() != QDialog::Accepted) return;
    // GetBackupFileName sets ErrMsg when the entry does not read as a date, so ErrMsg is checked
    // after the name is taken.
    EditBackUpFile->setText(form.GetBackupFileName());
    if (!form.ErrMsg.isEmpty()) {
      Dialogs::error(window_, form.ErrMsg);
      return;
    }
    EditBackUpDate->setText(form.GetBackupDate());
    EditBackUpDir->setText(workDir_);
  }
  QString unpacked;
  // The archive is unpacked again each time; its extraction text says what failed, once.
  if (ExtractAutoBackupFile(window_, EditBackUpFile->text(), unpacked, error) != 0) {
    // The work folder no longer holds what the list shows: the next good extraction reloads.
    EditBackUpDate->clear();
    Dialogs::error(window_, error);
    return;
  }
  // When the same day is re-chosen and unpacked without error, the list already shows it and
  // Reload is skipped.
  if (EditBackUpDate->text() != before && Reload) Reload();
}

}  // namespace lumera
