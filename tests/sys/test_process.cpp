// Finding and starting the suite's programs by bare name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include "platform/sys/process.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;

TEST(FindProgram, NamesCompareWithoutCaseAndExe) {
  test::StandInFolder bin;
  bin.addRecorder("careplot");
  bin.addRecorder("lumera");
  // Two files differ only in case: lumera.exe finds lumera, and Lumera.exe finds Lumera, so an
  // exact-case match wins when one exists.
  bin.addRecorder("Lumera");  // another spelling of the same name
  QFile plain(bin.path() + "/rosterly");  // not executable
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // A file without execute permission and a folder are both present, so entries that are not
  // runnable files must be skipped.
  QDir(bin.path()).mkdir("itemwell");  // a folder, not a program

  struct Case {
    const char* name;
    const char* found;  // file name, or "" for none
  } cases[] = {
      {"careplot", "careplot"}, {"Careplot.exe", "careplot"}, {"CAREPLOT.EXE", "careplot"},
      {"lumera.exe", "lumera"}, {"Lumera.exe", "Lumera"},     {"rosterly", ""},
      {"itemwell", ""},         {"../careplot", ""},          {"sub/careplot", ""},
      {"", ""},                 {".exe", ""},                 {"hospwell", ""},
  };
  for (const auto& c : cases) {
    const QString got = sys::findProgram(QString::fromUtf8(c.name));
    const QString want = *c.found ? bin.path() + "/" + c.found : QString();
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(StartProgram, PassesOneWordAndTheCurrentFolder) {
  test::StandInFolder bin;
  bin.addScript("itemwell", "printf '%s|%s|%s\\n' \"$(pwd)\" \"$#\" \"$1\" >> \"$LUMERA_TEST_MARKER\"\n");
  QTemporaryDir cwd;
  const QString old = QDir::currentPath();
  QDir::setCurrent(cwd.path());
  const bool started = sys::startProgram("Itemwell.exe", "BKUP");
  // The current folder is restored before the ASSERT, which could otherwise leave the test running
  // in the temporary folder.
  QDir::setCurrent(old);
  ASSERT_TRUE(started);
  const QStringList lines = bin.waitForMarker();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], QDir(cwd.path()).canonicalPath() + "|1|BKUP");

  EXPECT_FALSE(sys::startProgram("daynotes"));  // missing
}

TEST(StartProgramAndWait, WindowIsDisabledButResponsiveUntilTheChildEnds) {
  test::StandInFolder bin;
  bin.addScript("rosterly", "sleep 1\nprintf 'done\\n' >> \"$LUMERA_TEST_MARKER\"\n");
  QWidget w;
  w.show();
  int ticks = 0;
  bool everEnabled = false;
  QTimer tick;
  // Each timer tick proves the event loop is running during the wait, and also records whether the
  // window was ever enabled.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    everEnabled = everEnabled || w.isEnabled();
  });
  tick.start(50);
  ASSERT_TRUE(sys::startProgramAndWait("Rosterly.exe", "SEL", &w));
  tick.stop();
  EXPECT_EQ(bin.markerLines(), QStringList{"done"});  // it did wait for the end
  EXPECT_GT(ticks, 3);                                 // events ran meanwhile
  // The window stayed disabled for the whole wait and is enabled again afterwards.
  EXPECT_FALSE(everEnabled);
  EXPECT_TRUE(w.isEnabled());

  // A program that cannot be started leaves the window alone.
  EXPECT_FALSE(sys::startProgramAndWait("careplot", "", &w));
  EXPECT_TRUE(w.isEnabled());
}
