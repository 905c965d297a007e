#pragma once
// The selective restore of care items: backed-up item tables, from a folder or from the
// automatic backup of a day, are listed, and the ticked items with their ticked details are added
// to the masters as new items.
#include "itemwell/MainKomokuSelectBasic.h"

namespace lumera {

class TFormKomokuMainteRestore : public TFormKomokuSelectBasic {
  Q_OBJECT
 public:
  TFormKomokuMainteRestore(const QStringList& Arguments, QWidget* parent = nullptr);

  int LoadData() override;

 protected:
  int ExecuteSelected(const QString& Folder, QString& Error) override;
};

}  // namespace lumera
