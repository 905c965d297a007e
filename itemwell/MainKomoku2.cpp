/*
 * The maintenance window for care items and their details. Each button handler opens an input
 * window, calls the TLMCKomoku data module to change its work tables, then reopens the grid it
 * changed and puts the current record back on the edited item or detail. Each counted edit is
 * recorded with CountChange, under item or detail changes, for the base window. SaveData is the
 * base's step that writes the work tables to the masters. UpdateButtons enables buttons from the
 * number of items and details shown and from whether the master was read, and is called again
 * after most edits that change those numbers.
 */
#include "itemwell/MainKomoku2.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <exception>

#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "itemwell/KomokuInput.h"
#include "itemwell/LM_Komoku.h"
#include "itemwell/SelectKomokuMoveTo.h"
#include "itemwell/ShosaiInput.h"
#include "platform/ui/dialogs.h"

namespace lumera {

using ui::Answer;
using ui::Dialogs;

namespace {

// Field names used with Locate to put the current record back on an item, or on an item and
// detail, after the grid was reopened.
const QString kKomokuNO = QStringLiteral("項目番号");
const QString kShosaiNO = QStringLiteral("詳細番号");

// A null field gives an empty text, so the input windows get an empty box instead of a null value.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Auto default is off so that Enter in the window presses no button. The minimum height is 30; the
// width is 52 unless given, with 76 for the longer caption.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent, int minWidth = 52) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  b->setMinimumSize(QSize(minWidth, 30));
  return b;
}

// The group "表示順" with its two buttons.
QGroupBox* orderGroup(const QString& name, QPushButton* up, QPushButton* down, QWidget* parent) {
  auto* g = new QGroupBox(QStringLiteral("表示順"), parent);
  g->setObjectName(name);
  auto* lay = new QHBoxLayout(g);
  lay->setContentsMargins(6, 2, 6, 4);
  lay->setSpacing(4);
  lay->addWidget(up);
  lay->addWidget(down);
  return g;
}

}  // namespace

// buildButtons depends on the panels and layouts the base constructor made, and the input windows
// are made once and reused by every handler.
TFormKomokuMainte2::TFormKomokuMainte2(const QStringList& Arguments, QWidget* parent)
    : TFormKomokuBasic(Arguments, parent) {
  setObjectName(QStringLiteral("FormKomokuMainte2"));
  SetTitle(QStringLiteral("看護項目 メンテナンス"));
  buildButtons();
  // FormCreate: the two input windows, used for every input.
  komokuInput_ = new TFormKomokuInput(this);
  shosaiInput_ = new TFormShosaiInput(this);
}

TFormKomokuMainte2::~TFormKomokuMainte2() = default;

