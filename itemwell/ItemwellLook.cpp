#include "itemwell/ItemwellLook.h"

// Resources of a static library are linked only when something asks for them by name.
static void initItemwellResources() { Q_INIT_RESOURCE(itemwell); }

namespace lumera::itemwell {

QIcon ProgramIcon() {
  initItemwellResources();
  return QIcon(QStringLiteral(":/itemwell/itemwell.png"));
}

}  // namespace lumera::itemwell
