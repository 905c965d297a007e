#pragma once
// How the programs of the suite start one another: executable names, command-line words,
// application titles and the return to the launcher when a program closes.
#include <QString>
#include <QStringList>

class QWidget;

namespace lumera {

enum class TProgram { Lumera, Careplot, Rosterly, Itemwell, Daynotes, Hospwell, Plankeep, Basekeep, Lumsetup };

// Command-line words.
inline const QString kWordSEL = QStringLiteral("SEL");
inline const QString kWordBKUP = QStringLiteral("BKUP");
inline const QString kWordRESTORE = QStringLiteral("RESTORE");
inline const QString kWordMC = QStringLiteral("MC");

// Executable file name of a program ("careplot"); lookups ignore case and ".exe".
QString ExecutableName(TProgram Program);

// The program's application title, for example "Lumera クリティカルパスシステム 看護計画表".
QString ApplicationTitle(TProgram Program);
// The eight titles the launcher looks for at start, in the order it looks for them (its own
// title first).
const QStringList& SuiteTitles();
// Sets the application title of this process: the caption of its plain message boxes and the
// name other programs of the suite know it by.
void SetApplicationTitle(TProgram Program);
QString CurrentApplicationTitle();

// Sets the application title and takes the program's single-instance identity, so that a launcher
// started meanwhile finds the program and brings MainWindow to the front. The identity is held as
// long as MainWindow lives. False when another live process holds the identity already.
bool TakeApplicationIdentity(TProgram Program, QWidget* MainWindow);

// The command-line word: the first argument only, "" without one.
QString CommandWord(const QStringList& Arguments);
QString CommandWord();
// True when the first argument is exactly Word (case-sensitive; "sel" is not "SEL").
bool IsCommandWord(const QString& Word, const QStringList& Arguments);
bool IsCommandWord(const QString& Word);

// Starts a program of the suite by executable name with at most one word and does not wait.
// A failed start shows the plain box "起動できませんでした。" over Parent and gives false.
bool LaunchProgram(QWidget* Parent, const QString& Name, const QString& Word = QString());
// The same, waiting for the program to end with Window disabled and responsive.
bool LaunchProgramAndWait(QWidget* Window, const QString& Name, const QString& Word);

// What a program does about the launcher when its main window closes in a mode (its command
// word, "" for normal).
struct TLauncherReturn {
  bool Restart = false;          // starts the launcher at all
  QString Name;                  // executable as the program names it
  QString Word;                  // "" or "MC"
  bool ShiftCtrlSkips = false;   // holding Shift+Ctrl while closing suppresses the restart
};
TLauncherReturn LauncherReturnFor(TProgram Program, const QString& Mode);

// Whether the launcher is to be started when Program closes in Mode with the keys as given.
bool ShouldRestartLauncher(TProgram Program, const QString& Mode, bool ShiftCtrlHeld);

// Called once when a program's main window closes: reads Shift+Ctrl at this moment and starts
// the launcher as LauncherReturnFor says. True when the launcher was started.
bool ReturnToLauncher(TProgram Program, const QString& Mode);

}  // namespace lumera
