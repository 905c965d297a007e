/*
 * Restores backed-up plans from one of two sources: a folder in the history box, or an automatic
 * backup day whose archive is unpacked into a private folder held by unpacked_. SourceFolder gives
 * the current source. ReloadDataList lists that source and records it in loaded_, so the change
 * handlers can skip rereading it. One execute button restores every ticked plan over the live
 * data; the other goes through restoreChecking, which asks about each conflicting ID first.
 */
#include "plankeep/DataListRestore.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "common/CommonFunc.h"
#include "common/DirDialog.h"
#include "common/SelectBackUpDate.h"
#include "common/UnitHisComboBox.h"
#include "common/comDir.h"
#include "plankeep/ConfirmDataCopy.h"
#include "platform/ui/dialogs.h"

namespace lumera::plankeep {

using ui::Answer;
using ui::Dialogs;

namespace {

const QString kExp1 = QStringLiteral(
    "[同一IDデータ確認］現在稼動中のデータと同一IDで異なるパス名データがあった場合、上書きか別名にして追加か等を選択後、処理します。");
const QString kExp2 =
    QStringLiteral("[同一IDデータ上書き］現在稼動中の該当データを消去、上書きします。必要なら先にバックアップしてください。");

// The text wraps so it can share its grid row with the arrow and the execute button; column 0
// takes the stretch.
QLabel* explanation(const QString& text, QWidget* parent, const char* name) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromUtf8(name));
  l->setWordWrap(true);
  return l;
}

}  // namespace

TFormRestoreDataList::TFormRestoreDataList(QWidget* parent) : TFormControlDataList(parent) {
  setObjectName(QStringLiteral("FormRestoreDataList"));
  auto* group = new QGroupBox(QStringLiteral("バックアップ元"), PanelBackup);
  group->setObjectName(QStringLiteral("GroupBox1"));
  auto* g = new QGridLayout(group);
  g->setHorizontalSpacing(8);
  RadioButtonFolder = new QRadioButton(group);
  RadioButtonFolder->setObjectName(QStringLiteral("RadioButtonFolder"));
  // The folder is the source at the start.
  RadioButtonFolder->setChecked(true);
  RadioButtonAuto = new QRadioButton(group);
  RadioButtonAuto->setObjectName(QStringLiteral("RadioButtonAuto"));
  BitBtnSelectDir = new QPushButton(QStringLiteral("バックアップ先"), group);
  BitBtnSelectDir->setObjectName(QStringLiteral("BitBtnSelectDir"));
  HisComboBoxTargetDir = new THisComboBox(group);
  HisComboBoxTargetDir->setObjectName(QStringLiteral("HisComboBoxTargetDir"));
  HisComboBoxTargetDir->setHisFileName(QStringLiteral("HisComboBoxTarget.His"));
  HisComboBoxTargetDir->setMaxHistry(10);
  BitBtnSelectFile = new QPushButton(QStringLiteral("自動バックアップ日"), group);
  BitBtnSelectFile->setObjectName(QStringLiteral("BitBtnSelectFile"));
  EditBackUpDate = new QLineEdit(group);
  EditBackUpDate->setObjectName(QStringLiteral("EditBackUpDate"));
  EditBackUpDate->setReadOnly(true);
  EditBackUpDate->setFixedWidth(120);
  for (QPushButton* b : {BitBtnSelectDir, BitBtnSelectFile}) {
    b->setAutoDefault(false);
    b->setMinimumWidth(140);
  }
  g->addWidget(RadioButtonFolder, 0, 0);
  g->addWidget(BitBtnSelectDir, 0, 1);
  g->addWidget(HisComboBoxTargetDir, 0, 2, 1, 2);
  g->addWidget(RadioButtonAuto, 1, 0);
  g->addWidget(BitBtnSelectFile, 1, 1);
  g->addWidget(EditBackUpDate, 1, 2);
  g->setColumnStretch(3, 1);
  PanelLayout()->addWidget(group);

  auto* exec = new QGridLayout;
  exec->setHorizontalSpacing(8);
  LabelExpRestore1 = explanation(kExp1, PanelBackup, "LabelExpRestore1");
  LabelExpRestore2 = explanation(kExp2, PanelBackup, "LabelExpRestore2");
  BitBtnExecute1 = new QPushButton(PanelBackup);
  BitBtnExecute1->setObjectName(QStringLiteral("BitBtnExecute1"));
  BitBtnExecute2 = new QPushButton(PanelBackup);
  BitBtnExecute2->setObjectName(QStringLiteral("BitBtnExecute2"));
  for (QPushButton* b : {BitBtnExecute1, BitBtnExecute2}) {
    b->setAutoDefault(false);
    b->setMinimumSize(QSize(170, 42));
  }
  exec->addWidget(LabelExpRestore1, 0, 0);
  exec->addWidget(new QLabel(QStringLiteral("→"), PanelBackup), 0, 1);
  exec->addWidget(BitBtnExecute1, 0, 2);
  exec->addWidget(LabelExpRestore2, 1, 0);
  exec->addWidget(new QLabel(QStringLiteral("→"), PanelBackup), 1, 1);
  exec->addWidget(BitBtnExecute2, 1, 2);
  exec->setColumnStretch(0, 1);
  PanelLayout()->addLayout(exec);

  connect(BitBtnSelectDir, &QPushButton::clicked, this, &TFormRestoreDataList::BitBtnSelectDirClick);
  connect(BitBtnSelectFile, &QPushButton::clicked, this, &TFormRestoreDataList::BitBtnSelectFileClick);
  // The list follows the folder box once its text is final, never after each typed character:
  // reading a folder of many plans per key press would make typing a path unbearable.
  connect(HisComboBoxTargetDir->lineEdit(), &QLineEdit::editingFinished, this,
          &TFormRestoreDataList::HisComboBoxTargetDirChange);
  connect(HisComboBoxTargetDir, &QComboBox::activated, this, &TFormRestoreDataList::HisComboBoxTargetDirChange);
  // Switching the source lists it at once. In automatic mode with no day chosen, the list is
  // emptied.
  connect(RadioButtonFolder, &QRadioButton::clicked, this, [this] {
    if (ReloadDataList() != 0) Dialogs::error(this, ErrMsg);
  });
  connect(RadioButtonAuto, &QRadioButton::clicked, this, [this] {
    if (ReloadDataList() != 0) Dialogs::error(this, ErrMsg);
  });
  for (QPushButton* b : {BitBtnExecute1, BitBtnExecute2})
    connect(b, &QPushButton::clicked, this, [this, b] {
      // Without a day there is no archive to restore from; never what an earlier extraction left.
      if (RadioButtonAuto->isChecked() && !unpacked_) {
        Dialogs::error(this, QStringLiteral("回復する自動バックアップ日を選択してください。"));
        return;
      }
      Execute(b);
    });
}

