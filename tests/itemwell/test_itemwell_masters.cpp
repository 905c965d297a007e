// What keeps the care item masters whole: a load that failed leaves nothing to be saved over
// them, a restore neither runs under the window that edits them nor lets that window open in
// its middle, a restore stops short of more items than the plan editor shows, and a backup copy
// of another structure is not read.
#include <gtest/gtest.h>

#include <QHostInfo>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "common/LM_MasterBKUP.h"
#include "common/MasterWork.h"
#include "common/SelectiveBackup.h"
#include "common/UnitHisComboBox.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "itemwell/KomokuInput.h"
#include "itemwell/LM_Komoku.h"
#include "itemwell/MainKomoku2.h"
#include "itemwell/MainKomokuRestore.h"
#include "platform/ui/dialogs.h"
#include "tests/itemwell/itemwell_testing.h"
#include "tests/support/masterwindow_testing.h"
#include "tests/support/widget_testing.h"
#include "tests/sys/shell_testing.h"

#include "tests/support/holding_testing.h"

using namespace lumera;
using test::addKomoku;
using test::komokuTable;
using test::shosaiTable;

namespace {

// Another program that has a table open exclusively (a pack, a replacement) until killed.
LUMERA_CHILD_MODE("masters-hold-exclusive", [](const QStringList& a) { return test::holdTableUntilKilled(a, true); });

// A restore of the item masters under way in another program until killed.
LUMERA_CHILD_MODE("masters-restoring", [](const QStringList& a) {
  try {
    TMasterHold::SetHolderName(QStringLiteral("マスタデータ管理"));
    const TMasterHold h = TMasterHold::Take(test::LocationOf(a[0]), a.mid(1), QStringLiteral("回復中"));
    fputs("ready\n", stdout);
    fflush(stdout);
    QThread::sleep(30);
    return 0;
  } catch (const db::Error&) {
    return 3;
  }
});

void execIn(const QString& dir, const QString& sql) {
  db::Connection c{test::LocationOf(dir)};
  c.exec(sql);
}

struct ItemMasters : test::MasterWindowFixture<TFormKomokuMainte2> {
  ItemMasters() : MasterWindowFixture({"itemwell"}) {}
  void addItems(int n, int first = 1) {
    QList<test::KomokuRow> rows;
    for (int i = first; i < first + n; ++i) rows << test::KomokuRow{i, i, QStringLiteral("項目%1").arg(i), {{1, 1, "詳細"}}};
    addKomoku(m, rows);
  }
  void addNewItem(const QString& name) {
    const auto modal = test::onModal<TFormKomokuInput>([name](TFormKomokuInput* in) {
      in->EditKomoku->setText(name);
      in->BitBtnOK->click();
    });
    w->BitBtnKNew->click();
  }
  QString workItems() { return komokuTable(m, "WK_項目情報"); }
};

}  // namespace

