// The basic information program's window for the manual, with the demo hospital.
#include <QApplication>

#include "common/MasterWindow.h"
#include "docs/manual/shots/shots.h"
#include "hospwell/MainKihon.h"

namespace lumera::manual {
namespace {

LUMERA_SHOT("hospwell-main", [] {
  QApplication::setFont(MasterWindowFont());
  auto* w = new TFormKihonInfoMainte(QStringList{QStringLiteral("hospwell")});
  w->show();
  return Shot{w, [w] { delete w; }};
});

}  // namespace
}  // namespace lumera::manual
