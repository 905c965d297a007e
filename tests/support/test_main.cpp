// Shared main of every test binary: Qt on the offscreen platform, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/testenv.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // Qt warns without a runtime folder; give every test process a private one.
    const QByteArray dir = "/tmp/lumera-test-runtime-" + QByteArray::number(::getuid());
    ::mkdir(dir.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", dir);
  }
  // A child mode lets a test start this same binary as a second real process.
  if (int rc = 0; lumera::test::runChildMode(argc, argv, &rc)) return rc;
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  lumera::test::installTestFonts();
  return RUN_ALL_TESTS();
}