TEST_F(ItemMasters, AFailedLoadLeavesNothingThatAnEditOrTheCloseCouldSaveOverTheMasters) {
  addKomoku(m, {{1, 1, "食事", {{1, 1, "全介助"}}}, {2, 2, "清潔", {{1, 1, "清拭"}}}});
  // What a restore window left in the work tables: the items of another ward's backup.
  m.exec("INSERT INTO \"WK_項目情報\" (\"項目番号\", \"表示順\", \"項目名称\", \"CheckSelect\") VALUES "
         "(1, 1, '他病棟の項目', 0), (2, 2, '新しい項目', 0)");
  {
    auto child = test::startHolding("masters-hold-exclusive", {inst.dataDir(), "D_項目情報"});
    open();
    child->kill();
    child->waitForFinished();
  }
  ASSERT_EQ(dialogs.shown().size(), 1) << dialogs.texts().join('|').toStdString();
  EXPECT_TRUE(dialogs.lastText().startsWith("項目/詳細マスタ：読み込みエラー\n項目/詳細マスタを読み込めませんでした。"))
      << dialogs.lastText().toStdString();
  EXPECT_TRUE(dialogs.lastText().contains("D_項目情報")) << dialogs.lastText().toStdString();
  // Nothing of the earlier window is shown or kept, and nothing can be added.
  EXPECT_EQ(w->LMCKomoku()->WK_Komoku()->rowCount(), 0);
  EXPECT_EQ(workItems(), "");
  EXPECT_FALSE(w->BitBtnKNew->isEnabled());
  EXPECT_FALSE(w->BitBtnPrint->isEnabled());
  int no = 0;
  EXPECT_EQ(w->LMCKomoku()->AddKomoku("新しい項目", no), -1);
  EXPECT_TRUE(w->LMCKomoku()->ErrMsg.contains("読み込めていない")) << w->LMCKomoku()->ErrMsg.toStdString();
  EXPECT_EQ(w->LMCKomoku()->SaveWorkToMaster(), -1);

  dialogs.clear();
  w->BitBtnEnd->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|0|"});
  EXPECT_EQ(komokuTable(m), "1:1:食事 2:2:清潔");
  EXPECT_EQ(shosaiTable(m), "1/1:1:全介助: 2/1:1:清拭:");
}

TEST_F(ItemMasters, ARestoreIsRefusedNamingTheWindowThatEditsTheMastersAndRunsOnceItHasClosed) {
  addItems(12);
  QTemporaryDir folder;
  {
    TLMCMasterBKUP bk;
    ASSERT_EQ(bk.BackupKomoku(folder.path()), 0) << bk.ErrMsg.toStdString();
  }
  execIn(folder.path(), "INSERT INTO \"D_項目情報\" (\"項目番号\", \"表示順\", \"項目名称\") VALUES (99, 13, '回復した項目')");
  open();
  ASSERT_EQ(w->LMCKomoku()->WK_Komoku()->rowCount(), 12);

  test::Ctl c = test::ctl({"restore", "masters", folder.path(), "--only", "komoku"});
  EXPECT_EQ(c.rc, 1) << c.out.toStdString();
  // On a ward the workstation is named beside the program.
  const QString host = test::ServerEngine() ? QStringLiteral("、端末 ") + QHostInfo::localHostName() : QString();
  EXPECT_TRUE(c.err.contains(QCoreApplication::applicationName() + host + " が編集中です")) << c.err.toStdString();
  EXPECT_EQ(komokuTable(m).count(':'), 24);
  // The same refusal from the master data control program's module.
  {
    TLMCMasterBKUP bk;
    EXPECT_EQ(bk.RestoreKomoku(folder.path()), -1);
    EXPECT_TRUE(bk.ErrMsg.contains("編集中")) << bk.ErrMsg.toStdString();
  }

  // The window's save keeps what the user did, and nothing was undone behind it.
  addNewItem("新しい項目");
  w->BitBtnEnd->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(komokuTable(m).endsWith("13:13:新しい項目")) << komokuTable(m).toStdString();
  w.reset();

  c = test::ctl({"restore", "masters", folder.path(), "--only", "komoku"});
  EXPECT_EQ(c.rc, 0) << c.err.toStdString();
  EXPECT_TRUE(komokuTable(m).endsWith("99:13:回復した項目")) << komokuTable(m).toStdString();
}

TEST_F(ItemMasters, TheWindowOpenedDuringARestoreSaysWhoRestoresAndSavesNothing) {
  addItems(2);
  {
    auto child = test::startHolding("masters-restoring", {inst.dataDir(), "D_項目情報", "D_項目詳細"});
    open();
    child->kill();
    child->waitForFinished();
  }
  ASSERT_EQ(dialogs.shown().size(), 1) << dialogs.texts().join('|').toStdString();
  // On a ward the restorer is named by its program and its workstation.
  const QString who = test::ServerEngine() ? QCoreApplication::applicationName() + QStringLiteral("、端末 ") + QHostInfo::localHostName()
                                           : QStringLiteral("マスタデータ管理");
  EXPECT_TRUE(dialogs.lastText().contains(who + " が回復中です")) << dialogs.lastText().toStdString();
  EXPECT_FALSE(w->BitBtnKNew->isEnabled());
  w->close();
  EXPECT_EQ(komokuTable(m), "1:1:項目1 2:2:項目2");
  // Opened again once the restore is over, the window edits as ever.
  w.reset();
  dialogs.clear();
  open();
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_TRUE(w->BitBtnKNew->isEnabled());
  EXPECT_EQ(w->LMCKomoku()->WK_Komoku()->rowCount(), 2);
}

