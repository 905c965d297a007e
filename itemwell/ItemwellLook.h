#pragma once
// The care item program's look: the master programs' shared look and the program's picture.
#include <QIcon>

#include "common/MasterLook.h"

namespace lumera::itemwell {

using namespace lumera::look;

// The program's picture.
QIcon ProgramIcon();

}  // namespace lumera::itemwell
