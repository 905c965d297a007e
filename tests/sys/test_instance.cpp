// Single-instance identities over per-user local sockets.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "platform/sys/instance.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using lumera::sys::SingleInstance;

namespace {

// All the identity tests use a title made of non-ASCII characters and spaces.
const QString kTitle = QStringLiteral("Lumera クリティカルパスシステム 患者マスタ");

// Holds an identity; prints READY, then RAISED for each raise request, and ends after the first.
LUMERA_CHILD_MODE("hold-identity", [](const QStringList& args) {
  // The exit codes tell the parent what happened: 3 when the identity is taken, 0 after the first
  // raise, and 2 when nobody raises within 30 seconds.
  SingleInstance si;
  if (!si.claim(args.value(0))) {
    std::printf("TAKEN\n");
    std::fflush(stdout);
    return 3;
  }
  QObject::connect(&si, &SingleInstance::raiseRequested, [] {
    std::printf("RAISED\n");
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  // This timeout ends the child even if the parent test fails before it raises.
  QTimer::singleShot(30000, [] { QCoreApplication::exit(2); });
  std::printf("READY\n");
  // stdout to a pipe is buffered, so each line is flushed for readChildLine to see it at once.
  std::fflush(stdout);
  return QCoreApplication::exec();
});

// Asks the holder of an identity to come to the front.
LUMERA_CHILD_MODE("raise", [](const QStringList& args) {
  // The exit status carries bringToFront's answer, 0 for success, so the parent can check it.
  return SingleInstance::bringToFront(args.value(0)) ? 0 : 1;
});

}  // namespace

TEST(SingleInstance, OneHolderPerIdentity) {
  test::PrivateRuntime rt;
  EXPECT_FALSE(SingleInstance::isRunning(kTitle));
  {
    SingleInstance a;
    ASSERT_TRUE(a.claim(kTitle));
    EXPECT_TRUE(SingleInstance::isRunning(kTitle));
    SingleInstance b;
    EXPECT_FALSE(b.claim(kTitle));
    // Other titles are other identities.
    SingleInstance c;
    EXPECT_TRUE(c.claim(QStringLiteral("Lumera クリティカルパスシステム")));
  }
  EXPECT_FALSE(SingleInstance::isRunning(kTitle));
  SingleInstance d;
  EXPECT_TRUE(d.claim(kTitle));
}

TEST(SingleInstance, AnotherProcessHoldingTheIdentityWinsAndReceivesTheRaise) {
  test::PrivateRuntime rt;
  auto holder = test::startChild("hold-identity", {kTitle});
  ASSERT_EQ(test::readChildLine(*holder), "READY");

  SingleInstance mine;
  EXPECT_FALSE(mine.claim(kTitle));
  EXPECT_TRUE(SingleInstance::isRunning(kTitle));
  // bringToFront returns true here, and the holder prints RAISED, quits and exits with 0.
  EXPECT_TRUE(SingleInstance::bringToFront(kTitle));
  EXPECT_EQ(test::readChildLine(*holder), "RAISED");
  ASSERT_TRUE(test::waitEnded(*holder, 5000));
  EXPECT_EQ(holder->exitCode(), 0);
}

TEST(SingleInstance, SocketLeftByKilledHolderIsTakenOver) {
  test::PrivateRuntime rt;
  auto holder = test::startChild("hold-identity", {kTitle});
  ASSERT_EQ(test::readChildLine(*holder), "READY");
  // A killed process cannot clean up, so its socket file stays with nobody listening; the checks
  // below show that such a file counts as not running and can be claimed.
  holder->kill();
  ASSERT_TRUE(test::waitEnded(*holder, 5000));
  ASSERT_TRUE(QFileInfo::exists(SingleInstance::socketPath(kTitle)));  // stale, nobody listens

  EXPECT_FALSE(SingleInstance::isRunning(kTitle));
  EXPECT_FALSE(SingleInstance::bringToFront(kTitle));
  SingleInstance mine;
  EXPECT_TRUE(mine.claim(kTitle));
  EXPECT_TRUE(SingleInstance::isRunning(kTitle));
}

TEST(SingleInstance, RaiseRestoresTheMinimisedWindowAndIgnoresStrangers) {
  test::PrivateRuntime rt;
  SingleInstance si;
  ASSERT_TRUE(si.claim(kTitle));
  QWidget w;
  si.setWindow(&w);
  w.showMinimized();
  ASSERT_TRUE(w.isMinimized());

  // A peer speaking something else is cut off and changes nothing.
  QLocalSocket stranger;
  // The test connects to the socket path directly, without going through bringToFront, so it can
  // send arbitrary text.
  stranger.connectToServer(SingleInstance::socketPath(kTitle));
  ASSERT_TRUE(stranger.waitForConnected(2000));
  stranger.write("DELETE EVERYTHING\n");
  stranger.flush();
  // The holder is expected to drop a peer that sends unknown text; the test waits up to 10 seconds
  // for that.
  EXPECT_TRUE(QTest::qWaitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 10000));
  EXPECT_TRUE(w.isMinimized());

  QSignalSpy raised(&si, &SingleInstance::raiseRequested);
  auto asker = test::startChild("raise", {kTitle});
  // The test itself never touches w after minimising it, so the restored window below must come
  // from the SingleInstance reacting to the raise.
  ASSERT_TRUE(raised.wait(5000));
  EXPECT_FALSE(w.isMinimized());
  EXPECT_TRUE(w.isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return asker->state() == QProcess::NotRunning; }, 5000));
  // Exit 0 from the raise child means its bringToFront call returned true.
  EXPECT_EQ(asker->exitCode(), 0);  // it got its answer
}
