/*
 * Builds the tick-selection form of the item window. The base is built with ticks; a
 * TSelectiveBackup gets callbacks for its empty test, for posting grid edits, for freezing and for
 * 実行; and its folder panel and execute button go into the base's layouts. Tick clicks from the
 * base arrive through TickClicked and go to the item or detail handler. These write the tick to
 * the work tables and keep item and detail ticks in step.
 */
#include "itemwell/MainKomokuSelectBasic.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/SelectiveBackup.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "itemwell/ItemwellLook.h"
#include "itemwell/LM_Komoku.h"
#include "platform/ui/dialogs.h"

namespace lumera {

using ui::Dialogs;

TFormKomokuSelectBasic::TFormKomokuSelectBasic(const QStringList& Arguments, TSelectiveMode Mode,
                                               const QString& Description, const QString& Arrow, QWidget* parent)
    : TFormKomokuBasic(Arguments, parent, true) {
  sel_ = new TSelectiveBackup(this, Mode, Description, Arrow, Qt::Horizontal);
  TLMCKomoku* dm = LMCKomoku();
  // The selection counts as empty only when neither the item list nor the detail query has a row.
  sel_->IsEmpty = [dm] { return dm->WK_Komoku()->rowCount() == 0 && dm->Q_KShosai()->rowCount() == 0; };
  sel_->PostEdits = [this] {
    DBCtrlGridSCKomoku->submit();
    DBCtrlGridShosai->submit();
  };
  sel_->Freeze = [this] { FreezeGrids(); };
  sel_->Release = [this] { ReleaseGrids(); };
  // 実行 ends in ExecuteSelected, which each derived window fills in with its own data module step.
  sel_->Run = [this](const QString& Folder, QString& Error) { return ExecuteSelected(Folder, Error); };

  // The panels move down to make room for the folders.
  Body->insertWidget(0, sel_->Panel3);
  Label9 = new QLabel(QStringLiteral("(注)画像ファイルはバックアップ対象外です。"), this);
  Label9->setObjectName(QStringLiteral("Label9"));
  QFont f = Label9->font();
  f.setBold(true);
  Label9->setFont(f);
  QPalette pal = Label9->palette();
  pal.setColor(QPalette::WindowText, itemwell::kWarningColor);
  Label9->setPalette(pal);
  BottomButtons->insertWidget(0, Label9);
  // With Label9 now at index 0, index 2 puts the execute button after the first item the base
  // placed in the foot row.
  BottomButtons->insertWidget(2, sel_->BitBtnKobetsuExecute);
  // As the maintenance window, unless the folder panel needs more.
  setFixedSize(994, std::max(727, layout()->minimumSize().height()));
}

TFormKomokuSelectBasic::~TFormKomokuSelectBasic() = default;

int TFormKomokuSelectBasic::PrepareData() { return sel_->PrepareData(ErrMsg); }

void TFormKomokuSelectBasic::TickClicked(bool Shosai, int Row, const QVariant& Value) {
  if (Shosai)
    DBCheckBoxShosaiSelectClick(Row, Value.toBool());
  else
    DBCheckBoxKamokuSelectClick(Row, Value.toBool());
}

void TFormKomokuSelectBasic::DBCheckBoxKamokuSelectClick(int Row, bool Checked) {
  TLMCKomoku* dm = LMCKomoku();
  WorkTableModel* items = dm->WK_Komoku();
  // The item number is read before the tick changes, because the details are found by it below.
  const int item = items->Value(Row, QStringLiteral("項目番号")).toInt();
  if (!items->SetChecked(Row, Checked)) {
    Dialogs::error(this, QStringLiteral("選択更新エラー") + QStringLiteral("\n") + items->ErrMsg);
    return;
  }
  // Every detail of the item takes the item's state.
  if (dm->SetShosaiSelectOf(item, Checked) != 0) {
    Dialogs::error(this, dm->ErrMsg);
    return;
  }
  // The detail query is reopened to show the new ticks. Its current row index is saved and set
  // again so the detail grid keeps its place, and the grid does not repaint in between.
  DBCtrlGridShosai->beginUpdate();
  const int current = dm->Q_KShosai()->CurrentRow();
  dm->ReopenShosai();
  dm->Q_KShosai()->SetCurrentRow(current);
  DBCtrlGridShosai->endUpdate();
}

void TFormKomokuSelectBasic::DBCheckBoxShosaiSelectClick(int Row, bool Checked) {
  TLMCKomoku* dm = LMCKomoku();
  if (!dm->Q_KShosai()->SetChecked(Row, Checked)) {
    Dialogs::error(this, QStringLiteral("選択更新エラー") + QStringLiteral("\n") + dm->Q_KShosai()->ErrMsg);
    return;
  }
  // A detail chosen for an item not ticked makes the item partly chosen.
  WorkTableModel* items = dm->WK_Komoku();
  const int itemRow = items->CurrentRow();
  // An empty QVariant is the partly chosen state, and an item already ticked true is left as it
  // is. Unticking a detail never changes its item.
  if (Checked && itemRow >= 0 && items->Checked(itemRow) != QVariant(true)) {
    if (!items->SetChecked(itemRow, QVariant()))
      Dialogs::error(this, QStringLiteral("選択更新エラー") + QStringLiteral("\n") + items->ErrMsg);
  }
}

}  // namespace lumera
