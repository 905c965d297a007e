/*
 * Fills the backup window's list from the master with every entry ticked, and passes the chosen
 * folder to BackupSelected, copying ErrMsg into Error whatever the result.
 */
#include "daynotes/MainHizukeSBKUP.h"

#include "common/SelectiveBackup.h"
#include "daynotes/LM_HizukeSetsumei.h"
#include "platform/ui/dialogs.h"

namespace lumera {

TFormHizukeSBKUP::TFormHizukeSBKUP(const QStringList& Arguments, QWidget* parent)
    : TFormHizukeSMainteSelectBasic(
          Arguments, TSelectiveMode::Backup,
          QStringLiteral("本システムの日付説明マスタについて、選択したデータを他のフォルダ・FDなどの媒体にバックアップします"),
          QStringLiteral("▼"), QStringLiteral("BitBtnSelectDir1"), parent) {
  setObjectName(QStringLiteral("FormHizukeSBKUP"));
  SetTitle(QStringLiteral("日付説明 個別バックアップ"));
}

int TFormHizukeSBKUP::LoadData() {
  // A failed load is shown here and returns -1; only a loaded list gets its ticks set.
  if (LMCHizukeS()->LoadMasterToWork() != 0) {
    ui::Dialogs::error(this, LMCHizukeS()->ErrMsg);
    return -1;
  }
  SelectAll(true);
  return 0;
}

int TFormHizukeSBKUP::ExecuteSelected(const QString& Folder, QString& Error) {
  const int rc = LMCHizukeS()->BackupSelected(Folder);
  Error = LMCHizukeS()->ErrMsg;
  return rc;
}

}  // namespace lumera