// Item buttons go on Panel1 and detail buttons on Panel2, each panel with its own display-order
// group of an up and a down button. The print button goes first in the bottom row.
void TFormKomokuMainte2::buildButtons() {
  BitBtnKNew = button(QStringLiteral("BitBtnKNew"), QStringLiteral("新規"), Panel1);
  BitBtnKCopy = button(QStringLiteral("BitBtnKCopy"), QStringLiteral("複製"), Panel1);
  BitBtnKModify = button(QStringLiteral("BitBtnKModify"), QStringLiteral("修正/削除"), Panel1, 76);
  BitBtnKUp = button(QStringLiteral("BitBtnKUp"), QStringLiteral("▲上へ"), Panel1, 52);
  BitBtnKDown = button(QStringLiteral("BitBtnKDown"), QStringLiteral("▼下へ"), Panel1, 52);
  GroupBoxKOrder = orderGroup(QStringLiteral("GroupBoxKOrder"), BitBtnKUp, BitBtnKDown, Panel1);
  for (QPushButton* b : {BitBtnKNew, BitBtnKCopy, BitBtnKModify}) KomokuButtons->addWidget(b);
  KomokuButtons->addStretch();
  KomokuSide->addWidget(GroupBoxKOrder);

  BitBtnSNew = button(QStringLiteral("BitBtnSNew"), QStringLiteral("新規"), Panel2);
  BitBtnSCopy = button(QStringLiteral("BitBtnSCopy"), QStringLiteral("複製"), Panel2);
  BitBtnSModify = button(QStringLiteral("BitBtnSModify"), QStringLiteral("修正/削除"), Panel2, 76);
  BitBtnSMoveToOtherKomoku = button(QStringLiteral("BitBtnSMoveToOtherKomoku"), QStringLiteral("移動"), Panel2);
  BitBtnSMoveToOtherKomoku->setToolTip(QStringLiteral("詳細を他の項目へ移動します"));
  BitBtnSUp = button(QStringLiteral("BitBtnSUp"), QStringLiteral("▲上へ"), Panel2, 52);
  BitBtnSDown = button(QStringLiteral("BitBtnSDown"), QStringLiteral("▼下へ"), Panel2, 52);
  GroupBoxSOrder = orderGroup(QStringLiteral("GroupBoxSOrder"), BitBtnSUp, BitBtnSDown, Panel2);
  for (QPushButton* b : {BitBtnSNew, BitBtnSCopy, BitBtnSModify, BitBtnSMoveToOtherKomoku}) ShosaiButtons->addWidget(b);
  ShosaiButtons->addStretch();
  ShosaiSide->addWidget(GroupBoxSOrder);

  BitBtnPrint = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("項目一覧印刷"), this);
  BitBtnPrint->setObjectName(QStringLiteral("BitBtnPrint"));
  BitBtnPrint->setAutoDefault(false);
  BitBtnPrint->setMinimumSize(QSize(140, 34));
  BottomButtons->insertWidget(0, BitBtnPrint);

  connect(BitBtnKNew, &QPushButton::clicked, this, &TFormKomokuMainte2::BitBtnKNewClick);
  connect(BitBtnKCopy, &QPushButton::clicked, this, &TFormKomokuMainte2::BitBtnKCopyClick);
  connect(BitBtnKModify, &QPushButton::clicked, this, &TFormKomokuMainte2::BitBtnKModifyClick);
  // Both buttons share one handler; the lambda passes the pressed button so the handler can tell
  // down from up by its object name.
  for (QPushButton* b : {BitBtnKUp, BitBtnKDown})
    connect(b, &QPushButton::clicked, this, [this, b] { BitBtnMove(b); });
  connect(BitBtnSNew, &QPushButton::clicked, this, &TFormKomokuMainte2::BitBtnSNewClick);
  connect(BitBtnSCopy, &QPushButton::clicked, this, &TFormKomokuMainte2::BitBtnSCopyClick);
  connect(BitBtnSModify, &QPushButton::clicked, this, &TFormKomokuMainte2::BitBtnSModifyClick);
  for (QPushButton* b : {BitBtnSUp, BitBtnSDown})
    connect(b, &QPushButton::clicked, this, [this, b] { BitBtnMoveS(b); });
  connect(BitBtnSMoveToOtherKomoku, &QPushButton::clicked, this, &TFormKomokuMainte2::BitBtnSMoveToOtherKomokuClick);
  connect(BitBtnPrint, &QPushButton::clicked, this, &TFormKomokuMainte2::BitBtnPrintClick);
  // Double clicks reach their handlers whatever the state of the buttons.
  connect(DBCtrlGridSCKomoku, &TDBCtrlGridSC::doubleClicked, this, [this] { DBCtrlGridSCKomokuDblClick(); });
  connect(DBCtrlGridShosai, &TDBCtrlGridSC::doubleClicked, this, [this] { DBCtrlGridShosaiDblClick(); });
  // With both counts at 0 every edit button starts disabled, and MasterRead alone decides the
  // new-item and print buttons.
  UpdateButtons(0, 0);
}

// Rows currently shown: every work item, but only the details of the opened item.
int TFormKomokuMainte2::komokuCount() const { return LMCKomoku()->WK_Komoku()->rowCount(); }
int TFormKomokuMainte2::shosaiCount() const { return LMCKomoku()->Q_KShosai()->rowCount(); }

// ---- the base's operations ------------------------------------------------------------------------

int TFormKomokuMainte2::PrepareData() {
  // Every load starts from no counted changes; this step cannot fail.
  ResetChanges();
  return 0;
}

