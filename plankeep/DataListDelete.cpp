/*
 * Deletes the ticked live plans. ReloadDataList rebuilds the live plan list, clears every tick and
 * reopens the grid, and it runs again after each deletion. The delete button enters the shared
 * Execute flow, and a second confirmation follows here.
 */
#include "plankeep/DataListDelete.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/ui/dialogs.h"

namespace lumera::plankeep {

using ui::Answer;
using ui::Dialogs;

TFormDeleteDataList::TFormDeleteDataList(QWidget* parent) : TFormControlDataList(parent) {
  setObjectName(QStringLiteral("FormDeleteDataList"));
  auto* row = new QHBoxLayout;
  auto* warn = new QLabel(QStringLiteral("現在稼動中の該当データを消去します。必要なら先にバックアップしてください。"), PanelBackup);
  warn->setObjectName(QStringLiteral("LabelWarning"));
  QPalette p = warn->palette();
  p.setColor(QPalette::WindowText, QColor(0xB0, 0x20, 0x20));
  warn->setPalette(p);
  BitBtnExecute = new QPushButton(QStringLiteral("削除"), PanelBackup);
  BitBtnExecute->setObjectName(QStringLiteral("BitBtnExecute"));
  BitBtnExecute->setAutoDefault(false);
  BitBtnExecute->setMinimumSize(QSize(130, 34));
  row->addWidget(warn, 1);
  row->addWidget(BitBtnExecute);
  PanelLayout()->addLayout(row);
  connect(BitBtnExecute, &QPushButton::clicked, this, [this] { Execute(BitBtnExecute); });
}

int TFormDeleteDataList::InitDataList() {
  SetTitle(QStringLiteral("看護計画表 データ管理/削除"));
  LabelExp->setText(QStringLiteral(" 本システムの看護計画表データを削除します"));
  return 0;
}

int TFormDeleteDataList::ReloadDataList() {
  if (List().MakeListKango() != 0) {
    ErrMsg = List().ErrMsg;
    // The grid is still reopened so it shows what the list table now holds.
    ReopenGrid();
    return -1;
  }
  // A deletion starts from nothing ticked: the user picks each plan to go.
  if (List().SetAllSelectChecks(false) != 0) {
    ErrMsg = List().ErrMsg;
    return -1;
  }
  return ReopenGrid();
}

int TFormDeleteDataList::ExecuteDataList(QPushButton*) {
  ErrMsg.clear();
  // This second question follows Execute's count confirmation. Declining reports the stop and
  // returns 0, so nothing more is shown.
  if (Dialogs::confirm(this, QStringLiteral("本当に削除してよろしいですか？")) != Answer::Yes) {
    Dialogs::information(this, QStringLiteral("処理を中止しました。"));
    return 0;
  }
  const int n = List().CountSelectedPlans(true);
  const int rc = WithProgress(QStringLiteral("削除しています"), n, [this] { return List().DeleteSelectedPlans(); });
  if (rc != 0)
    Dialogs::error(this, QStringLiteral("削除 異常終了") + QLatin1Char('\n') + List().ErrMsg);
  else
    Dialogs::information(this, QStringLiteral("削除 正常終了"));
  // The list is rebuilt whatever the outcome, so deleted plans drop out and every tick starts
  // cleared again.
  if (ReloadDataList() != 0) Dialogs::error(this, ErrMsg);
  return 0;
}

}  // namespace lumera::plankeep
