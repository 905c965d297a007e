// The hold a master program keeps on the masters it edits, between programs and, on a ward,
// between workstations: a restore elsewhere is refused naming who edits, until that one ends.
#include <gtest/gtest.h>

#include <QHostInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/MasterWork.h"
#include "tests/support/testenv.h"

using namespace lumera;

namespace {

LUMERA_CHILD_MODE("edit-masters", [](const QStringList&) {
  TMasterHold::SetHolderName(QStringLiteral("看護項目"));
  const TMasterHold hold =
      TMasterHold::Take(AliasLocation(ConstDef::kAliasLumera), {QStringLiteral("D_項目情報"), QStringLiteral("D_項目詳細")},
                        QStringLiteral("編集中"));
  std::puts("ready");
  std::fflush(stdout);
  for (;;) QThread::sleep(1);
  return 0;
});

}  // namespace

TEST(MasterHoldBetweenPrograms, ARestoreIsRefusedNamingTheEditorUntilItEnds) {
  test::TempInstall inst;
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  auto editor = test::startChild("edit-masters", {});
  while (!editor->canReadLine() && editor->waitForReadyRead(10000)) {
  }
  ASSERT_EQ(editor->readLine().trimmed(), "ready");

  const db::Location data = inst.data();
  try {
    TMasterHold::Take(data, {QStringLiteral("D_項目情報")}, QStringLiteral("回復中"));
    ADD_FAILURE() << "the restore took masters another program edits";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.busy());
    EXPECT_TRUE(e.message().contains(QStringLiteral("D_項目情報"))) << e.message().toStdString();
    // On a ward the workstation is named, so that a nurse knows where to go.
    const QString who = test::ServerEngine() ? QStringLiteral("端末 ") + QHostInfo::localHostName()
                                             : QStringLiteral("看護項目 が編集中");
    EXPECT_TRUE(e.message().contains(who)) << e.message().toStdString();
  }
  // A master the editor does not hold is free.
  EXPECT_TRUE(TMasterHold::Take(data, {QStringLiteral("S_日付説明")}, QStringLiteral("回復中")).IsHeld());

  // The hold ends with the program however it ends.
  editor->kill();
  editor->waitForFinished(10000);
  EXPECT_TRUE(TMasterHold::Take(data, {QStringLiteral("D_項目情報")}, QStringLiteral("回復中"), 5000).IsHeld());
}

// A ward's server that restarts ends the session of an editor's hold while the editor goes on:
// the hold is taken again, or, when another program took it first, known lost with its taker,
// so that the editor's save cannot undo the other's edits.
TEST(MasterHoldBetweenPrograms, AHoldTheServerLetGoIsTakenAgainOrKnownLostToItsTaker) {
  const QString ws = QStringLiteral("hold-%1").arg(QRandomGenerator::global()->generate(), 0, 16);
  qputenv("LUMERA_WORKSTATION", ws.toUtf8());
  test::TempInstall inst;
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  const db::Location data = inst.data();
  const TMasterHold hold = TMasterHold::Take(data, {QStringLiteral("D_項目情報")}, QStringLiteral("編集中"));
  QString who;
  EXPECT_FALSE(hold.Lost(&who));
  if (!data.server()) return;

  auto endSessions = [&] { ASSERT_EQ(test::EndWorkstationSessions(data.server()->server, data.server()->ward, ws), 0); };
  endSessions();
  EXPECT_FALSE(hold.Lost(&who)) << "taken again: nobody wanted it meanwhile";

  endSessions();
  auto editor = test::startChild("edit-masters", {});
  while (!editor->canReadLine() && editor->waitForReadyRead(10000)) {
  }
  ASSERT_EQ(editor->readLine().trimmed(), "ready");
  EXPECT_TRUE(hold.Lost(&who));
  EXPECT_TRUE(who.contains(ws)) << who.toStdString();
  editor->kill();
  editor->waitForFinished(10000);
}