// A failure to get either folder returns -1 with the lookup's message.
int TFormRestoreDataList::InitDataList() {
  SetTitle(QStringLiteral("看護計画表 データ管理/回復"));
  LabelExp->setText(QStringLiteral("バックアップした看護計画表データを本システムへ回復します。"));
  EditBackUpDate->clear();
  BitBtnExecute1->setText(QStringLiteral("回復") + QLatin1Char('\n') + QStringLiteral("(同名データ確認)"));
  BitBtnExecute2->setText(QStringLiteral("回復") + QLatin1Char('\n') + QStringLiteral("(同名データ上書き)"));
  BitBtnExecute1->setToolTip(LabelExpRestore1->text());
  BitBtnExecute2->setToolTip(LabelExpRestore2->text());
  TLCDir dirs;
  if (dirs.GetBackupDir(backupDir_) != 0 || dirs.GetWorkDir(workDir_) != 0) {
    ErrMsg = dirs.ErrMsg;
    return -1;
  }
  return 0;
}

TFormRestoreDataList::~TFormRestoreDataList() = default;

// In automatic mode the source is the unpacked day's folder, or empty if none; otherwise it is the
// trimmed folder text.
QString TFormRestoreDataList::SourceFolder() const {
  if (RadioButtonAuto->isChecked()) return unpacked_ ? unpacked_->path() : QString();
  return HisComboBoxTargetDir->currentText().trimmed();
}

