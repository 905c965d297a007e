#pragma once
// The selective restore of date explanations: a backed-up table S_日付説明, from a folder or from
// the automatic backup of a day, is listed, and the ticked entries are added to the master as
// new entries. Every entry of a loaded list starts ticked.
#include "daynotes/MainHizukeSSelectBasic.h"

namespace lumera {

class TFormHizukeSRestore : public TFormHizukeSMainteSelectBasic {
  Q_OBJECT
 public:
  TFormHizukeSRestore(const QStringList& Arguments, QWidget* parent = nullptr);

  int LoadData() override;

 protected:
  int ExecuteSelected(const QString& Folder, QString& Error) override;
};

}  // namespace lumera