int TFormKomokuMainte2::LoadData() {
  // The window is marked as not read before the buttons are updated, so UpdateButtons disables
  // every edit button including new item.
  if (LMCKomoku()->LoadMasterToWork() != 0) {
    SetMasterNotRead();
    UpdateButtons(0, 0);
    Dialogs::error(this, QStringLiteral("項目/詳細マスタ：読み込みエラー\n") + LMCKomoku()->ErrMsg);
    return -1;
  }
  // For a read-only load the text saying who edits the master is handed to the base before the
  // buttons are updated.
  if (LMCKomoku()->ReadOnly()) SetMasterReadOnly(LMCKomoku()->ReadOnlyText());
  UpdateButtons(komokuCount(), shosaiCount());
  return 0;
}

// Ten buttons are disabled first and then enabled by rule. The item buttons need an item and a
// read master; new detail needs an item; the other detail buttons also need a detail. For example,
// counts (3, 0) enable item modify, copy, up and down and detail new only. Detail handlers pass 1
// as the item count because an item must exist for them to run.
void TFormKomokuMainte2::UpdateButtons(int KomokuCount, int ShosaiCount) {
  for (QPushButton* b : {BitBtnKModify, BitBtnKCopy, BitBtnKUp, BitBtnKDown, BitBtnSModify, BitBtnSCopy, BitBtnSUp,
                         BitBtnSDown, BitBtnSNew, BitBtnSMoveToOtherKomoku})
    b->setEnabled(false);
  if (KomokuCount > 0 && MasterRead()) {
    for (QPushButton* b : {BitBtnKModify, BitBtnKCopy, BitBtnKUp, BitBtnKDown}) b->setEnabled(true);
    if (ShosaiCount > 0) {
      for (QPushButton* b : {BitBtnSModify, BitBtnSCopy, BitBtnSUp, BitBtnSDown, BitBtnSNew, BitBtnSMoveToOtherKomoku})
        b->setEnabled(true);
    } else {
      BitBtnSNew->setEnabled(true);
    }
  }
  // Without the master read there is nothing to add to or print.
  BitBtnKNew->setEnabled(MasterRead());
  BitBtnPrint->setEnabled(MasterRead() || MasterReadOnly());
  BitBtnEnd->setEnabled(true);
}

int TFormKomokuMainte2::SaveData(QString& Error) {
  // The grids are frozen while the module replaces the masters and released before the result is
  // read. Error receives ErrMsg whether or not the save succeeded.
  FreezeGrids();
  const int rc = LMCKomoku()->SaveWorkToMaster();
  ReleaseGrids();
  Error = LMCKomoku()->ErrMsg;
  return rc;
}

// ---- items ----------------------------------------------------------------------------------------

bool TFormKomokuMainte2::roomForKomoku() {
  // The limit is counted on the work items: with 20 present, new and copy are refused with a
  // message and nothing changes.
  if (komokuCount() < kMaxKomoku) return true;
  Dialogs::information(this, QStringLiteral("登録できる項目は") + QString::number(kMaxKomoku) +
                                 QStringLiteral("個までです。処理を中止します。"));
  return false;
}

void TFormKomokuMainte2::BitBtnKNewClick() {
  if (!roomForKomoku()) return;
  // An empty name and no delete button make the input window a new-item window.
  komokuInput_->EditKomoku->clear();
  komokuInput_->BitBtnDel->hide();
  if (komokuInput_->exec() != QDialog::Accepted) return;
  // The change is counted as soon as the window is accepted, before the module is asked to add.
  CountChange(KomokuChanges);
  TLMCKomoku* dm = LMCKomoku();
  int no = 0;
  if (dm->AddKomoku(komokuInput_->Name(), no) != 0) {
    Dialogs::error(this, QStringLiteral("項目：新規エラー\n") + dm->ErrMsg);
    return;
  }
  // The grid is reopened to show the new item. Details are passed as 0 because a new item has
  // none, and Last selects it since it has the highest display order.
  dm->ReopenKomoku();
  UpdateButtons(komokuCount(), 0);
  // The new item has the highest display order.
  dm->WK_Komoku()->Last();
}

