// The care item program's windows for the manual.
#include <QApplication>
#include <QDir>
#include <QPushButton>

#include <algorithm>

#include "common/MasterWindow.h"
#include "common/SelectiveBackup.h"
#include "common/UnitHisComboBox.h"
#include "common/WorkTableModel.h"
#include "docs/manual/shots/shots.h"
#include "itemwell/LM_Komoku.h"
#include "itemwell/MainKomoku2.h"
#include "itemwell/MainKomokuBKUP.h"
#include "itemwell/MainKomokuRestore.h"

namespace lumera::manual {
namespace {

TFormKomokuMainte2* openMaintenance() {
  QApplication::setFont(MasterWindowFont());
  auto* w = new TFormKomokuMainte2(QStringList{QStringLiteral("itemwell")});
  w->show();
  return w;
}

LUMERA_SHOT("itemwell-main", [] {
  auto* w = openMaintenance();
  return Shot{w, [w] { delete w; }};
});

// The inputs open modally from the maintenance window's buttons, filled with the current record.
Shot inputOf(const char* button) {
  auto* w = openMaintenance();
  Shot s{w, [w] { delete w; }};
  s.openModal = [w, button] {
    if (auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button))) b->click();
  };
  return s;
}

LUMERA_SHOT("itemwell-item", [] { return inputOf("BitBtnKModify"); });
LUMERA_SHOT("itemwell-detail", [] { return inputOf("BitBtnSModify"); });

// The selective backup and restore windows, as the master data control menu opens them.
template <class Window>
Window* openSelective(const char* word) {
  QApplication::setFont(MasterWindowFont());
  auto* w = new Window(QStringList{QStringLiteral("itemwell"), QString::fromLatin1(word)});
  w->show();
  return w;
}

// A backup window with the first two items ticked, as a user about to run 実行 sees it.
TFormKomokuMainteBKUP* openBackupTicked(int Items) {
  auto* w = openSelective<TFormKomokuMainteBKUP>("BKUP");
  const int n = std::min(Items, w->LMCKomoku()->WK_Komoku()->rowCount());
  for (int row = 0; row < n; ++row) w->DBCheckBoxKamokuSelectClick(row, true);
  w->LMCKomoku()->WK_Komoku()->First();
  return w;
}

LUMERA_SHOT("itemwell-backup", [] {
  auto* w = openBackupTicked(2);
  return Shot{w, [w] { delete w; }};
});

// The restore window with a list loaded: the demo's items are first backed up into a folder of
// the demo installation, which the window then reads as a user would choose it.
LUMERA_SHOT("itemwell-restore", [] {
  const QString folder = demoRoot() + QStringLiteral("/Work/manual-itemwell");
  QDir().mkpath(folder);
  {
    auto* b = openBackupTicked(3);
    b->LMCKomoku()->BackupSelected(folder);
    delete b;
  }
  auto* w = openSelective<TFormKomokuMainteRestore>("RESTORE");
  w->Selection()->HisComboBoxTargetDir->setEditText(QDir::toNativeSeparators(folder));
  w->Selection()->HisComboBoxTargetDirChange();
  return Shot{w, [w] { delete w; }};
});

}  // namespace
}  // namespace lumera::manual
