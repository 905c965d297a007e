/*
 * Lists the care items of a chosen backup and adds the ticked ones to the masters as new items.
 * The selection panel's reload runs LoadData, which fills the work item table from the chosen
 * folder while both grids are frozen and the item list's after-scroll handler is off. 実行 hands the
 * folder to the data module's restore-as-new step and passes its message back.
 */
#include "itemwell/MainKomokuRestore.h"

#include "common/SelectiveBackup.h"
#include "common/WorkTableModel.h"
#include "itemwell/LM_Komoku.h"
#include "platform/ui/dialogs.h"

namespace lumera {

TFormKomokuMainteRestore::TFormKomokuMainteRestore(const QStringList& Arguments, QWidget* parent)
    : TFormKomokuSelectBasic(Arguments, TSelectiveMode::Restore,
                             QStringLiteral("バックアップした看護項目マスタについて、選択したデータを新規追加で回復します。"),
                             QStringLiteral("→"), parent) {
  setObjectName(QStringLiteral("FormKomokuMainteRestore"));
  SetTitle(QStringLiteral("看護項目 個別回復（追加）"));
  // The folder panel's reload uses this window's own LoadData, so a new folder goes through the
  // same freeze and detach steps.
  Selection()->Reload = [this] { return LoadData(); };
}

int TFormKomokuMainteRestore::LoadData() {
  TLMCKomoku* dm = LMCKomoku();
  FreezeGrids();
  // The item list is repositioned below: its after-scroll handler waits until then.
  DetachKomokuDataChange();
  int rc = 0;
  // On a failed load the grids are still released and the handler is attached again below, so the
  // window stays usable; the caller gets -1.
  if (dm->LoadBackupToWork(Selection()->SourceFolder()) != 0) {
    ui::Dialogs::error(this, TSelectiveBackup::LoadFailure(dm->ErrMsg));
    rc = -1;
  } else if (dm->WK_Komoku()->IsOpen()) {
    // The list is moved back to its first item while the handler is off, so the detail grid is not
    // refilled during the move.
    dm->WK_Komoku()->First();
  }
  AttachKomokuDataChange();
  ReleaseGrids();
  return rc;
}

int TFormKomokuMainteRestore::ExecuteSelected(const QString& Folder, QString& Error) {
  const int rc = LMCKomoku()->RestoreSelectedAsNew(Folder);
  Error = LMCKomoku()->ErrMsg;
  return rc;
}

}  // namespace lumera