void TFormKomokuMainte2::BitBtnKCopyClick() {
  if (!roomForKomoku()) return;
  if (Dialogs::confirm(this, QStringLiteral("関連する詳細もすべて複製します。よろしいですか")) != Answer::Yes) return;
  // The source is read before anything else, because after the add and Locate the current item is
  // the new one.
  const int source = CurrentKomokuNO();
  if (source <= 0) {
    Dialogs::error(this, QStringLiteral("項目：複製エラー\n項目を選択してください"));
    return;
  }
  TLMCKomoku* dm = LMCKomoku();
  // The copy starts with the source item's name, which the user may change.
  komokuInput_->EditKomoku->setText(text(dm->WK_Komoku()->CurrentValue(QStringLiteral("項目名称"))));
  komokuInput_->BitBtnDel->hide();
  if (komokuInput_->exec() != QDialog::Accepted) return;
  CountChange(KomokuChanges);
  int no = 0;
  if (dm->AddKomoku(komokuInput_->Name(), no) != 0) {
    Dialogs::error(this, QStringLiteral("項目：新規エラー\n") + dm->ErrMsg);
    return;
  }
  dm->ReopenKomoku();
  // Locate makes the new item current; CopyShosai then gives it the source's details under the
  // same detail numbers.
  dm->WK_Komoku()->Locate(kKomokuNO, no);
  if (dm->CopyShosai(source, no) != 0) {
    Dialogs::error(this, QStringLiteral("項目：詳細の複製エラー\n") + dm->ErrMsg);
    return;
  }
  // ReopenShosai returns the number of copied details, which decides the detail buttons.
  UpdateButtons(1, dm->ReopenShosai());
}

void TFormKomokuMainte2::BitBtnKModifyClick() {
  const int item = CurrentKomokuNO();
  if (item <= 0) {
    Dialogs::error(this, QStringLiteral("項目：修正エラー\n項目を選択してください"));
    return;
  }
  TLMCKomoku* dm = LMCKomoku();
  komokuInput_->EditKomoku->setText(text(dm->WK_Komoku()->CurrentValue(QStringLiteral("項目名称"))));
  komokuInput_->BitBtnDel->show();
  const int r = komokuInput_->exec();
  if (r == QDialog::Accepted) {
    CountChange(KomokuChanges);
    if (dm->RenameKomoku(item, komokuInput_->Name()) != 0) {
      Dialogs::error(this, QStringLiteral("項目：新規エラー\n") + dm->ErrMsg);
      return;
    }
    dm->ReopenKomoku();
    dm->WK_Komoku()->Locate(kKomokuNO, item);
  } else if (r == TMasterInput::kResultDelete) {
    CountChange(KomokuChanges);
    if (dm->DeleteKomoku(item) != 0) {
      Dialogs::error(this, QStringLiteral("項目：削除エラー\n") + dm->ErrMsg);
      return;
    }
    dm->ReopenKomoku();
    if (dm->DeleteShosaiOf(item) != 0) {
      Dialogs::error(this, QStringLiteral("項目： 関連する詳細の削除エラー\n") + dm->ErrMsg);
      return;
    }
    dm->ReopenShosai();
    UpdateButtons(komokuCount(), shosaiCount());
  }
}

// The item change is counted first. The grids are frozen and the data-change link detached while
// the orders are exchanged and the grid reopened, then reattached in reverse order. Locate by item
// number keeps the moved item current: item 5 at display order 2 moved up goes to order 1 and
// stays selected.
void TFormKomokuMainte2::BitBtnMove(QObject* Sender) {
  CountChange(KomokuChanges);
  FreezeGrids();
  DetachKomokuDataChange();
  TLMCKomoku* dm = LMCKomoku();
  const int item = CurrentKomokuNO();
  // Any sender not named BitBtnKDown, a null one included, moves the item up.
  const bool down = Sender && Sender->objectName() == QLatin1String("BitBtnKDown");
  if ((down ? dm->MoveKomokuDown(item) : dm->MoveKomokuUp(item)) != 0) {
    Dialogs::error(this, QStringLiteral("エラー：") + dm->ErrMsg);
  } else {
    dm->ReopenKomoku();
    dm->WK_Komoku()->Locate(kKomokuNO, item);
  }
  AttachKomokuDataChange();
  ReleaseGrids();
}

