// The master data control program's window for the manual.
#include <QApplication>

#include "basekeep/MainMPlankeep.h"
#include "common/MasterWindow.h"
#include "docs/manual/shots/shots.h"

namespace lumera::manual {
namespace {

LUMERA_SHOT("basekeep-main", [] {
  QApplication::setFont(MasterWindowFont());
  auto* w = new basekeep::TFormMainPlankeep(QStringList{QStringLiteral("basekeep")});
  w->show();
  return Shot{w, [w] { delete w; }};
});

}  // namespace
}  // namespace lumera::manual
