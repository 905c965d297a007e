// The care item program's windows for the manual.
#include <QApplication>
#include <QPushButton>

#include "common/MasterWindow.h"
#include "docs/manual/shots/shots.h"
#include "itemwell/MainKomoku2.h"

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

}  // namespace
}  // namespace lumera::manual
