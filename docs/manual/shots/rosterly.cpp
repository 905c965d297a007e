// The patient program's windows for the manual.
#include <QApplication>
#include <QPushButton>

#include "docs/manual/shots/shots.h"
#include "rosterly/KanjaInp.h"
#include "rosterly/MainKanjaMaintenance.h"
#include "rosterly/RosterArt.h"

namespace lumera::manual {
namespace {

// These windows are left hidden here, and the tool shows them before the grab.
LUMERA_SHOT("rosterly-main", [] {
  QApplication::setFont(roster::windowFont());
  auto* w = new TK_main(QStringList{QStringLiteral("rosterly")});
  return Shot{w, [w] { delete w; }};
});

LUMERA_SHOT("rosterly-select", [] {
  QApplication::setFont(roster::windowFont());
  // The extra SEL argument is all that sets this shot apart from rosterly-main, since the class is
  // the same.
  auto* w = new TK_main(QStringList{QStringLiteral("rosterly"), QStringLiteral("SEL")});
  return Shot{w, [w] { delete w; }};
});

LUMERA_SHOT("rosterly-input", [] {
  QApplication::setFont(roster::windowFont());
  // The window has no parent, so cleanup's delete is its only release, and the code string is
  // passed as it stands.
  auto* w = new TFormKanjaInput(nullptr, QStringLiteral("0001001"));
  return Shot{w, [w] { delete w; }};
});

}  // namespace
}  // namespace lumera::manual
