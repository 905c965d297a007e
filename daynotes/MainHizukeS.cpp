/*
 * Adds the maintenance buttons (new, rename or delete, up and down) beside the base window's list
 * and routes each to the window's data module. Every edit goes to the work table, after which the
 * window reopens the work table and, where the entry still exists, finds it again by its code so
 * the list's current record stays on it. PrepareData loads the master when the window is shown and
 * sets the window's state by the result, and SaveData hands the work table to SaveWorkToMaster.
 * Each accepted input or move is counted by CountChange, also when the edit then fails.
 */
#include "daynotes/MainHizukeS.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "daynotes/HizukeSInput.h"
#include "daynotes/LM_HizukeSetsumei.h"
#include "platform/ui/dialogs.h"

namespace lumera {

using ui::Dialogs;

namespace {

// Field name of the entry code in the work table; locateCode searches it after each reopen.
const QString kCode = QStringLiteral("説明コード");

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // No button becomes the default by taking the focus, so Enter stays with 修正/削除 alone.
  b->setAutoDefault(false);
  b->setMinimumSize(QSize(108, 34));
  return b;
}

// The list's current entry again after a reopen (found by its code, stored as text).
void locateCode(WorkTableModel* model, int code) { model->Locate(kCode, QString::number(code)); }

}  // namespace

// No tick boxes and 15 panels of 29 each: the base fixes the list's height at 15 * 29 = 435 plus
// twice the grid's frame width.
TFormHizukeSMainte::TFormHizukeSMainte(const QStringList& Arguments, QWidget* parent)
    : TFormHizukeSMainteBasic(Arguments, false, 15, 29, parent) {
  setObjectName(QStringLiteral("FormHizukeSMainte"));
  BitBtnHSNew = button(QStringLiteral("BitBtnHSNew"), QStringLiteral("新規"), this);
  BitBtnHSModify = button(QStringLiteral("BitBtnHSModify"), QStringLiteral("修正/削除"), this);
  // Enter runs 修正/削除.
  BitBtnHSModify->setDefault(true);
  BitBtnKUp = button(QStringLiteral("BitBtnKUp"), QStringLiteral("▲上へ"), this);
  BitBtnKDown = button(QStringLiteral("BitBtnKDown"), QStringLiteral("▼下へ"), this);
  GroupBoxOrder = new QGroupBox(QStringLiteral("表示順"), this);
  GroupBoxOrder->setObjectName(QStringLiteral("GroupBoxOrder"));
  auto* order = new QVBoxLayout(GroupBoxOrder);
  order->setContentsMargins(8, 6, 8, 8);
  order->setSpacing(6);
  order->addWidget(BitBtnKUp);
  order->addWidget(BitBtnKDown);
  SideLayout->addSpacing(24);
  SideLayout->addWidget(BitBtnHSNew);
  SideLayout->addWidget(BitBtnHSModify);
  SideLayout->addSpacing(16);
  SideLayout->addWidget(GroupBoxOrder);
  SideLayout->addStretch();
  setFixedSize(481, 641);

  connect(BitBtnHSNew, &QPushButton::clicked, this, &TFormHizukeSMainte::BitBtnHSNewClick);
  connect(BitBtnHSModify, &QPushButton::clicked, this, &TFormHizukeSMainte::BitBtnHSModifyClick);
  // One slot serves both buttons; BitBtnMove tells them apart by the object name button() gave, so
  // those names must stay as they are.
  for (QPushButton* b : {BitBtnKUp, BitBtnKDown})
    connect(b, &QPushButton::clicked, this, [this, b] { BitBtnMove(b); });
  connect(DBCtrlGridSC1, &TDBCtrlGridSC::doubleClicked, this, [this] { DBCtrlGridSC1DblClick(); });

  // FormCreate: the one input window used for every input.
  input_ = new TFormHizukeSInput(this);
  UpdateButtons();
}

TFormHizukeSMainte::~TFormHizukeSMainte() = default;

int TFormHizukeSMainte::PrepareData() {
  // A load starts with no counted change.
  ResetChanges();
  if (LMCHizukeS()->LoadMasterToWork() != 0) {
    // Marks the master as not read, so UpdateButtons disables every button, 新規 included.
    SetMasterNotRead();
    UpdateButtons();
    Dialogs::error(this, LMCHizukeS()->ErrMsg);
  } else if (LMCHizukeS()->ReadOnly()) {
    SetMasterReadOnly(LMCHizukeS()->ReadOnlyText());
  }
  UpdateButtons();
  // Returns 0 even after a failed load: the failure has just been shown here, and a nonzero result
  // would make FormShow raise a second error from the base's ErrMsg.
  return 0;
}

