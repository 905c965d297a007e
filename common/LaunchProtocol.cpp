/*
 * Maps each program of the suite to its executable name and application title, reads the command
 * word from the process arguments, starts other programs, and decides whether closing a program
 * restarts the launcher. The current title lives in one function-local static, set by
 * SetApplicationTitle, which TakeApplicationIdentity calls before it claims the single-instance
 * identity under that title. LauncherReturnFor holds the per-program, per-mode table.
 * ShouldRestartLauncher applies the Shift+Ctrl rule to that table, and ReturnToLauncher reads the
 * keys and starts the executable the table names.
 */
#include "common/LaunchProtocol.h"

#include <QCoreApplication>
#include <QWidget>

#include "common/ConstDef.h"
#include "platform/sys/desktop.h"
#include "platform/sys/instance.h"
#include "platform/sys/process.h"
#include "platform/ui/dialogs.h"

namespace lumera {

namespace {

// Both launch functions show this same message when a start fails.
const QString kStartFailed = QStringLiteral("起動できませんでした。");

// The static is created on first use, so it exists before any caller reads it. It holds "" until
// SetApplicationTitle runs.
QString& currentTitle() {
  static QString t;
  return t;
}

}  // namespace

QString ExecutableName(TProgram Program) {
  switch (Program) {
    case TProgram::Lumera: return QStringLiteral("lumera");
    case TProgram::Careplot: return QStringLiteral("careplot");
    case TProgram::Rosterly: return QStringLiteral("rosterly");
    case TProgram::Itemwell: return QStringLiteral("itemwell");
    case TProgram::Daynotes: return QStringLiteral("daynotes");
    case TProgram::Hospwell: return QStringLiteral("hospwell");
    case TProgram::Plankeep: return QStringLiteral("plankeep");
    case TProgram::Basekeep: return QStringLiteral("basekeep");
    case TProgram::Lumsetup: return QStringLiteral("lumsetup");
  }
  // The switch returns for every enumerator, so this "" is reached only by a value outside them.
  return {};
}

QString ApplicationTitle(TProgram Program) {
  const QString& base = ConstDef::kTitleBase;
  switch (Program) {
    case TProgram::Lumera: return base;
    case TProgram::Rosterly: return base + QStringLiteral(" 患者マスタ");
    case TProgram::Itemwell: return base + QStringLiteral(" 看護項目");
    case TProgram::Careplot: return base + QStringLiteral(" 看護計画表");
    case TProgram::Hospwell: return base + QStringLiteral(" 基本情報");
    case TProgram::Daynotes: return base + QStringLiteral(" 日付説明");
    case TProgram::Basekeep: return base + QStringLiteral(" マスタデータ管理");
    case TProgram::Plankeep: return base + QStringLiteral(" 看護計画表データ管理");
    // The set-up menu belongs to the installation medium and keeps its own title.
    case TProgram::Lumsetup: return QStringLiteral("ﾙﾒﾗ Ver2.00");
  }
  return {};
}

// The list is built once, on the first call, from ApplicationTitle. Lumsetup's own title is not
// among the eight.
const QStringList& SuiteTitles() {
  static const QStringList titles{
      ApplicationTitle(TProgram::Lumera),   ApplicationTitle(TProgram::Rosterly),
      ApplicationTitle(TProgram::Itemwell), ApplicationTitle(TProgram::Careplot),
      ApplicationTitle(TProgram::Hospwell), ApplicationTitle(TProgram::Daynotes),
      ApplicationTitle(TProgram::Basekeep), ApplicationTitle(TProgram::Plankeep),
  };
  return titles;
}

void SetApplicationTitle(TProgram Program) {
  currentTitle() = ApplicationTitle(Program);
  // The application name, not the display name: Qt appends a display name to every window
  // caption, and the captions are the suite's own texts. Message boxes fall back to this name.
  QCoreApplication::setApplicationName(currentTitle());
}

QString CurrentApplicationTitle() { return currentTitle(); }

bool TakeApplicationIdentity(TProgram Program, QWidget* MainWindow) {
  SetApplicationTitle(Program);
  // MainWindow is the identity's parent. When the claim fails, the identity is deleted at once, so
  // no second object holds the title.
  auto* identity = new sys::SingleInstance(MainWindow);
  identity->setWindow(MainWindow);
  if (identity->claim(ApplicationTitle(Program))) return true;
  delete identity;
  return false;
}

// QStringList::value gives "" for a missing index, so a command line with only the program path
// yields "".
QString CommandWord(const QStringList& Arguments) { return Arguments.value(1); }
QString CommandWord() { return CommandWord(QCoreApplication::arguments()); }

bool IsCommandWord(const QString& Word, const QStringList& Arguments) {
  // Index 0 is the program path. The size check keeps at(1) in range.
  return Arguments.size() > 1 && Arguments.at(1) == Word;
}
bool IsCommandWord(const QString& Word) { return IsCommandWord(Word, QCoreApplication::arguments()); }

bool LaunchProgram(QWidget* Parent, const QString& Name, const QString& Word) {
  if (sys::startProgram(Name, Word)) return true;
  ui::Dialogs::plain(Parent, kStartFailed);
  return false;
}

bool LaunchProgramAndWait(QWidget* Window, const QString& Name, const QString& Word) {
  if (sys::startProgramAndWait(Name, Word, Window)) return true;
  ui::Dialogs::plain(Window, kStartFailed);
  return false;
}

TLauncherReturn LauncherReturnFor(TProgram Program, const QString& Mode) {
  const QString lumera = QStringLiteral("lumera");
  const bool backupMode = Mode == kWordBKUP || Mode == kWordRESTORE;
  switch (Program) {
    // Example: Itemwell in "BKUP" gets {true, "lumera", "MC", false}, which restarts with MC and
    // cannot be suppressed. Daynotes in the same mode lets Shift+Ctrl suppress the restart.
    case TProgram::Careplot: return {true, lumera, {}, true};
    case TProgram::Rosterly:
      // In selection mode the plan program is waiting for us and stays.
      if (Mode == kWordSEL) return {false, {}, {}, false};
      return {true, lumera, {}, true};
    case TProgram::Itemwell:
      if (backupMode) return {true, lumera, kWordMC, false};
      return {true, lumera, {}, true};
    case TProgram::Daynotes:
      if (backupMode) return {true, lumera, kWordMC, true};
      return {true, lumera, {}, true};
    case TProgram::Hospwell: return {true, lumera, {}, false};
    // This entry names the launcher with a capital L. Executable lookups ignore case.
    case TProgram::Plankeep: return {true, QStringLiteral("Lumera"), {}, true};
    case TProgram::Basekeep: return {true, lumera, kWordMC, true};
    case TProgram::Lumera:
    case TProgram::Lumsetup: return {false, {}, {}, false};
  }
  return {};
}

bool ShouldRestartLauncher(TProgram Program, const QString& Mode, bool ShiftCtrlHeld) {
  const TLauncherReturn r = LauncherReturnFor(Program, Mode);
  // Example: Careplot closing normally gives Restart true and ShiftCtrlSkips true, so holding the
  // keys returns false.
  return r.Restart && !(r.ShiftCtrlSkips && ShiftCtrlHeld);
}

bool ReturnToLauncher(TProgram Program, const QString& Mode) {
  const TLauncherReturn r = LauncherReturnFor(Program, Mode);
  // The keys are read at this moment, when the window closes, not when the program started.
  if (!ShouldRestartLauncher(Program, Mode, sys::shiftCtrlHeld())) return false;
  // A failed start shows the message box with no parent window.
  return LaunchProgram(nullptr, r.Name, r.Word);
}

}  // namespace lumera
