/*
 * Backs up the ticked live plans into a folder the user names. The constructor adds a target row
 * to the shared panel. InitDataList sets the texts and builds the live plan list, and
 * ReloadDataList only reopens the grid. The backup click checks the folder, keeps it in folder_
 * and enters the shared Execute flow, which ends in ExecuteDataList copying the ticked plans with
 * a progress dialog.
 */
#include "plankeep/DataListBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/DirDialog.h"
#include "common/UnitHisComboBox.h"
#include "common/comDir.h"
#include "platform/ui/dialogs.h"

namespace lumera::plankeep {

using ui::Dialogs;

TFormBackupDataList::TFormBackupDataList(QWidget* parent) : TFormControlDataList(parent) {
  setObjectName(QStringLiteral("FormBackupDataList"));
  auto* row = new QHBoxLayout;
  auto* arrow = new QLabel(QStringLiteral("▼"), PanelBackup);
  arrow->setFixedWidth(120);
  arrow->setAlignment(Qt::AlignCenter);
  row->addWidget(arrow);
  row->addStretch();
  PanelLayout()->addLayout(row);
  auto* target = new QHBoxLayout;
  BitBtnSelectDir1 = new QPushButton(QStringLiteral("バックアップ先"), PanelBackup);
  BitBtnSelectDir1->setObjectName(QStringLiteral("BitBtnSelectDir1"));
  BitBtnSelectDir1->setAutoDefault(false);
  BitBtnSelectDir1->setFixedWidth(120);
  HisComboBoxTargetDir = new THisComboBox(PanelBackup);
  HisComboBoxTargetDir->setObjectName(QStringLiteral("HisComboBoxTargetDir"));
  HisComboBoxTargetDir->setHisFileName(QStringLiteral("HisComboBoxTarget.His"));
  HisComboBoxTargetDir->setMaxHistry(10);
  BitBtnExecute = new QPushButton(QStringLiteral("バックアップ"), PanelBackup);
  BitBtnExecute->setObjectName(QStringLiteral("BitBtnExecute"));
  BitBtnExecute->setAutoDefault(false);
  BitBtnExecute->setMinimumSize(QSize(130, 34));
  target->addWidget(BitBtnSelectDir1);
  target->addWidget(HisComboBoxTargetDir, 1);
  target->addWidget(BitBtnExecute);
  PanelLayout()->addLayout(target);
  connect(BitBtnSelectDir1, &QPushButton::clicked, this, &TFormBackupDataList::BitBtnSelectDir1Click);
  connect(BitBtnExecute, &QPushButton::clicked, this, &TFormBackupDataList::BitBtnExecuteClick);
}

int TFormBackupDataList::InitDataList() {
  SetTitle(QStringLiteral("看護計画表 データ管理/バックアップ"));
  LabelExp->setText(QStringLiteral("本システムの看護計画表データを他のフォルダ・FDなどの媒体にバックアップします。"));
  // The first history entry, if there is one, becomes the preset target.
  if (HisComboBoxTargetDir->count() > 0) HisComboBoxTargetDir->setCurrentIndex(0);
  if (List().MakeListKango() != 0) {
    ErrMsg = List().ErrMsg;
    return -1;
  }
  return 0;
}

int TFormBackupDataList::ReloadDataList() { return ReopenGrid(); }

void TFormBackupDataList::BitBtnSelectDir1Click() {
  DirDialog1->InitialDir = HisComboBoxTargetDir->currentText().trimmed();
  if (DirDialog1->Execute(this)) HisComboBoxTargetDir->setEditText(QDir::toNativeSeparators(DirDialog1->GetDirectory()));
}

void TFormBackupDataList::BitBtnExecuteClick() {
  folder_ = HisComboBoxTargetDir->currentText().trimmed();
  // An empty or non-existent folder stops the flow here, before any plan is counted.
  if (folder_.isEmpty() || !QFileInfo(folder_).isDir()) {
    Dialogs::error(this, QStringLiteral("存在しないフォルダが指定されています。再選択してください"));
    return;
  }
  if (TLCDir dir; dir.CheckBackupTarget(folder_) != 0) {
    Dialogs::error(this, dir.ErrMsg);
    return;
  }
  Execute(BitBtnExecute);
}

// Reports success or failure itself and returns 0 either way, so Execute shows no second message;
// ErrMsg is cleared for the same reason.
int TFormBackupDataList::ExecuteDataList(QPushButton*) {
  ErrMsg.clear();
  const int n = List().CountSelectedPlans(true);
  const int rc = WithProgress(QStringLiteral("バックアップしています"), n,
                              [this] { return List().BackupSelectedPlans(folder_); });
  if (rc != 0) {
    Dialogs::error(this, QStringLiteral("バックアップ 異常終了") + QLatin1Char('\n') + List().ErrMsg);
    return 0;
  }
  Dialogs::information(this, QStringLiteral("バックアップ 正常終了"));
  // Only a successful backup puts the trimmed folder into the history.
  HisComboBoxTargetDir->setEditText(folder_);
  HisComboBoxTargetDir->AddHistory();
  return 0;
}

}  // namespace lumera::plankeep
