#pragma once
// The selective backup of care items: the ticked items and details of the masters go as tables
// D_項目情報 and D_項目詳細 into a folder of the user's choice.
#include "itemwell/MainKomokuSelectBasic.h"

namespace lumera {

class TFormKomokuMainteBKUP : public TFormKomokuSelectBasic {
  Q_OBJECT
 public:
  TFormKomokuMainteBKUP(const QStringList& Arguments, QWidget* parent = nullptr);

 protected:
  int LoadData() override;
  int ExecuteSelected(const QString& Folder, QString& Error) override;
};

}  // namespace lumera
