// The date explanation program's windows for the manual: the maintenance window with its input,
// and the selective backup and restore windows as the master data control menu opens them.
#include <QApplication>
#include <QDir>
#include <QPushButton>

#include "common/MasterWindow.h"
#include "common/SelectiveBackup.h"
#include "common/UnitHisComboBox.h"
#include "daynotes/LM_HizukeSetsumei.h"
#include "daynotes/MainHizukeS.h"
#include "daynotes/MainHizukeSBKUP.h"
#include "daynotes/MainHizukeSRestore.h"
#include "docs/manual/shots/shots.h"

namespace lumera::manual {
namespace {

template <class Window>
Window* open(const char* word) {
  QApplication::setFont(MasterWindowFont());
  QStringList args{QStringLiteral("daynotes")};
  if (word) args << QString::fromLatin1(word);
  auto* w = new Window(args);
  w->show();
  return w;
}

LUMERA_SHOT("daynotes-main", [] {
  auto* w = open<TFormHizukeSMainte>(nullptr);
  return Shot{w, [w] { delete w; }};
});

// The input opens modally from 修正/削除, filled with the current entry.
LUMERA_SHOT("daynotes-input", [] {
  auto* w = open<TFormHizukeSMainte>(nullptr);
  Shot s{w, [w] { delete w; }};
  s.openModal = [w] { w->BitBtnHSModify->click(); };
  return s;
});

LUMERA_SHOT("daynotes-backup", [] {
  auto* w = open<TFormHizukeSBKUP>("BKUP");
  return Shot{w, [w] { delete w; }};
});

// The restore window with a list loaded: the demo's entries are first backed up into a folder
// of the demo installation, which the window then reads as a user would choose it.
LUMERA_SHOT("daynotes-restore", [] {
  const QString folder = demoRoot() + QStringLiteral("/Work/manual-daynotes");
  QDir().mkpath(folder);
  {
    auto* b = open<TFormHizukeSBKUP>("BKUP");
    b->LMCHizukeS()->BackupSelected(folder);
    delete b;
  }
  auto* w = open<TFormHizukeSRestore>("RESTORE");
  w->Selection()->HisComboBoxTargetDir->setEditText(QDir::toNativeSeparators(folder));
  w->Selection()->HisComboBoxTargetDirChange();
  return Shot{w, [w] { delete w; }};
});

}  // namespace
}  // namespace lumera::manual
