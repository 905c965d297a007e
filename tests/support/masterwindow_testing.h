#pragma once
// A master program's window under test: its own installation, runtime folder and stand-in
// programs (closing a master window starts the menu, recorded instead of run), dialogs the test
// answers, a connection to the data folder, and the window itself.
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "platform/db/db.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

namespace lumera::test {

template <class Window>
struct MasterWindowFixture : ::testing::Test {
  TempInstall inst;
  PrivateRuntime rt;
  StandInFolder bin;
  ui::ScriptedDialogs dialogs;
  db::Connection m{inst.data()};
  std::unique_ptr<Window> w;

  // Args: the command line the window is opened with by open().
  explicit MasterWindowFixture(QStringList args) : args_(std::move(args)) {}

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    bin.addRecorder("lumera");
  }
  void TearDown() override {
    if (w) w->hide();
    w.reset();
  }
  void open() { open(args_); }
  void open(const QStringList& args) {
    w = std::make_unique<Window>(args);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  }

 private:
  QStringList args_;
};

}  // namespace lumera::test
