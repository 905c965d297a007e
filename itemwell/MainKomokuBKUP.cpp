#include "itemwell/MainKomokuBKUP.h"

#include <QKeySequence>
#include <QPushButton>

#include "common/SelectiveBackup.h"
#include "common/WorkTableModel.h"
#include "itemwell/LM_Komoku.h"
#include "platform/ui/dialogs.h"

namespace lumera {

TFormKomokuMainteBKUP::TFormKomokuMainteBKUP(const QStringList& Arguments, QWidget* parent)
    : TFormKomokuSelectBasic(Arguments, TSelectiveMode::Backup,
                             QStringLiteral("本システムの看護項目マスタについて、選択したデータを他のフォルダ・FDなどの媒体にバックアップします"),
                             QStringLiteral("←"), parent) {
  setObjectName(QStringLiteral("FormKomokuMainteBKUP"));
  SetTitle(QStringLiteral("看護項目 個別バックアップ"));
  // Esc opens the folder dialog here (the folder button is the window's cancel key); 終了 or
  // the close box end the window.
  Selection()->BitBtnSelectDir->setShortcut(QKeySequence(Qt::Key_Escape));
}

int TFormKomokuMainteBKUP::LoadData() {
  TLMCKomoku* dm = LMCKomoku();
  if (dm->LoadMasterToWork() != 0) {
    ui::Dialogs::error(this, QStringLiteral("項目/詳細マスタ：読み込みエラー\n") + dm->ErrMsg);
    return -1;
  }
  dm->WK_Komoku()->First();
  return 0;
}

int TFormKomokuMainteBKUP::ExecuteSelected(const QString& Folder, QString& Error) {
  const int rc = LMCKomoku()->BackupSelected(Folder);
  Error = LMCKomoku()->ErrMsg;
  return rc;
}

}  // namespace lumera