// loaded_ is set before loading, so a source that failed to list is not reread when the box is
// left unchanged.
int TFormRestoreDataList::ReloadDataList() {
  const QString source = SourceFolder();
  loaded_ = source;
  int rc = 0;
  if (RadioButtonAuto->isChecked() && source.isEmpty()) {
    // No day chosen: nothing to list.
    if (List().ClearList() != 0) {
      ErrMsg = List().ErrMsg;
      rc = -1;
    }
  } else if (List().MakeListBKUP(source) != 0) {
    ErrMsg = BackupLoadFailure(List().ErrMsg);
    rc = -1;
  }
  // ReopenGrid runs even after a listing failure. The listing's message is the one kept, and
  // ReopenGrid's message survives only when the listing succeeded.
  const QString keep = ErrMsg;
  if (ReopenGrid() != 0 && rc == 0) return -1;
  ErrMsg = keep;
  return rc;
}

void TFormRestoreDataList::HisComboBoxTargetDirChange() {
  // Any edit or pick in the box makes the folder the source again.
  RadioButtonFolder->setChecked(true);
  // Leaving the box without a change reads nothing again.
  if (SourceFolder() == loaded_) return;
  if (ReloadDataList() != 0) Dialogs::error(this, ErrMsg);
}

void TFormRestoreDataList::BitBtnSelectDirClick() {
  RadioButtonFolder->setChecked(true);
  DirDialog1->InitialDir = HisComboBoxTargetDir->currentText().trimmed();
  if (!DirDialog1->Execute(this)) return;
  HisComboBoxTargetDir->setEditText(QDir::toNativeSeparators(DirDialog1->GetDirectory()));
  if (ReloadDataList() != 0) Dialogs::error(this, ErrMsg);
}

void TFormRestoreDataList::BitBtnSelectFileClick() {
  RadioButtonAuto->setChecked(true);
  QString file, date;
  {
    // The form lives only in this block, so it is gone before the archive is unpacked.
    TFormSelectBackupDate form(this);
    if (form.ListBackupDates(QStringLiteral("K")) != 0) {
      Dialogs::error(this, form.ErrMsg);
      return;
    }
    // A cancelled choice keeps the earlier day. The list is reread only if it was showing another
    // source, such as the folder.
    if (form.exec() != QDialog::Accepted) {
      // The list shows the day chosen before (or nothing) now that the automatic backup is the source.
      if (loaded_ != SourceFolder() && ReloadDataList() != 0) Dialogs::error(this, ErrMsg);
      return;
    }
    file = form.GetBackupFileName();
    // An error from the form stops the choice only when it gave a date but no file name.
    if (!form.ErrMsg.isEmpty() && file.isEmpty() && !form.GetBackupDate().isEmpty()) {
      Dialogs::error(this, form.ErrMsg);
      return;
    }
    date = form.GetBackupDate();
  }
  // Each choice is unpacked into a folder of its own: the list and the restore read exactly that
  // day's archive, whatever another program unpacks into the work folder meanwhile. A choice that
  // fails leaves no day chosen, not the plans of an earlier one.
  QString err;
  if (ExtractAutoBackupPrivate(this, file, unpacked_, err) != 0) {
    Dialogs::error(this, err);
    EditBackUpDate->clear();
    if (ReloadDataList() != 0) Dialogs::error(this, ErrMsg);
    return;
  }
  EditBackUpDate->setText(date);
  if (ReloadDataList() != 0) Dialogs::error(this, ErrMsg);
}

