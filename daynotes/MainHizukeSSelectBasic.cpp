/*
 * Extends the maintenance window with selective backup and restore. A TSelectiveBackup holds the
 * folder panel and the individual 実行 button, and it reaches back into this window only through the
 * callbacks set in the constructor. Those callbacks check for an empty list, post and freeze the
 * grid, and run ExecuteSelected. The two select-all buttons under the list both lead to SelectAll,
 * which writes the ticks through the data module and then reopens the work table.
 */
#include "daynotes/MainHizukeSSelectBasic.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/SelectiveBackup.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "daynotes/LM_HizukeSetsumei.h"
#include "platform/ui/dialogs.h"

namespace lumera {

using ui::Dialogs;

TFormHizukeSMainteSelectBasic::TFormHizukeSMainteSelectBasic(const QStringList& Arguments, TSelectiveMode Mode,
                                                             const QString& Description, const QString& Arrow,
                                                             const QString& DirButtonName, QWidget* parent)
    : TFormHizukeSMainteBasic(Arguments, true, 13, 30, parent) {
  sel_ = new TSelectiveBackup(this, Mode, Description, Arrow, Qt::Vertical, DirButtonName);
  // Each callback captures this and uses DBCtrlGridSC1, which the base constructor has already
  // made, so the grid exists before sel_ can call any of them.
  sel_->IsEmpty = [this] { return EntryCount() == 0; };
  sel_->PostEdits = [this] { DBCtrlGridSC1->submit(); };
  sel_->Freeze = [this] { DBCtrlGridSC1->beginUpdate(); };
  sel_->Release = [this] { DBCtrlGridSC1->endUpdate(); };
  sel_->Run = [this](const QString& Folder, QString& Error) { return ExecuteSelected(Folder, Error); };

  BitBtnAllSel = new QPushButton(QStringLiteral("全てを選択"), Panel1);
  BitBtnAllSel->setObjectName(QStringLiteral("BitBtnAllSel"));
  BitBtnAllSelKaijo = new QPushButton(QStringLiteral("全てを選択解除"), Panel1);
  BitBtnAllSelKaijo->setObjectName(QStringLiteral("BitBtnAllSelKaijo"));
  for (QPushButton* b : {BitBtnAllSel, BitBtnAllSelKaijo}) {
    b->setAutoDefault(false);
    b->setMinimumSize(QSize(120, 30));
    // Both buttons share one slot, and BitBtnAllSelClick tells them apart by object name, so
    // renaming either object name changes which one selects.
    connect(b, &QPushButton::clicked, this, [this, b] { BitBtnAllSelClick(b); });
  }
  BitBtnAllSel->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
  BitBtnAllSelKaijo->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
  UnderList->addWidget(BitBtnAllSel);
  UnderList->addWidget(BitBtnAllSelKaijo);
  UnderList->addStretch();

  sel_->Panel3->setFixedWidth(400);
  SideLayout->addWidget(sel_->Panel3);
  SideLayout->addStretch();
  // Index 1 places the 実行 button second among the bottom buttons.
  BottomButtons->insertWidget(1, sel_->BitBtnKobetsuExecute);
  setFixedSize(800, 638);
}

TFormHizukeSMainteSelectBasic::~TFormHizukeSMainteSelectBasic() = default;

int TFormHizukeSMainteSelectBasic::PrepareData() { return sel_->PrepareData(ErrMsg); }

void TFormHizukeSMainteSelectBasic::BitBtnAllSelClick(QObject* Sender) {
  // Any other sender, including null, clears the ticks.
  SelectAll(Sender && Sender->objectName() == QLatin1String("BitBtnAllSel"));
}

void TFormHizukeSMainteSelectBasic::SelectAll(bool Checked) {
  TLMCHizukeS* dm = LMCHizukeS();
  if (!dm->WK_HizukeSetsumei()->IsOpen() || EntryCount() == 0) return;
  // Submitting first puts a row that is still being edited into the table before SetAllSelect
  // writes every row.
  DBCtrlGridSC1->submit();
  // Neither branch below returns early, so this beginUpdate is always matched by the endUpdate at
  // the end, whether the write failed or not.
  DBCtrlGridSC1->beginUpdate();
  if (dm->SetAllSelect(Checked) != 0)
    Dialogs::error(this, dm->ErrMsg);
  else
    dm->ReopenWork();
  // The cursor goes back to the first row on both the error and the success path.
  dm->WK_HizukeSetsumei()->First();
  DBCtrlGridSC1->endUpdate();
}

}  // namespace lumera
