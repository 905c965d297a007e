// The date explanation data module: the master into the work table, the edits with their
// numbering rules, the moves, the save back with its pre-save copy and what a failed save leaves,
// and the selective backup and restore.
#include <gtest/gtest.h>

#include <QHostInfo>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QThread>

#include "common/WorkTableModel.h"
#include "daynotes/LM_HizukeSetsumei.h"
#include "tests/daynotes/daynotes_testing.h"

#include "tests/support/holding_testing.h"

using namespace lumera;
using test::addHizukeS;
using test::hizukeSTable;

namespace {

// Holds a table of a location open, as another program of the suite would, until killed.
LUMERA_CHILD_MODE("hizukes-hold-table", [](const QStringList& a) { return test::holdTableUntilKilled(a, false); });

// Another program that has a table open exclusively (a pack, a replacement) until killed.
LUMERA_CHILD_MODE("hizukes-hold-exclusive", [](const QStringList& a) { return test::holdTableUntilKilled(a, true); });

// The selective restore window's run: every entry of the folder added to the master.
LUMERA_CHILD_MODE("hizukes-restore", [](const QStringList& a) {
  TLMCHizukeS dm;
  if (dm.LoadBackupToWork(a[0]) != 0 || dm.SetAllSelect(true) != 0 || dm.RestoreSelectedAsNew() != 0) {
    fputs(dm.ErrMsg.toUtf8().constData(), stdout);
    return 1;
  }
  return 0;
});

// The maintenance window's module on another workstation of the ward (named so here: both run on
// one host in the test). Prints what it could do.
LUMERA_CHILD_MODE("hizukes-other-workstation", [](const QStringList&) {
  qputenv("LUMERA_WORKSTATION", "ns-pc9");
  TLMCHizukeS dm;
  const int loaded = dm.LoadMasterToWork();
  QStringList out{QStringLiteral("loaded=%1 readonly=%2 rows=%3").arg(loaded).arg(dm.ReadOnly()).arg(dm.WK_HizukeSetsumei()->rowCount()),
                  dm.ReadOnly() ? dm.ReadOnlyText() : dm.ErrMsg};
  out << QStringLiteral("add=%1").arg(dm.AddSetsumei(QStringLiteral("追加"))) << dm.ErrMsg;
  out << QStringLiteral("save=%1").arg(dm.SaveWorkToMaster()) << dm.ErrMsg;
  fputs(out.join(QChar(0x1e)).toUtf8().constData(), stdout);  // the texts hold line breaks
  return 0;
});

struct HizukeSData : ::testing::Test {
  test::TempInstall inst;
  db::Connection m{inst.data()};
  std::unique_ptr<TLMCHizukeS> dm;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    dm = std::make_unique<TLMCHizukeS>();
  }
  void load() { ASSERT_EQ(dm->LoadMasterToWork(), 0) << dm->ErrMsg.toStdString(); }
  QString work() { return hizukeSTable(m, "WK_日付説明"); }
  // The list as the window shows it.
  QStringList list() const {
    QStringList out;
    for (int r = 0; r < dm->WK_HizukeSetsumei()->rowCount(); ++r)
      out << dm->WK_HizukeSetsumei()->Value(r, "説明").toString();
    return out;
  }
  void stand(const QString& text) {
    ASSERT_TRUE(dm->WK_HizukeSetsumei()->Locate("説明", text)) << text.toStdString();
  }
  QString workDir() const { return inst.root() + "/Work/"; }
};

}  // namespace

