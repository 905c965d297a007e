// The plan data control program's windows for the manual: its menu, and the list windows of
// backup and restore as its buttons open them, on the demo installation's plans.
#include <QApplication>
#include <QDir>

#include "common/MasterWindow.h"
#include "common/UnitHisComboBox.h"
#include "docs/manual/shots/shots.h"
#include "plankeep/DataListBackup.h"
#include "plankeep/DataListRestore.h"
#include "plankeep/MainPlankeep.h"

namespace lumera::manual {
namespace {

using plankeep::TFormBackupDataList;
using plankeep::TFormMainPlankeep;
using plankeep::TFormRestoreDataList;

TFormMainPlankeep* openMenu() {
  QApplication::setFont(MasterWindowFont());
  auto* w = new TFormMainPlankeep(QStringList{QStringLiteral("plankeep")});
  w->show();
  return w;
}

// A list window as the menu's button opens it: prepared, then shown over the menu (the menu
// itself hides meanwhile, so it is not shown here).
template <class List>
List* openList(TFormMainPlankeep* menu) {
  auto* w = new List(menu);
  if (w->Prepare() != 0) {
    delete w;
    return nullptr;
  }
  w->show();
  return w;
}

LUMERA_SHOT("plankeep-menu", [] {
  auto* w = openMenu();
  return Shot{w, [w] { delete w; }};
});

LUMERA_SHOT("plankeep-backup", [] {
  QApplication::setFont(MasterWindowFont());
  auto* menu = new TFormMainPlankeep(QStringList{QStringLiteral("plankeep")});
  auto* w = openList<TFormBackupDataList>(menu);
  if (!w) {
    delete menu;
    return Shot{};
  }
  w->BitBtnSelectCtrl(true);
  return Shot{w, [menu] { delete menu; }};
});

// The restore list loaded from a folder: the demo's plans are first backed up into a folder of
// the demo installation, which the window then reads as a user would choose it.
LUMERA_SHOT("plankeep-restore", [] {
  QApplication::setFont(MasterWindowFont());
  const QString folder = demoRoot() + QStringLiteral("/Work/manual-plankeep");
  QDir().mkpath(folder);
  auto* menu = new TFormMainPlankeep(QStringList{QStringLiteral("plankeep")});
  if (auto* b = openList<TFormBackupDataList>(menu)) {
    b->BitBtnSelectCtrl(true);
    b->List().BackupSelectedPlans(folder);
    delete b;
  }
  auto* w = openList<TFormRestoreDataList>(menu);
  if (!w) {
    delete menu;
    return Shot{};
  }
  w->HisComboBoxTargetDir->setEditText(QDir::toNativeSeparators(folder));
  w->HisComboBoxTargetDirChange();
  return Shot{w, [menu] { delete menu; }};
});

}  // namespace
}  // namespace lumera::manual
