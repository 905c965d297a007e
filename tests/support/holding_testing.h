#pragma once
// Another program of the suite that has a table open until it is killed: the body of a test
// binary's child mode, and its start that waits until the table is held.
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/db/db.h"
#include "tests/support/testenv.h"

namespace lumera::test {

// Arguments: the folder and the table. Opens it (exclusively: as a pack or a replacement does),
// says "ready" and waits to be killed; 3 when the table could not be had.
inline int holdTableUntilKilled(const QStringList& args, bool exclusive) {
  try {
    const db::OpenTable t = test::LocationOf(args.value(0)).open(args.value(1), exclusive);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QThread::sleep(30);
    return 0;
  } catch (const db::Error&) {
    return 3;
  }
}

// Starts this binary in a child mode and waits for its "ready".
inline std::unique_ptr<QProcess> startHolding(const QString& mode, const QStringList& args) {
  auto child = startChild(mode, args);
  EXPECT_TRUE(child->waitForReadyRead(10000)) << mode.toStdString();
  EXPECT_EQ(child->readLine().trimmed(), "ready") << mode.toStdString();
  return child;
}

}  // namespace lumera::test