TEST_F(HizukeSData, AnEmptyMasterLoadsEmptyAndTheFirstEntryIsCodeOneAtOrderOne) {
  load();
  EXPECT_EQ(dm->WK_HizukeSetsumei()->rowCount(), 0);
  EXPECT_EQ(dm->CurrentCode(), 0);
  ASSERT_EQ(dm->AddSetsumei("入院日"), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(dm->ReopenWork(), 1);
  EXPECT_EQ(work(), "1:1:入院日");
  ASSERT_EQ(dm->SaveWorkToMaster(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), "1:1:入院日");
  // No copy of an empty master is made before the save.
  EXPECT_TRUE(QDir(workDir()).entryList({"*.db"}, QDir::Files).isEmpty());
}

TEST_F(HizukeSData, OrdersAreSavedAsTheyStandAndNewEntriesFollowTheHighest) {
  addHizukeS(m, {{1, 1, "A"}, {2, 2, "B"}, {3, 3, "C"}});
  load();
  ASSERT_EQ(dm->DeleteSetsumei(2), 0) << dm->ErrMsg.toStdString();
  ASSERT_EQ(dm->SaveWorkToMaster(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), "1:1:A 3:3:C");
  // The master before the save was copied into the work folder.
  db::Connection copy{test::LocationOf(workDir())};
  EXPECT_EQ(hizukeSTable(copy), "1:1:A 2:2:B 3:3:C");

  ASSERT_EQ(dm->AddSetsumei("D"), 0);
  EXPECT_EQ(work(), "1:1:A 3:3:C 4:4:D");
  // A deleted code is used again only when it was the highest.
  ASSERT_EQ(dm->DeleteSetsumei(4), 0);
  ASSERT_EQ(dm->AddSetsumei("E"), 0);
  EXPECT_EQ(work(), "1:1:A 3:3:C 4:4:E");
  ASSERT_EQ(dm->RenameSetsumei(3, "Cx"), 0);
  EXPECT_EQ(work(), "1:1:A 3:3:Cx 4:4:E");
  EXPECT_EQ(dm->RenameSetsumei(9, "?"), -1);
}

TEST_F(HizukeSData, CodesAreNumbersAndOnceNinetyNineIsTakenTheLowestFreeCodeIsHandedOut) {
  // As texts "9" would be the highest of 9 and 10, and the next code 10 a second time.
  addHizukeS(m, {{9, 1, "A"}, {10, 2, "B"}});
  load();
  ASSERT_EQ(dm->AddSetsumei("C"), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(work(), "9:1:A 10:2:B 11:3:C");

  m.exec("UPDATE WK_日付説明 SET 説明コード = '99' WHERE 説明 = 'C'");
  ASSERT_EQ(dm->AddSetsumei("D"), 0) << dm->ErrMsg.toStdString();
  ASSERT_EQ(dm->AddSetsumei("E"), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(work(), "9:1:A 10:2:B 99:3:C 1:4:D 2:5:E");

  // Every code taken: the message says why and what to do, and nothing is added.
  for (int code = 3; code <= 98; ++code)
    if (code != 9 && code != 10)
      m.exec("INSERT INTO WK_日付説明 (説明コード, 説明, 表示順, CheckSelect) VALUES (?, 'x', ?, 0)", {QString::number(code), 10 + code});
  EXPECT_EQ(dm->AddSetsumei("F"), -1);
  EXPECT_TRUE(dm->ErrMsg.contains("空き")) << dm->ErrMsg.toStdString();
  EXPECT_TRUE(dm->ErrMsg.contains("削除")) << dm->ErrMsg.toStdString();
  EXPECT_EQ(m.query("SELECT count(*) FROM WK_日付説明").value(0, 0).toInt(), 99);
}

TEST_F(HizukeSData, ARestoreIntoAMasterThatHoldsNinetyNineTakesTheLowestFreeCodes) {
  addHizukeS(m, {{1, 1, "A"}, {98, 2, "B"}, {99, 3, "C"}});
  QTemporaryDir folder;
  {
    db::Location b = test::LocationOf(folder.path());
    b.create(inst.data().structure("S_日付説明"));
    db::Connection c(b);
    addHizukeS(c, {{5, 1, "手術日"}, {6, 2, "退院日"}});
  }
  ASSERT_EQ(dm->LoadBackupToWork(folder.path()), 0) << dm->ErrMsg.toStdString();
  ASSERT_EQ(dm->SetAllSelect(true), 0);
  ASSERT_EQ(dm->RestoreSelectedAsNew(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), "1:1:A 98:2:B 99:3:C 2:4:手術日 3:5:退院日");
}

TEST_F(HizukeSData, CodesStoredWithALeadingZeroAreTheEntriesTheListShows) {
  m.exec("INSERT INTO S_日付説明 (説明コード, 説明, 表示順) VALUES ('01', '入院日', 1), ('05', '手術日', 2), ('7', '退院日', 3)");
  load();
  const struct {
    bool rename;
    int code;
    int rc;
    const char* after;
  } cases[] = {
      {true, 5, 0, "01:1:入院日 05:2:術日 7:3:退院日"},
      {false, 1, 0, "05:2:術日 7:3:退院日"},
      {false, 1, -1, "05:2:術日 7:3:退院日"},
      {false, 7, 0, "05:2:術日"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const int rc = c.rename ? dm->RenameSetsumei(c.code, "術日") : dm->DeleteSetsumei(c.code);
    EXPECT_EQ(rc, c.rc) << dm->ErrMsg.toStdString();
    if (rc != 0) {
      EXPECT_TRUE(dm->ErrMsg.contains("ありません")) << dm->ErrMsg.toStdString();
    }
    EXPECT_EQ(work(), c.after);
  }
  // Two entries that are both code 5: neither is taken for the other.
  m.exec("INSERT INTO WK_日付説明 (説明コード, 説明, 表示順, CheckSelect) VALUES ('5', '別', 4, 0)");
  EXPECT_EQ(dm->DeleteSetsumei(5), -1);
  EXPECT_EQ(work(), "05:2:術日 5:4:別");
  ASSERT_EQ(dm->SaveWorkToMaster(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), "05:2:術日 5:4:別");
}

TEST_F(HizukeSData, AFailedLoadEmptiesTheWorkTableAndNothingCanBeEditedOrSaved) {
  addHizukeS(m, {{1, 1, "入院日"}, {2, 2, "手術日"}, {3, 3, "退院日"}});
  // An earlier window's rows: a backup folder's one entry.
  m.exec("INSERT INTO WK_日付説明 (説明コード, 説明, 表示順, CheckSelect) VALUES ('1', '他病棟', 1, 1)");
  {
    auto child = test::startHolding("hizukes-hold-exclusive", {inst.dataDir(), "S_日付説明"});
    EXPECT_EQ(dm->LoadMasterToWork(), -1);
    child->kill();
    child->waitForFinished();
  }
  EXPECT_TRUE(dm->ErrMsg.startsWith("日付説明マスタを読み込めませんでした。")) << dm->ErrMsg.toStdString();
  EXPECT_EQ(work(), "");
  EXPECT_EQ(dm->AddSetsumei("新しい説明"), -1);
  EXPECT_EQ(dm->SaveWorkToMaster(), -1);
  QTemporaryDir folder;
  EXPECT_EQ(dm->BackupSelected(folder.path()), -1);
  EXPECT_EQ(hizukeSTable(m), "1:1:入院日 2:2:手術日 3:3:退院日");
  // The next load that succeeds edits as ever.
  load();
  EXPECT_EQ(dm->AddSetsumei("新しい説明"), 0) << dm->ErrMsg.toStdString();
}

TEST_F(HizukeSData, ASelectiveRestoreWaitsForNoEditorAndAnEditorOpensNotDuringARestore) {
  addHizukeS(m, {{1, 1, "入院日"}});
  QTemporaryDir folder;
  {
    db::Location b = test::LocationOf(folder.path());
    b.create(inst.data().structure("S_日付説明"));
    db::Connection c(b);
    addHizukeS(c, {{4, 1, "手術日"}});
  }
  load();  // the maintenance window's module: it edits the master
  {
    // The restore window runs in a program of its own.
    auto child = test::startChild("hizukes-restore", {folder.path()});
    ASSERT_TRUE(child->waitForFinished(20000));
    const QString out = QString::fromUtf8(child->readAllStandardOutput());
    EXPECT_EQ(child->exitCode(), 1) << out.toStdString();
    // On a ward the workstation is named beside the program.
    const QString who = QCoreApplication::applicationName() +
                        (test::ServerEngine() ? QStringLiteral("、端末 ") + QHostInfo::localHostName() : QString());
    EXPECT_TRUE(out.contains("S_日付説明 は " + who + " が編集中です")) << out.toStdString();
  }
  EXPECT_EQ(hizukeSTable(m), "1:1:入院日");
  dm.reset();
  auto child = test::startChild("hizukes-restore", {folder.path()});
  ASSERT_TRUE(child->waitForFinished(20000));
  EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
  EXPECT_EQ(hizukeSTable(m), "1:1:入院日 2:2:手術日");
}

TEST_F(HizukeSData, MovesExchangeWithTheNeighbourInTheListAndTheEndsChangeNothing) {
  addHizukeS(m, {{1, 1, "A"}, {2, 2, "B"}, {3, 5, "C"}});
  load();
  stand("A");
  ASSERT_EQ(dm->MoveSetsumeiUp(), 0);
  stand("C");
  ASSERT_EQ(dm->MoveSetsumeiDown(), 0);
  dm->ReopenWork();
  EXPECT_EQ(work(), "1:1:A 2:2:B 3:5:C");

  stand("C");
  ASSERT_EQ(dm->MoveSetsumeiUp(), 0);
  dm->ReopenWork();
  EXPECT_EQ(list(), (QStringList{"A", "C", "B"}));
  EXPECT_EQ(work(), "1:1:A 3:2:C 2:5:B");

  // Equal orders (a hand-made or restored table): each entry moves by one place, never the group.
  m.exec("DELETE FROM S_日付説明");
  addHizukeS(m, {{1, 1, "A"}, {2, 2, "B"}, {3, 2, "C"}, {4, 3, "D"}});
  load();
  ASSERT_EQ(list(), (QStringList{"A", "B", "C", "D"}));
  stand("C");
  ASSERT_EQ(dm->MoveSetsumeiUp(), 0);
  dm->ReopenWork();
  EXPECT_EQ(list(), (QStringList{"A", "C", "B", "D"}));
  stand("C");
  ASSERT_EQ(dm->MoveSetsumeiUp(), 0);
  dm->ReopenWork();
  EXPECT_EQ(list(), (QStringList{"C", "A", "B", "D"}));
  stand("B");
  ASSERT_EQ(dm->MoveSetsumeiDown(), 0);
  dm->ReopenWork();
  EXPECT_EQ(list(), (QStringList{"C", "A", "D", "B"}));
}

TEST_F(HizukeSData, AFailedSaveLeavesTheMasterAsItWasAndSaysSo) {
  addHizukeS(m, {{1, 1, "A"}, {2, 2, "B"}});
  load();
  ASSERT_EQ(dm->AddSetsumei("C"), 0);
  {
    auto child = test::startChild("hizukes-hold-table", {inst.dataDir(), "S_日付説明"});
    ASSERT_TRUE(child->waitForReadyRead(10000));
    ASSERT_EQ(child->readLine().trimmed(), "ready");
    EXPECT_EQ(dm->SaveWorkToMaster(), -1);
    EXPECT_TRUE(dm->ErrMsg.contains("S_日付説明")) << dm->ErrMsg.toStdString();
    EXPECT_TRUE(dm->ErrMsg.contains("保存前のまま")) << dm->ErrMsg.toStdString();
    EXPECT_EQ(hizukeSTable(m), "1:1:A 2:2:B");
    child->kill();
    child->waitForFinished();
  }
  // Work rows the master cannot take (one code twice): nothing changes.
  m.exec("UPDATE WK_日付説明 SET 説明コード = '1' WHERE 説明 = 'C'");
  EXPECT_EQ(dm->SaveWorkToMaster(), -1);
  EXPECT_TRUE(dm->ErrMsg.contains("保存前のまま")) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), "1:1:A 2:2:B");
  // The work table is still there: once the conflict is gone the save goes through.
  m.exec("UPDATE WK_日付説明 SET 説明コード = '3' WHERE 説明 = 'C'");
  ASSERT_EQ(dm->SaveWorkToMaster(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), "1:1:A 2:2:B 3:3:C");

  // The recovery puts the pre-save copy back, or empties the master without one.
  ASSERT_EQ(dm->RecoverFromSaveBackup(workDir()), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), "1:1:A 2:2:B");
  ASSERT_EQ(dm->RecoverFromSaveBackup(QString()), 0);
  EXPECT_EQ(hizukeSTable(m), "");
}

TEST_F(HizukeSData, ChosenEntriesAreBackedUpAndAddedAfterTheHighestCodeAndOrder) {
  addHizukeS(m, {{1, 1, "入院日"}, {2, 2, "手術日"}, {3, 3, "退院日"}, {4, 4, "外泊"}});
  load();
  ASSERT_EQ(dm->SetAllSelect(true), 0);
  m.exec("UPDATE WK_日付説明 SET CheckSelect = 0 WHERE 説明コード = '4'");
  QTemporaryDir folder;
  ASSERT_EQ(dm->BackupSelected(folder.path()), 0) << dm->ErrMsg.toStdString();
  db::Connection b{test::LocationOf(folder.path())};
  EXPECT_EQ(hizukeSTable(b), "1:1:入院日 2:2:手術日 3:3:退院日");

  // Into a master whose highest code is 5 and highest order 5: 6, 7, 8; twice adds twice.
  m.exec("DELETE FROM S_日付説明");
  addHizukeS(m, {{5, 2, "X"}, {2, 5, "Y"}});
  ASSERT_EQ(dm->LoadBackupToWork(folder.path()), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(work(), "1:1:入院日 2:2:手術日 3:3:退院日");
  ASSERT_EQ(dm->SetAllSelect(true), 0);
  ASSERT_EQ(dm->RestoreSelectedAsNew(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), "5:2:X 2:5:Y 6:6:入院日 7:7:手術日 8:8:退院日");
  m.exec("UPDATE WK_日付説明 SET CheckSelect = 0 WHERE 説明コード = '2'");
  ASSERT_EQ(dm->RestoreSelectedAsNew(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), "5:2:X 2:5:Y 6:6:入院日 7:7:手術日 8:8:退院日 9:9:入院日 10:10:退院日");

  // All of them or none: with one code free, two entries add nothing.
  for (int code = 1; code <= 99; ++code)
    if (code != 50)
      m.exec("INSERT OR IGNORE INTO S_日付説明 (説明コード, 説明, 表示順) VALUES (?, 'x', 20)", {QString::number(code)});
  const QString before = hizukeSTable(m);
  EXPECT_EQ(dm->RestoreSelectedAsNew(), -1);
  EXPECT_TRUE(dm->ErrMsg.contains("空きが1件")) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), before);

  // Nothing ticked: an empty table; an empty folder text loads nothing; a folder without the
  // table says so.
  ASSERT_EQ(dm->SetAllSelect(false), 0);
  ASSERT_EQ(dm->BackupSelected(folder.path()), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(b), "");
  EXPECT_EQ(dm->LoadBackupToWork(QString()), 0);
  QTemporaryDir empty;
  EXPECT_EQ(dm->LoadBackupToWork(empty.path()), -1);
  EXPECT_TRUE(dm->ErrMsg.contains("S_日付説明")) << dm->ErrMsg.toStdString();
}

