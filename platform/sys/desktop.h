#pragma once
// Small services of the desktop session.
#include <QString>

namespace lumera::sys {

// True when Shift and Ctrl are both held down at this moment (the keyboard is asked, not the last
// event: the test is made while a window closes).
bool shiftCtrlHeld();

// Makes the folder of the running executable the current folder. False when it cannot be entered.
bool makeExecutableFolderCurrent();

// Hands a file (relative to the current folder, or absolute) or a URL with a scheme to the
// desktop's default application. False when the desktop refuses it.
bool openWithDesktop(const QString& fileOrUrl);

}  // namespace lumera::sys
