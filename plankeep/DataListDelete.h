#pragma once
// Deletion of the ticked live plans; the list starts with nothing ticked.
#include "plankeep/ControlDataList.h"

namespace lumera::plankeep {

class TFormDeleteDataList : public TFormControlDataList {
  Q_OBJECT
 public:
  explicit TFormDeleteDataList(QWidget* parent = nullptr);

  QPushButton* BitBtnExecute = nullptr;

 protected:
  int InitDataList() override;
  int ReloadDataList() override;
  int ExecuteDataList(QPushButton* Button) override;
};

}  // namespace lumera::plankeep
