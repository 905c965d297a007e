#pragma once
// The selective backup of date explanations: the ticked entries of the master go as a table
// S_日付説明 into a folder of the user's choice. Every entry starts ticked.
#include "daynotes/MainHizukeSSelectBasic.h"

namespace lumera {

class TFormHizukeSBKUP : public TFormHizukeSMainteSelectBasic {
  Q_OBJECT
 public:
  TFormHizukeSBKUP(const QStringList& Arguments, QWidget* parent = nullptr);

 protected:
  int LoadData() override;
  int ExecuteSelected(const QString& Folder, QString& Error) override;
};

}  // namespace lumera