// On a ward, the master another workstation edits opens for reading on this one, saying who edits
// it; nothing can be changed or saved there. Programs of one PC (a folder installation) keep
// refusing, since they share the PC's work tables.
TEST_F(HizukeSData, AMasterEditedOnAnotherWorkstationOpensForReadingOnly) {
  addHizukeS(m, {{1, 1, "入院日"}, {2, 2, "手術日"}});
  load();
  auto child = test::startChild("hizukes-other-workstation", {});
  ASSERT_TRUE(child->waitForFinished(30000));
  const QStringList out = QString::fromUtf8(child->readAllStandardOutput()).split(QChar(0x1e));
  ASSERT_GE(out.size(), 6) << out.join('\n').toStdString();
  if (test::ServerEngine()) {
    EXPECT_EQ(out[0], "loaded=0 readonly=1 rows=2");
    EXPECT_TRUE(out[1].startsWith("日付説明マスタは他の端末またはプログラムで編集中のため、読み取り専用で開きました。")) << out[1].toStdString();
    EXPECT_TRUE(out[1].contains("端末 " + QHostInfo::localHostName() + " が編集中です")) << out[1].toStdString();
    EXPECT_EQ(out[2], "add=-1");
    EXPECT_TRUE(out[3].contains("読み取り専用で開いているため、変更と保存はできません")) << out[3].toStdString();
    EXPECT_EQ(out[4], "save=-1");
  } else {
    EXPECT_TRUE(out[0].startsWith("loaded=-1 readonly=0")) << out[0].toStdString();
    EXPECT_TRUE(out[1].contains("が編集中です")) << out[1].toStdString();
  }
  EXPECT_EQ(hizukeSTable(m), "1:1:入院日 2:2:手術日");
}