// Rename, delete and the moves need a loaded master with at least one entry; 新規 needs only the
// loaded master. Example: an empty master that loaded enables 新規 alone.
void TFormHizukeSMainte::UpdateButtons() {
  const bool any = MasterRead() && EntryCount() > 0;
  for (QPushButton* b : {BitBtnHSModify, BitBtnKUp, BitBtnKDown}) b->setEnabled(any);
  BitBtnHSNew->setEnabled(MasterRead());
}

int TFormHizukeSMainte::SaveData(QString& Error) {
  // The grid is held between beginUpdate and endUpdate around the save, and endUpdate runs
  // whatever the save returns.
  DBCtrlGridSC1->beginUpdate();
  const int rc = LMCHizukeS()->SaveWorkToMaster();
  DBCtrlGridSC1->endUpdate();
  // ErrMsg is passed on whether or not the save failed; rc alone tells failure.
  Error = LMCHizukeS()->ErrMsg;
  return rc;
}

void TFormHizukeSMainte::BitBtnHSNewClick() {
  input_->EditKomoku->clear();
  // The input window is shared, and the modify path shows its delete button, so it is hidden again
  // here.
  input_->BitBtnDel->hide();
  if (input_->exec() != QDialog::Accepted) return;
  // Counted before AddSetsumei runs, so a failed add still counts as a change.
  CountChange();
  TLMCHizukeS* dm = LMCHizukeS();
  if (dm->AddSetsumei(input_->Text()) != 0) {
    Dialogs::error(this, QStringLiteral("日付説明：新規エラー\n") + dm->ErrMsg);
  } else if (dm->ReopenWork() > 0) {
    // The new entry has the highest display order.
    dm->WK_HizukeSetsumei()->Last();
  }
  UpdateButtons();
}

void TFormHizukeSMainte::BitBtnHSModifyClick() {
  TLMCHizukeS* dm = LMCHizukeS();
  // Shown before the code check, so it stays shown if no entry is current.
  input_->BitBtnDel->show();
  // CurrentCode gives 0 when there is no current entry, which is refused here before the input
  // window opens.
  const int code = dm->CurrentCode();
  if (code <= 0) {
    Dialogs::error(this, QStringLiteral("日付説明：選択エラー\n項目を選択してください"));
    UpdateButtons();
    return;
  }
  input_->EditKomoku->setText(dm->WK_HizukeSetsumei()->CurrentValue(QStringLiteral("説明")).toString());
  // Three outcomes: Accepted renames, kResultDelete deletes, any other result changes nothing and
  // counts nothing.
  const int r = input_->exec();
  if (r == QDialog::Accepted) {
    CountChange();
    if (dm->RenameSetsumei(code, input_->Text()) != 0) {
      Dialogs::error(this, QStringLiteral("説明：新規エラー\n") + dm->ErrMsg);
    } else {
      dm->ReopenWork();
      locateCode(dm->WK_HizukeSetsumei(), code);
    }
  } else if (r == TMasterInput::kResultDelete) {
    CountChange();
    if (dm->DeleteSetsumei(code) != 0)
      Dialogs::error(this, QStringLiteral("項目：削除エラー\n") + dm->ErrMsg);
    else
      dm->ReopenWork();
  }
  UpdateButtons();
}

void TFormHizukeSMainte::BitBtnMove(QObject* Sender) {
  // A move counts even where nothing moves (the first up, the last down).
  CountChange();
  TLMCHizukeS* dm = LMCHizukeS();
  DBCtrlGridSC1->beginUpdate();
  // Taken before the move, so that after the reopen the same entry is found at its new place;
  // example: code 5 third in the list moves down and is found fourth.
  const int code = dm->CurrentCode();
  // A null sender or any other name counts as up.
  const bool down = Sender && Sender->objectName() == QLatin1String("BitBtnKDown");
  if ((down ? dm->MoveSetsumeiDown() : dm->MoveSetsumeiUp()) != 0) {
    Dialogs::error(this, QStringLiteral("エラー：") + dm->ErrMsg);
  } else {
    dm->ReopenWork();
    locateCode(dm->WK_HizukeSetsumei(), code);
  }
  DBCtrlGridSC1->endUpdate();
}

void TFormHizukeSMainte::DBCtrlGridSC1DblClick() {
  // An empty list ignores the double click instead of showing the selection error of
  // BitBtnHSModifyClick.
  if (EntryCount() == 0) return;
  BitBtnHSModifyClick();
}

}  // namespace lumera
