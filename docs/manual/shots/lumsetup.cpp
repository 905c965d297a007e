// The installation medium's start menu for the manual. It reads nothing from the medium until a
// button is pressed, so any folder serves as the medium.
#include <QApplication>

#include "docs/manual/shots/shots.h"
#include "lumera/MenuWidgets.h"
#include "lumsetup/menu.h"

namespace lumera::manual {
namespace {

LUMERA_SHOT("lumsetup-menu", [] {
  QApplication::setFont(launcher::launcherFont());
  auto* w = new setupmenu::Tmenu_form(demoRoot());
  w->show();
  return Shot{w, [w] { delete w; }};
});

}  // namespace
}  // namespace lumera::manual
