// The launch protocol: command-line words, titles, and the return to the launcher on close.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "common/LaunchProtocol.h"
#include "platform/sys/desktop.h"
#include "platform/sys/instance.h"
#include "platform/ui/dialogs.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;

// Each row gives the arguments and whether the command word is SEL; only args[1] counts, case must
// match exactly, and nothing is trimmed.
TEST(LaunchProtocol, OnlyTheFirstArgumentCountsAndCaseMatters) {
  const struct {
    QStringList args;
    bool sel;
  } cases[] = {
      {{"rosterly", "SEL"}, true},       {{"rosterly", "sel"}, false}, {{"rosterly", "Sel"}, false},
      {{"rosterly"}, false},             {{"rosterly", "X", "SEL"}, false},
      {{"rosterly", "SEL", "X"}, true},  {{"rosterly", " SEL"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCommandWord(kWordSEL, c.args), c.sel) << c.args.join(' ').toStdString();
    // CommandWord must agree with IsCommandWord on every row.
    EXPECT_EQ(CommandWord(c.args) == kWordSEL, c.sel);
  }
}

TEST(LaunchProtocol, LauncherLooksForTheSuiteInItsOrder) {
  const QString b = QStringLiteral("Lumera クリティカルパスシステム");
  // The whole list is compared, so the order of the titles matters as well as their content.
  EXPECT_EQ(SuiteTitles(), (QStringList{b, b + " 患者マスタ", b + " 看護項目", b + " 看護計画表", b + " 基本情報",
                                        b + " 日付説明", b + " マスタデータ管理", b + " 看護計画表データ管理"}));
}

TEST(LaunchProtocol, ReturnToTheLauncherPerProgramAndMode) {
  struct Case {
    TProgram program;
    QString mode;
    // restart is the expected result with no keys held, restartHeld is the result with Shift+Ctrl
    // held, and word is the word the launcher is expected to receive.
    bool restart;        // keys up
    bool restartHeld;    // Shift+Ctrl held
    const char* word;
  } cases[] = {
      {TProgram::Careplot, "", true, false, ""},
      {TProgram::Rosterly, "", true, false, ""},
      {TProgram::Rosterly, "SEL", false, false, ""},
      {TProgram::Rosterly, "sel", true, false, ""},  // lower case is the normal mode
      {TProgram::Itemwell, "", true, false, ""},
      {TProgram::Itemwell, "BKUP", true, true, "MC"},
      {TProgram::Itemwell, "RESTORE", true, true, "MC"},
      {TProgram::Daynotes, "", true, false, ""},
      {TProgram::Daynotes, "BKUP", true, false, "MC"},
      {TProgram::Daynotes, "RESTORE", true, false, "MC"},
      {TProgram::Hospwell, "", true, true, ""},
      {TProgram::Plankeep, "", true, false, ""},
      {TProgram::Basekeep, "", true, false, "MC"},
  };
  for (const auto& c : cases) {
    const std::string what = ExecutableName(c.program).toStdString() + " " + c.mode.toStdString();
    // The third argument of ShouldRestartLauncher says whether Shift+Ctrl is held.
    EXPECT_EQ(ShouldRestartLauncher(c.program, c.mode, false), c.restart) << what;
    EXPECT_EQ(ShouldRestartLauncher(c.program, c.mode, true), c.restartHeld) << what;
    const TLauncherReturn r = LauncherReturnFor(c.program, c.mode);
    // The name and word are checked only when a restart is due; the name is compared in lower
    // case, so its capitalisation is not fixed.
    if (r.Restart) {
      EXPECT_EQ(r.Name.toLower(), "lumera") << what;
      EXPECT_EQ(r.Word, QString::fromLatin1(c.word)) << what;
    }
  }
}

// Holds Shift and Ctrl down on a real window for the lifetime of the object.
class HeldShiftCtrl {
 public:
  // Ctrl is pressed with Shift already in its modifiers, and the keys are released in reverse
  // order, so the modifier state matches each step of a real key sequence.
  explicit HeldShiftCtrl(QWindow* w) : w_(w) {
    QTest::keyPress(w_, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(w_, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
  }
  ~HeldShiftCtrl() {
    QTest::keyRelease(w_, Qt::Key_Control, Qt::ShiftModifier);
    QTest::keyRelease(w_, Qt::Key_Shift, Qt::NoModifier);
  }

 private:
  QWindow* w_;
};

TEST(LaunchProtocol, ClosingStartsTheLauncherUnlessShiftCtrlIsHeld) {
  test::StandInFolder bin;
  bin.addRecorder("lumera");
  ui::ScriptedDialogs dialogs;
  QWidget w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  EXPECT_TRUE(ReturnToLauncher(TProgram::Basekeep, ""));
  // The recorder's line shows the launcher started with the single word MC.
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|1|MC"});
  // Removing the marker means the next waitForMarker sees only later launches.
  QFile::remove(bin.markerPath());
  {
    HeldShiftCtrl keys(w.windowHandle());
    ASSERT_TRUE(sys::shiftCtrlHeld());
    // With Shift+Ctrl held, Careplot does not return to the launcher.
    EXPECT_FALSE(ReturnToLauncher(TProgram::Careplot, ""));
    // The basic information program always goes back.
    EXPECT_TRUE(ReturnToLauncher(TProgram::Hospwell, ""));
  }
  // The destructor has released both keys, so the held state is gone again.
  EXPECT_FALSE(sys::shiftCtrlHeld());
  // Only Hospwell's launch was recorded, and it passed no word.
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|0|"});
  // Rosterly in SEL mode does not return, even with the keys up.
  EXPECT_FALSE(ReturnToLauncher(TProgram::Rosterly, kWordSEL));
  EXPECT_TRUE(dialogs.shown().isEmpty());

  // No launcher to start: the usual box.
  QFile::remove(bin.path() + "/lumera");
  EXPECT_FALSE(ReturnToLauncher(TProgram::Careplot, ""));
  EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("起動できませんでした。")});
}

TEST(LaunchProtocol, AProgramHoldsItsIdentityAsLongAsItsMainWindow) {
  test::PrivateRuntime rt;
  const QString title = ApplicationTitle(TProgram::Itemwell);
  // main is allocated on the heap so that deleting it partway through the test shows the identity
  // being released together with the window.
  auto* main = new QWidget;
  ASSERT_TRUE(TakeApplicationIdentity(TProgram::Itemwell, main));
  EXPECT_EQ(CurrentApplicationTitle(), title);
  // TakeApplicationIdentity also sets the application name to the title.
  EXPECT_EQ(QCoreApplication::applicationName(), title);  // the caption of its plain boxes
  EXPECT_TRUE(sys::SingleInstance::isRunning(title));
  QWidget other;
  EXPECT_FALSE(TakeApplicationIdentity(TProgram::Itemwell, &other));
  delete main;
  EXPECT_FALSE(sys::SingleInstance::isRunning(title));
}