// ---- details --------------------------------------------------------------------------------------

void TFormKomokuMainte2::gotoLastShosai() { LMCKomoku()->Q_KShosai()->Last(); }

// The current detail's four text fields, used to prefill the input window and to carry a detail to
// another item.
TFormKomokuMainte2::Shosai TFormKomokuMainte2::currentShosai() const {
  const WorkTableModel* d = LMCKomoku()->Q_KShosai();
  return {text(d->CurrentValue(QStringLiteral("詳細名称"))), text(d->CurrentValue(QStringLiteral("患者向"))),
          text(d->CurrentValue(QStringLiteral("職員向"))), text(d->CurrentValue(QStringLiteral("画像番号1")))};
}

void TFormKomokuMainte2::BitBtnSNewClick() {
  const int item = CurrentKomokuNO();
  if (item <= 0) {
    Dialogs::error(this, QStringLiteral("項目：選択エラー\n項目を選択してください"));
    return;
  }
  // Four empty fields make the input window a new-detail window.
  shosaiInput_->SetDetail({}, {}, {}, {});
  shosaiInput_->BitBtnDel->hide();
  if (shosaiInput_->exec() != QDialog::Accepted) return;
  CountChange(ShosaiChanges);
  TLMCKomoku* dm = LMCKomoku();
  if (dm->AddShosai(item, shosaiInput_->Name(), shosaiInput_->Kanja(), shosaiInput_->Shokuin(), shosaiInput_->Gazo()) != 0) {
    Dialogs::error(this, QStringLiteral("項目：新規エラー\n") + dm->ErrMsg);
    return;
  }
  // The new detail comes after the item's last one, so Last selects it once the grid is reopened.
  UpdateButtons(1, dm->ReopenShosai());
  gotoLastShosai();
}

void TFormKomokuMainte2::BitBtnSCopyClick() {
  const int item = CurrentKomokuNO();
  if (item <= 0) {
    Dialogs::error(this, QStringLiteral("詳細：選択エラー\n項目を選択してください"));
    return;
  }
  TLMCKomoku* dm = LMCKomoku();
  // A copy is added to the same item as a new detail with the next detail number; the original
  // stays.
  const Shosai current = currentShosai();
  shosaiInput_->SetDetail(current.name, current.kanja, current.shokuin, current.gazo);
  shosaiInput_->BitBtnDel->hide();
  if (shosaiInput_->exec() != QDialog::Accepted) return;
  CountChange(ShosaiChanges);
  if (dm->AddShosai(item, shosaiInput_->Name(), shosaiInput_->Kanja(), shosaiInput_->Shokuin(), shosaiInput_->Gazo()) != 0) {
    Dialogs::error(this, QStringLiteral("項目：複製エラー\n") + dm->ErrMsg);
    return;
  }
  dm->ReopenShosai();
  gotoLastShosai();
}

void TFormKomokuMainte2::BitBtnSModifyClick() {
  const int item = CurrentKomokuNO();
  if (item <= 0) {
    Dialogs::error(this, QStringLiteral("詳細：選択エラー\n項目を選択してください"));
    return;
  }
  TLMCKomoku* dm = LMCKomoku();
  // The detail number is read before the window opens so the edited detail can be made current
  // again after the reopen.
  const int detail = CurrentShosaiNO();
  const Shosai current = currentShosai();
  shosaiInput_->SetDetail(current.name, current.kanja, current.shokuin, current.gazo);
  shosaiInput_->BitBtnDel->show();
  const int r = shosaiInput_->exec();
  if (r == QDialog::Accepted) {
    CountChange(ShosaiChanges);
    if (dm->UpdateShosai(item, detail, shosaiInput_->Name(), shosaiInput_->Kanja(), shosaiInput_->Shokuin(),
                         shosaiInput_->Gazo()) != 0) {
      Dialogs::error(this, QStringLiteral("詳細：修正エラー\n") + dm->ErrMsg);
      return;
    }
    UpdateButtons(1, dm->ReopenShosai());
    dm->Q_KShosai()->Locate(kShosaiNO, detail);
  } else if (r == TMasterInput::kResultDelete) {
    CountChange(ShosaiChanges);
    if (dm->DeleteShosai(item, detail) != 0) {
      Dialogs::error(this, QStringLiteral("詳細：削除エラー\n") + dm->ErrMsg);
      return;
    }
    UpdateButtons(1, dm->ReopenShosai());
  }
}

