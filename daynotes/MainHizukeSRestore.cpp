/*
 * Lists the S_日付説明 of the selection's source folder in the work table and restores the ticked
 * entries as new entries of the master through RestoreSelectedAsNew.
 */
#include "daynotes/MainHizukeSRestore.h"

#include "common/SelectiveBackup.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "daynotes/LM_HizukeSetsumei.h"
#include "platform/ui/dialogs.h"

namespace lumera {

TFormHizukeSRestore::TFormHizukeSRestore(const QStringList& Arguments, QWidget* parent)
    : TFormHizukeSMainteSelectBasic(Arguments, TSelectiveMode::Restore,
                                    QStringLiteral("バックアップした日付説明マスタについて、選択したデータを新規追加で回復します。"),
                                    QStringLiteral("→"), QStringLiteral("BitBtnSelectDir"), parent) {
  setObjectName(QStringLiteral("FormHizukeSRestore"));
  SetTitle(QStringLiteral("日付説明 個別回復（追加）"));
  // The selection helper reloads the list through this window's LoadData.
  Selection()->Reload = [this] { return LoadData(); };
}

int TFormHizukeSRestore::LoadData() {
  TLMCHizukeS* dm = LMCHizukeS();
  DBCtrlGridSC1->beginUpdate();
  int rc = 0;
  if (dm->LoadBackupToWork(Selection()->SourceFolder()) != 0) {
    ui::Dialogs::error(this, TSelectiveBackup::LoadFailure(dm->ErrMsg));
    rc = -1;
  } else if (dm->WK_HizukeSetsumei()->IsOpen() && EntryCount() > 0) {
    SelectAll(true);
  }
  DBCtrlGridSC1->endUpdate();
  return rc;
}

// The folder is not used: the entries come from the work table that LoadData filled.
int TFormHizukeSRestore::ExecuteSelected(const QString&, QString& Error) {
  const int rc = LMCHizukeS()->RestoreSelectedAsNew();
  Error = LMCHizukeS()->ErrMsg;
  return rc;
}

}  // namespace lumera
