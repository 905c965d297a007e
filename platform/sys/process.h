#pragma once
// Starting the suite's programs. Every executable of the suite lies in one folder, and programs
// name each other by bare file name, so names are resolved in that folder only: never through
// PATH, and never with a folder part.
#include <QString>

class QWidget;

namespace lumera::sys {

// The folder where the suite's executables are looked up: the folder of the running executable,
// unless LUMERA_BIN_DIR names another (the tests point it at a folder of stand-ins).
QString programDir();

// The executable of the suite called name in programDir(). Names compare without regard to case
// and without a trailing ".exe" ("Lumera.exe", "lumera" and "LUMERA" all find "lumera"). Empty
// when there is none, or when name has a folder part.
QString findProgram(const QString& name);
// The same lookup in another folder (the installation medium's).
QString findProgramIn(const QString& dir, const QString& name);

// Starts a program of the suite with at most one command-line word, as a process of its own that
// outlives the caller; it inherits the caller's environment and current folder. False when the
// program is missing or cannot be started.
bool startProgram(const QString& name, const QString& word = QString());

// Starts a program the same way and waits for it to end. While it waits, the caller's window
// stays disabled and keeps processing its events (it repaints and answers the window manager).
// False when the program could not be started (the window is then left as it was).
bool startProgramAndWait(const QString& name, const QString& word, QWidget* window);

}  // namespace lumera::sys
