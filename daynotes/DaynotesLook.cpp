#include "daynotes/DaynotesLook.h"

// Resources of a static library are linked only when something asks for them by name.
static void initDaynotesResources() { Q_INIT_RESOURCE(daynotes); }

namespace lumera::daynotes {

QIcon ProgramIcon() {
  initDaynotesResources();
  return QIcon(QStringLiteral(":/daynotes/daynotes.png"));
}

}  // namespace lumera::daynotes