void TFormKomokuMainte2::BitBtnMoveS(QObject* Sender) {
  CountChange(ShosaiChanges);
  FreezeGrids();
  TLMCKomoku* dm = LMCKomoku();
  const int item = CurrentKomokuNO();
  const int detail = CurrentShosaiNO();
  const bool down = Sender && Sender->objectName() == QLatin1String("BitBtnSDown");
  if ((down ? dm->MoveShosaiDown(item, detail) : dm->MoveShosaiUp(item, detail)) != 0)
    Dialogs::error(this, QStringLiteral("エラー：") + dm->ErrMsg);
  else
    dm->ReopenShosai();
  // Relocation by item and detail number runs after success and failure alike, so the same detail
  // stays current either way.
  dm->Q_KShosai()->Locate({{kKomokuNO, item}, {kShosaiNO, detail}});
  ReleaseGrids();
}

// The moved detail's item, number and fields are captured before the selection window opens. The
// target is read afterwards as the current item of the table handed to that window. A move is an
// add to the target followed by a delete from the source; ErrMsg is from whichever failed, and the
// change is counted only when both succeed.
void TFormKomokuMainte2::BitBtnSMoveToOtherKomokuClick() {
  TLMCKomoku* dm = LMCKomoku();
  DBCtrlGridShosai->beginUpdate();
  const int item = CurrentKomokuNO();
  const int detail = CurrentShosaiNO();
  const Shosai moved = currentShosai();
  int chosen = QDialog::Rejected;
  {
    // The selection window lives only in this block and is gone before the tables are edited.
    TFormSelectKomokuMoveTo select(this);
    select.SetKomoku(dm->WK_Komoku());
    chosen = select.exec();
  }
  if (chosen == QDialog::Accepted) {
    const int target = CurrentKomokuNO();
    if (dm->AddShosai(target, moved.name, moved.kanja, moved.shokuin, moved.gazo) != 0 ||
        dm->DeleteShosai(item, detail) != 0) {
      Dialogs::error(this, dm->ErrMsg);
    } else {
      CountChange(ShosaiChanges);
      UpdateButtons(1, dm->ReopenShosai());
      gotoLastShosai();
    }
  }
  DBCtrlGridShosai->endUpdate();
}

// ---- the rest -------------------------------------------------------------------------------------

void TFormKomokuMainte2::BitBtnPrintClick() {
  TLMCKomoku* dm = LMCKomoku();
  // The current rows are kept and set back after the print, so the grids show the same records as
  // before it.
  const int komokuRow = dm->WK_Komoku()->CurrentRow();
  const int shosaiRow = dm->Q_KShosai()->CurrentRow();
  FreezeGrids();
  DetachKomokuDataChange();
  // The module's print output is given this window as its parent.
  dm->Output.parent = this;
  if (dm->PrintKomokuList() != 0) Dialogs::error(this, QStringLiteral("項目データ印刷エラー：") + dm->ErrMsg);
  dm->WK_Komoku()->SetCurrentRow(komokuRow);
  dm->Q_KShosai()->SetCurrentRow(shosaiRow);
  ReleaseGrids();
  AttachKomokuDataChange();
}

// A double click on an empty grid adds an item; otherwise it opens the current one for change or
// deletion.
void TFormKomokuMainte2::DBCtrlGridSCKomokuDblClick() {
  if (komokuCount() == 0)
    BitBtnKNewClick();
  else
    BitBtnKModifyClick();
}

// The same rule for details: add when the opened item has none, otherwise change or delete the
// current detail.
void TFormKomokuMainte2::DBCtrlGridShosaiDblClick() {
  if (shosaiCount() == 0)
    BitBtnSNewClick();
  else
    BitBtnSModifyClick();
}

}  // namespace lumera