// A server restart ends the session of this workstation's hold; before the hold is taken again,
// another workstation opens the master, saves and closes. The hold alone cannot tell: the save
// here is refused, the other's entry kept, and this window's edits saved after opening again.
TEST_F(HizukeSData, AMasterSavedElsewhereWhileTheServerLetGoOfTheHoldIsNotSavedOver) {
  if (!test::ServerEngine()) GTEST_SKIP() << "a folder installation's hold ends only with its program";
  const QString ws = QStringLiteral("hizukes-%1").arg(QRandomGenerator::global()->generate(), 0, 16);
  qputenv("LUMERA_WORKSTATION", ws.toUtf8());
  addHizukeS(m, {{1, 1, "入院日"}});
  dm = std::make_unique<TLMCHizukeS>();
  load();
  ASSERT_EQ(dm->AddSetsumei("退院日"), 0) << dm->ErrMsg.toStdString();
  ASSERT_EQ(test::EndWorkstationSessions(inst.data().server()->server, inst.ward(), ws), 0);

  auto child = test::startChild("hizukes-other-workstation", {});
  ASSERT_TRUE(child->waitForFinished(30000));
  const QStringList out = QString::fromUtf8(child->readAllStandardOutput()).split(QChar(0x1e));
  ASSERT_GE(out.size(), 6) << out.join('\n').toStdString();
  ASSERT_EQ(out[0], "loaded=0 readonly=0 rows=1") << out[1].toStdString();
  ASSERT_EQ(out[4], "save=0") << out[5].toStdString();
  const QString saved = hizukeSTable(m);
  EXPECT_TRUE(saved.contains("追加")) << saved.toStdString();

  EXPECT_EQ(dm->SaveWorkToMaster(), -1);
  EXPECT_TRUE(dm->ErrMsg.startsWith("日付説明マスタは、この画面で開いた後に他の端末またはプログラムで保存されています。"))
      << dm->ErrMsg.toStdString();
  EXPECT_EQ(hizukeSTable(m), saved);

  // Opened again: the other's entry is there, and what is added now is saved with it, again and
  // again (a save of this window's own is no change elsewhere).
  dm = std::make_unique<TLMCHizukeS>();
  load();
  ASSERT_EQ(dm->AddSetsumei("退院日"), 0) << dm->ErrMsg.toStdString();
  ASSERT_EQ(dm->SaveWorkToMaster(), 0) << dm->ErrMsg.toStdString();
  ASSERT_EQ(dm->AddSetsumei("転棟日"), 0) << dm->ErrMsg.toStdString();
  ASSERT_EQ(dm->SaveWorkToMaster(), 0) << dm->ErrMsg.toStdString();
  for (const char* text : {"入院日", "追加", "退院日", "転棟日"}) EXPECT_TRUE(hizukeSTable(m).contains(text)) << text;
}