TEST_F(ItemMasters, ARestoreThatWouldPassTwentyItemsIsRefusedSayingHowManyCanStillBeAdded) {
  addItems(18);
  QTemporaryDir folder;
  {
    db::Location b = test::LocationOf(folder.path());
    b.create(inst.data().structure("D_項目情報"));
    b.create(inst.data().structure("D_項目詳細"));
    execIn(folder.path(), "INSERT INTO \"D_項目情報\" (\"項目番号\", \"表示順\", \"項目名称\") VALUES "
                              "(1, 1, '観察'), (2, 2, '処置'), (3, 3, '指導')");
  }
  auto r = std::make_unique<TFormKomokuMainteRestore>(QStringList{"itemwell", "RESTORE"});
  r->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(r.get()));
  TSelectiveBackup* s = r->Selection();
  s->HisComboBoxTargetDir->setProgramDir(bin.path());
  s->HisComboBoxTargetDir->setCurrentText(folder.path());
  s->HisComboBoxTargetDirChange();
  TLMCKomoku* dm = r->LMCKomoku();
  ASSERT_EQ(dm->WK_Komoku()->rowCount(), 3) << dialogs.lastText().toStdString();
  const QString before = komokuTable(m);

  const struct {
    int ticked;
    bool ok;
  } cases[] = {{3, false}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticked);
    m.exec("UPDATE \"WK_項目情報\" SET \"CheckSelect\" = (\"表示順\" <= ?)", {c.ticked});
    dm->ReopenKomoku();
    dialogs.clear();
    s->BitBtnKobetsuExecute->click();
    if (c.ok) {
      EXPECT_EQ(dialogs.lastText(), "個別回復 正常終了");
      EXPECT_EQ(komokuTable(m), before + " 19:19:観察 20:20:処置");
    } else {
      EXPECT_TRUE(dialogs.lastText().startsWith("個別回復 異常終了:")) << dialogs.lastText().toStdString();
      EXPECT_TRUE(dialogs.lastText().contains("あと2件まで回復できます")) << dialogs.lastText().toStdString();
      EXPECT_EQ(komokuTable(m), before);
    }
  }
  r->close();
}

TEST_F(ItemMasters, ABackupCopyOfAnotherStructureIsNotReadAndNamesTheTable) {
  addItems(2);
  TLMCKomoku dm;
  ASSERT_EQ(dm.LoadMasterToWork(), 0) << dm.ErrMsg.toStdString();
  QTemporaryDir folder;
  db::Location b = test::LocationOf(folder.path());
  b.create(db::TableDef{"D_項目情報", {{"項目名称", db::Kind::Text, 30, false}}, {}});
  b.create(inst.data().structure("D_項目詳細"));
  execIn(folder.path(), "INSERT INTO \"D_項目情報\" VALUES ('別の形')");
  EXPECT_EQ(dm.LoadBackupToWork(folder.path()), -1);
  EXPECT_TRUE(dm.ErrMsg.contains("D_項目情報")) << dm.ErrMsg.toStdString();
  EXPECT_TRUE(dm.ErrMsg.contains("項目数が違います")) << dm.ErrMsg.toStdString();
  EXPECT_EQ(workItems(), "");
  EXPECT_EQ(dm.RestoreSelectedAsNew(folder.path()), -1);
  EXPECT_EQ(komokuTable(m), "1:1:項目1 2:2:項目2");
}
