#pragma once
// The date explanation program's picture; the rest of its look is the master programs' own.
#include <QIcon>

namespace lumera::daynotes {

QIcon ProgramIcon();

}  // namespace lumera::daynotes