// Free IDs start in the overwrite list. Each conflict is asked about until an all-choice, which
// then applies to that conflict and every later one. Returns 1 when the user declines, so the
// caller can tell it from a failure.
int TFormRestoreDataList::restoreChecking(const QString& Source) {
  QStringList conflicts, free;
  if (List().CheckRestoreConflicts(conflicts, free) != 0) {
    ErrMsg = List().ErrMsg;
    return -1;
  }
  const int c = int(conflicts.size()), f = int(free.size());
  QStringList overwrite = free, asNew;
  TDlgConfirmDataCopy::Choice all = TDlgConfirmDataCopy::Skip;
  bool decided = false;
  for (const QString& entry : conflicts) {
    // Each entry holds an ID, then "=", then two path names separated by 【】. The ID's table name
    // and both names go to the question.
    const QString id = entry.section(QLatin1Char('='), 0, 0);
    const QString paths = entry.section(QLatin1Char('='), 1);
    TDlgConfirmDataCopy::Choice choice = all;
    if (!decided) {
      TDlgConfirmDataCopy dlg(this);
      choice = dlg.Ask(db::BaseName(MakeTableNameH(id)), paths.section(QStringLiteral("【】"), 0, 0),
                       paths.section(QStringLiteral("【】"), 1));
      switch (choice) {
        case TDlgConfirmDataCopy::OverwriteAll: all = TDlgConfirmDataCopy::Overwrite; decided = true; break;
        case TDlgConfirmDataCopy::AsNewAll: all = TDlgConfirmDataCopy::AsNew; decided = true; break;
        case TDlgConfirmDataCopy::SkipAll: all = TDlgConfirmDataCopy::Skip; decided = true; break;
        default: break;
      }
      if (decided) choice = all;
    }
    if (choice == TDlgConfirmDataCopy::Overwrite) overwrite << id;
    if (choice == TDlgConfirmDataCopy::AsNew) asNew << id;
  }
  // For example, 4 conflicts and 2 free IDs answered Overwrite, AsNew, then SkipAll: overwrite
  // holds 3, so a = 1, o = 3 − 2 = 1 and s = 6 − 1 − 3 = 2.
  const int a = int(asNew.size());
  const int o = int(overwrite.size()) - f;
  const int s = c + f - a - int(overwrite.size());
  const QString question =
      QStringLiteral("処理を開始します。よろしいですか？") + QStringLiteral("\r\r") +
      QStringLiteral("  ＊同一ID・異なるパス名データで、異なるIDに変更後追加 ： ") + QString::number(a) +
      QStringLiteral("件") + QLatin1Char('\r') + QStringLiteral("  ＊同一ID・異なるパス名データで、処理をしない ： ") +
      QString::number(s) + QStringLiteral("件") + QLatin1Char('\r') +
      QStringLiteral("  ＊同一ID・異なるパス名データで、上書きする ： ") + QString::number(o) + QStringLiteral("件") +
      QLatin1Char('\r') + QStringLiteral("  ＊上記以外で上書きまたは追加するデータ ： ") + QString::number(f) +
      QStringLiteral("件");
  if (Dialogs::confirm(this, question) != Answer::Yes) {
    Dialogs::information(this, QStringLiteral("処理を中止しました。"));
    return 1;
  }
  // Total covers both steps. After the overwrite step, SetProgressBase makes the as-new step count
  // on, for example 3 then 1 of 1 shows 4 of 4. A failed first step skips the second.
  return WithProgress(QStringLiteral("回復しています"), int(overwrite.size()) + a, [&] {
    if (List().RestorePlans(Source, overwrite) != 0) return -1;
    SetProgressBase(int(overwrite.size()));
    return List().RestorePlansAsNew(Source, asNew);
  });
}

int TFormRestoreDataList::ExecuteDataList(QPushButton* Button) {
  ErrMsg.clear();
  const QString source = SourceFolder();
  int rc;
  // The overwrite button restores every ticked plan straight from the source; the other button
  // goes through restoreChecking.
  if (Button == BitBtnExecute2) {
    const int n = List().CountSelectedPlans(true);
    rc = WithProgress(QStringLiteral("回復しています"), n, [&] { return List().RestoreSelectedPlans(source); });
  } else {
    rc = restoreChecking(source);
    if (rc == 1) return 0;  // declined: said already
    // A failure with ErrMsg set comes from the conflict check and is left for Execute to show.
    // Other failures are reported below with the list's message.
    if (rc != 0 && !ErrMsg.isEmpty()) return -1;
  }
  if (rc != 0) {
    Dialogs::error(this, QStringLiteral("回復 異常終了") + QLatin1Char('\n') + List().ErrMsg);
    return 0;
  }
  Dialogs::information(this, QStringLiteral("回復 正常終了"));
  // Only a folder source goes into the history, never an unpacked day's folder.
  if (RadioButtonFolder->isChecked()) {
    HisComboBoxTargetDir->setEditText(source);
    HisComboBoxTargetDir->AddHistory();
  }
  return 0;
}

}  // namespace lumera::plankeep
