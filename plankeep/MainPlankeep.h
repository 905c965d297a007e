#pragma once
// The plan data control program's menu: backup, restore and deletion of chosen plans.
// (The launcher's master data menu bears the same class name in its own namespace.)
#include <QStringList>

#include <functional>

#include "common/MasterWindow.h"

namespace lumera::plankeep {

class TFormControlDataList;

class TFormMainPlankeep : public TMasterWindow {
  Q_OBJECT
 public:
  explicit TFormMainPlankeep(const QStringList& Arguments, QWidget* parent = nullptr);

  QPushButton* BitBtnBackUp = nullptr;
  QPushButton* BitBtnRestore = nullptr;
  QPushButton* BitBtnDel = nullptr;

  // One handler for the three buttons: the menu hides while the chosen list window is open.
  void BitBtnBackUpClick(QPushButton* Button);

  // Called with each list window just before it is shown (tests drive it from here).
  std::function<void(TFormControlDataList*)> OnListWindow;
};

}  // namespace lumera::plankeep
