// The launcher's windows for the manual.
#include <QApplication>
#include <QPushButton>

#include "docs/manual/shots/shots.h"
#include "lumera/FormStay.h"
#include "lumera/MainMasterCtrl.h"
#include "lumera/MenuWidgets.h"
#include "lumera/menu.h"
#include "lumera/ver.h"

namespace lumera::manual {
namespace {

// These windows are not shown here; the tool shows any hidden window before grabbing it.
LUMERA_SHOT("lumera-menu", [] {
  QApplication::setFont(launcher::launcherFont());
  auto* w = new Tmenu_form(QStringList{QStringLiteral("lumera")});
  return Shot{w, [w] { delete w; }};
});

LUMERA_SHOT("lumera-masterctrl", [] {
  QApplication::setFont(launcher::launcherFont());
  // Built with no arguments, unlike the plan data control program's menu window.
  auto* w = new TFormMainPlankeep();
  return Shot{w, [w] { delete w; }};
});

LUMERA_SHOT("lumera-about", [] {
  QApplication::setFont(launcher::launcherFont());
  // The about box and the stay window take no arguments, and their cleanup only deletes them.
  auto* w = new TAboutBox();
  return Shot{w, [w] { delete w; }};
});

LUMERA_SHOT("lumera-stay", [] {
  QApplication::setFont(launcher::launcherFont());
  auto* w = new TFStay();
  return Shot{w, [w] { delete w; }};
});

}  // namespace
}  // namespace lumera::manual
