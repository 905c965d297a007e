/*
 * Builds a modal choice window over the caller's item list: a title band, a prompt, a one-column
 * item grid set up by the shared item grid setup, and 選択 and キャンセル buttons. SetKomoku binds the
 * grid to the caller's work table, so the row made current here is current there too. 選択, or a
 * double click on a record, accepts the dialog and キャンセル rejects it.
 */
#include "itemwell/SelectKomokuMoveTo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/MasterWindow.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "itemwell/ItemwellLook.h"
#include "itemwell/MainKomokuBasic.h"

namespace lumera {

TFormSelectKomokuMoveTo::TFormSelectKomokuMoveTo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("FormSelectKomokuMoveTo"));
  // The dialog takes the calling window's font so that its text matches the caller's.
  if (parent) setFont(parent->font());
  itemwell::PaintWindow(this);
  const TitleBand tb = MakeTitleBand(this, QStringLiteral("看護項目 メンテナンス/詳細移動"));
  tb.band->setColor(itemwell::kNavy);
  LabelTitle = tb.title;
  setWindowTitle(QStringLiteral("Lumera ") + LabelTitle->text());

  auto* prompt = new QLabel(QStringLiteral("移動先の項目を選択してください"), this);
  QFont bold = prompt->font();
  bold.setBold(true);
  prompt->setFont(bold);

  auto* card = itemwell::Card(QStringLiteral("Panel1"), this);
  DBCtrlGridSC1 = new TDBCtrlGridSC(card);
  DBCtrlGridSC1->setObjectName(QStringLiteral("DBCtrlGridSC1"));
  // Sixteen panels at the default row height with no owner, so the records get no tick boxes.
  TFormKomokuBasic::SetupKomokuGrid(DBCtrlGridSC1, 16);
  auto* cardLay = new QVBoxLayout(card);
  cardLay->setContentsMargins(10, 8, 10, 10);
  cardLay->setSpacing(4);
  cardLay->addWidget(itemwell::ColumnHeading(QStringLiteral("Label3"), QStringLiteral("名  称"), card));
  cardLay->addWidget(DBCtrlGridSC1);

  BitBtnSelect = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("選択"), this);
  BitBtnSelect->setObjectName(QStringLiteral("BitBtnSelect"));
  // 選択 is the default button, so Enter accepts. キャンセル is kept from becoming the default when it
  // has focus.
  BitBtnSelect->setDefault(true);
  BitBtnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("キャンセル"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
  BitBtnCancel->setAutoDefault(false);
  for (QPushButton* b : {BitBtnSelect, BitBtnCancel}) b->setMinimumSize(QSize(110, 34));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtnSelect);
  buttons->addWidget(BitBtnCancel);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(18, 12, 18, 16);
  body->setSpacing(10);
  body->addWidget(prompt);
  body->addWidget(card, 1);
  body->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(tb.band);
  outer->addLayout(body, 1);
  setFixedSize(594, 661);

  connect(BitBtnSelect, &QPushButton::clicked, this, &TFormSelectKomokuMoveTo::BitBtnSelectClick);
  connect(BitBtnCancel, &QPushButton::clicked, this, &TFormSelectKomokuMoveTo::BitBtnCancelClick);
  // A double click outside the records gives a negative row and does nothing.
  connect(DBCtrlGridSC1, &TDBCtrlGridSC::doubleClicked, this, [this](int row) {
    if (row >= 0) BitBtnSelectClick();
  });
}

void TFormSelectKomokuMoveTo::SetKomoku(WorkTableModel* Komoku) {
  komoku_ = Komoku;
  // The grid is bound to the caller's own model, so moving the current record here moves it in the
  // calling window.
  BindCurrentRecord(DBCtrlGridSC1, Komoku);
}

void TFormSelectKomokuMoveTo::BitBtnSelectClick() { accept(); }

void TFormSelectKomokuMoveTo::BitBtnCancelClick() { reject(); }

}  // namespace lumera
