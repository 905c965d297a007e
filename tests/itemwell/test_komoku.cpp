// The care item data module: loading the masters into the work tables, the edits on them with
// their numbering rules, the save back into the masters with its pre-save copy and what a failed
// save leaves, and the selective backup and restore.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "common/Schemas.h"
#include "common/WorkTableModel.h"
#include "itemwell/LM_Komoku.h"
#include "tests/itemwell/itemwell_testing.h"

#include "tests/support/holding_testing.h"

using namespace lumera;
using test::addKomoku;
using test::komokuTable;
using test::shosaiTable;

namespace {

// Holds a table of a location open, as another program of the suite would, until killed (the
// window tests of this binary use it too).
LUMERA_CHILD_MODE("komoku-hold-table", [](const QStringList& a) { return test::holdTableUntilKilled(a, false); });

struct KomokuData : ::testing::Test {
  test::TempInstall inst;
  db::Connection m{inst.data()};
  std::unique_ptr<TLMCKomoku> dm;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    dm = std::make_unique<TLMCKomoku>();
  }
  void load() { ASSERT_EQ(dm->LoadMasterToWork(), 0) << dm->ErrMsg.toStdString(); }
  QString work() { return komokuTable(m, "WK_項目情報"); }
  QString workDetails() { return shosaiTable(m, "WK_項目詳細"); }
  int add(const QString& name) {
    int no = 0;
    EXPECT_EQ(dm->AddKomoku(name, no), 0) << dm->ErrMsg.toStdString();
    return no;
  }
  QString imageDir() const { return inst.root() + "/ImageData/"; }
  QString workDir() const { return inst.root() + "/Work/"; }
  // The details the detail grid shows, "number:name" in its order.
  QStringList grid() const {
    QStringList out;
    for (int r = 0; r < dm->Q_KShosai()->rowCount(); ++r)
      out << QStringLiteral("%1:%2").arg(dm->Q_KShosai()->Value(r, "詳細番号").toInt()).arg(dm->Q_KShosai()->Value(r, "詳細名称").toString());
    return out;
  }
};

}  // namespace

TEST_F(KomokuData, AnEmptyMasterLoadsEmptyAndTheFirstItemIsNumberOneAtOrderOne) {
  load();
  EXPECT_EQ(dm->WK_Komoku()->rowCount(), 0);
  EXPECT_EQ(dm->WK_Komoku()->CurrentRow(), -1);
  EXPECT_EQ(dm->Q_KShosai()->rowCount(), 0);
  EXPECT_EQ(add("観察"), 1);
  EXPECT_EQ(work(), "1:1:観察");
  EXPECT_EQ(dm->AddShosai(1, "体温", "体温を測ります。", "VS", ""), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(workDetails(), "1/1:1:体温:");
  // The masters stay untouched until the save.
  EXPECT_EQ(komokuTable(m), "");
}

TEST_F(KomokuData, ADeletedNumberIsUsedAgainOnlyWhenItWasTheHighest) {
  addKomoku(m, {{1, 1, "A"}, {2, 2, "B"}, {3, 3, "C"}, {4, 4, "D"}, {5, 5, "E"}});
  load();
  ASSERT_EQ(dm->DeleteKomoku(5), 0);
  EXPECT_EQ(add("F"), 5);
  load();
  ASSERT_EQ(dm->DeleteKomoku(3), 0);
  EXPECT_EQ(add("G"), 6);
  EXPECT_EQ(work(), "1:1:A 2:2:B 4:4:D 5:5:E 6:6:G");
}

TEST_F(KomokuData, LoadShowsTheFirstItemsDetailsAndThePicturesFromTheImageFolder) {
  test::writeFile(imageDir() + "kansatsu.bmp", test::bmpBytes(Qt::darkCyan));
  test::writeFile(imageDir() + "broken.bmp", "BM not a picture");
  addKomoku(m, {{7, 2, "処置", {{1, 1, "点滴", "", "", "gone.bmp"}}},
                {3, 1, "観察", {{2, 2, "脈拍"}, {1, 1, "体温", "", "", "KANSATSU.BMP"}, {4, 3, "壊れ", "", "", "broken.bmp"}}}});
  load();
  EXPECT_EQ(work(), "3:1:観察 7:2:処置");
  EXPECT_EQ(dm->WK_Komoku()->CurrentRow(), 0);
  EXPECT_EQ(dm->WK_Komoku()->CurrentValue("項目名称").toString(), "観察");
  EXPECT_EQ(grid(), (QStringList{"1:体温", "2:脈拍", "4:壊れ"}));
  EXPECT_EQ(dm->ImageDir, imageDir());
  // The picture of a name differing in case is the file's; missing and broken ones stay empty.
  const WorkTableModel* d = dm->Q_KShosai();
  EXPECT_EQ(d->Value(0, "GazoWK2").toByteArray(), test::bmpBytes(Qt::darkCyan));
  EXPECT_EQ(d->Value(0, "GazoWK").toString(), imageDir() + "kansatsu.bmp");
  EXPECT_TRUE(d->Value(1, "GazoWK2").isNull());
  EXPECT_TRUE(d->Value(2, "GazoWK2").isNull());
  EXPECT_EQ(d->Value(2, "画像番号1").toString(), "broken.bmp");
  ASSERT_EQ(dm->OpenShosaiOf(7), 1);
  EXPECT_TRUE(d->Value(0, "GazoWK2").isNull());
  EXPECT_EQ(d->Value(0, "画像番号1").toString(), "gone.bmp");
  // Every tick starts cleared.
  EXPECT_EQ(m.query("SELECT count(*) FROM WK_項目情報 WHERE CheckSelect = 0").value(0, 0).toInt(), 2);
  EXPECT_EQ(m.query("SELECT count(*) FROM WK_項目詳細 WHERE CheckSelect = 0").value(0, 0).toInt(), 4);
}

TEST_F(KomokuData, DetailsTakeTheNextNumberAndOrderOfTheirItemAndPicturesStayInTheImageFolder) {
  test::writeFile(imageDir() + "tenteki.bmp", test::bmpBytes(Qt::darkRed));
  addKomoku(m, {{1, 1, "観察", {{3, 1, "体温"}, {1, 2, "脈拍"}}}, {2, 2, "処置"}});
  load();
  ASSERT_EQ(dm->AddShosai(1, "点滴", "点滴をします。", "ルート確保", "Tenteki.BMP"), 0) << dm->ErrMsg.toStdString();
  ASSERT_EQ(dm->AddShosai(2, "清拭", "", "", ""), 0);
  EXPECT_EQ(workDetails(), "1/1:2:脈拍: 1/3:1:体温: 1/4:3:点滴:Tenteki.BMP 2/1:1:清拭:");
  ASSERT_EQ(dm->OpenShosaiOf(1), 3);
  EXPECT_EQ(dm->Q_KShosai()->Value(2, "GazoWK2").toByteArray(), test::bmpBytes(Qt::darkRed));

  ASSERT_EQ(dm->UpdateShosai(1, 4, "点滴２", "a", "b", ""), 0);
  ASSERT_EQ(dm->ReopenShosai(), 3);
  EXPECT_TRUE(dm->Q_KShosai()->Value(2, "GazoWK2").isNull());
  EXPECT_EQ(dm->UpdateShosai(1, 9, "x", "", "", ""), -1);
  EXPECT_FALSE(dm->ErrMsg.isEmpty());

  // A name that reaches into another folder is refused, whatever the folder holds.
  test::writeFile(inst.root() + "/Data/x.bmp", test::bmpBytes(Qt::black));
  for (const char* bad : {"../Data/x.bmp", "sub/x.bmp", "..\\Data\\x.bmp", ".."}) {
    EXPECT_EQ(dm->AddShosai(1, "悪い", "", "", bad), -1) << bad;
    EXPECT_TRUE(dm->ErrMsg.contains("フォルダ")) << dm->ErrMsg.toStdString();
    EXPECT_EQ(dm->UpdateShosai(1, 4, "悪い", "", "", bad), -1) << bad;
  }
  EXPECT_EQ(workDetails(), "1/1:2:脈拍: 1/3:1:体温: 1/4:3:点滴２: 2/1:1:清拭:");

  ASSERT_EQ(dm->DeleteShosai(1, 3), 0);
  ASSERT_EQ(dm->DeleteShosaiOf(2), 0);
  EXPECT_EQ(workDetails(), "1/1:2:脈拍: 1/4:3:点滴２:");
}

TEST_F(KomokuData, CopiedDetailsKeepTheirNumbersWithOrdersOneToKInTheSourcesOrder) {
  addKomoku(m, {{1, 1, "観察", {{5, 3, "c"}, {2, 1, "a"}, {9, 7, "b"}}}});
  load();
  const int no = add("観察のコピー");
  ASSERT_EQ(dm->CopyShosai(1, no), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(grid(), (QStringList{"2:a", "5:c", "9:b"}));
  EXPECT_EQ(workDetails(), "1/2:1:a: 1/5:3:c: 1/9:7:b: 2/2:1:a: 2/5:2:c: 2/9:3:b:");
}

TEST_F(KomokuData, MovesExchangeDisplayOrdersAndTheEndsChangeNothing) {
  addKomoku(m, {{1, 1, "A", {{1, 1, "a1"}, {2, 2, "a2"}, {3, 3, "a3"}}}, {2, 2, "B", {{1, 1, "b1"}}}, {3, 3, "C"}});
  load();
  ASSERT_EQ(dm->MoveKomokuUp(1), 0);
  ASSERT_EQ(dm->MoveKomokuDown(3), 0);
  EXPECT_EQ(work(), "1:1:A 2:2:B 3:3:C");
  ASSERT_EQ(dm->MoveKomokuDown(1), 0);
  EXPECT_EQ(work(), "2:1:B 1:2:A 3:3:C");
  ASSERT_EQ(dm->MoveKomokuUp(3), 0);
  EXPECT_EQ(work(), "2:1:B 3:2:C 1:3:A");
  EXPECT_EQ(dm->MoveKomokuUp(42), -1);

  // Details move within their item only: b1 is the last of B although item A's details follow.
  ASSERT_EQ(dm->MoveShosaiDown(2, 1), 0);
  ASSERT_EQ(dm->MoveShosaiUp(1, 1), 0);
  ASSERT_EQ(dm->MoveShosaiDown(1, 3), 0);
  EXPECT_EQ(workDetails(), "1/1:1:a1: 1/2:2:a2: 1/3:3:a3: 2/1:1:b1:");
  ASSERT_EQ(dm->MoveShosaiUp(1, 3), 0);
  ASSERT_EQ(dm->MoveShosaiUp(1, 3), 0);
  EXPECT_EQ(workDetails(), "1/1:2:a1: 1/2:3:a2: 1/3:1:a3: 2/1:1:b1:");
  ASSERT_EQ(dm->OpenShosaiOf(1), 3);
  EXPECT_EQ(grid(), (QStringList{"3:a3", "1:a1", "2:a2"}));
}

TEST_F(KomokuData, SaveRenumbersDisplayOrdersKeepsNumbersAndCopiesTheMastersBefore) {
  addKomoku(m, {{1, 1, "A", {{1, 1, "a1"}, {2, 2, "a2"}}}, {2, 2, "B", {{4, 1, "b4"}}}, {3, 3, "C"}});
  load();
  // Orders 3, 1, 2 on A, B, C.
  ASSERT_EQ(dm->MoveKomokuDown(1), 0);
  ASSERT_EQ(dm->MoveKomokuDown(1), 0);
  ASSERT_EQ(dm->MoveShosaiUp(1, 2), 0);
  ASSERT_EQ(dm->AddShosai(2, "b5", "", "", ""), 0);
  ASSERT_EQ(dm->RenameKomoku(3, "C改"), 0);
  m.exec("UPDATE WK_項目情報 SET 表示順 = 表示順 * 10");  // orders need not be whole or dense
  const QString before = komokuTable(m) + " | " + shosaiTable(m);
  ASSERT_EQ(dm->SaveWorkToMaster(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(komokuTable(m), "2:1:B 3:2:C改 1:3:A");
  EXPECT_EQ(shosaiTable(m), "1/1:2:a1: 1/2:1:a2: 2/4:1:b4: 2/5:2:b5:");
  // The copy taken just before holds the masters as they were.
  db::Connection w{test::LocationOf(workDir())};
  EXPECT_EQ(komokuTable(w) + " | " + shosaiTable(w), before);
  // The masters keep their structure and keys.
  EXPECT_TRUE(inst.data().check("D_項目詳細", Schemas::Find("D_項目詳細")).isEmpty());
}

TEST_F(KomokuData, ASaveFromAnEmptyItemMasterMakesNoPreSaveCopy) {
  load();
  add("A");
  ASSERT_EQ(dm->AddShosai(1, "a1", "", "", ""), 0);
  ASSERT_EQ(dm->SaveWorkToMaster(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(komokuTable(m), "1:1:A");
  EXPECT_EQ(shosaiTable(m), "1/1:1:a1:");
  EXPECT_TRUE(QDir(workDir()).entryList({"*.db"}, QDir::Files).isEmpty());
}

TEST_F(KomokuData, AFailedSaveLeavesBothMastersAsTheyWereAndSaysSo) {
  addKomoku(m, {{1, 1, "A", {{1, 1, "a1"}}}, {2, 2, "B"}});
  const QString before = komokuTable(m) + " | " + shosaiTable(m);
  load();
  ASSERT_EQ(dm->MoveKomokuDown(1), 0);
  ASSERT_EQ(dm->AddShosai(2, "b1", "", "", ""), 0);

  // Another program holds the detail master.
  {
    auto child = test::startChild("komoku-hold-table", {inst.dataDir(), "D_項目詳細"});
    ASSERT_TRUE(child->waitForReadyRead(10000));
    ASSERT_EQ(child->readLine().trimmed(), "ready");
    EXPECT_EQ(dm->SaveWorkToMaster(), -1);
    EXPECT_TRUE(dm->ErrMsg.contains("D_項目詳細")) << dm->ErrMsg.toStdString();
    EXPECT_TRUE(dm->ErrMsg.contains("保存前のまま")) << dm->ErrMsg.toStdString();
    EXPECT_EQ(komokuTable(m) + " | " + shosaiTable(m), before);
    child->kill();
    child->waitForFinished();
  }

  // Work rows the detail master cannot take (two details with one number): nothing changes.
  m.exec("UPDATE WK_項目詳細 SET 詳細番号 = 1");
  ASSERT_EQ(dm->AddShosai(2, "b2", "", "", ""), 0);
  m.exec("UPDATE WK_項目詳細 SET 詳細番号 = 1 WHERE 項目番号 = 2");
  EXPECT_EQ(dm->SaveWorkToMaster(), -1);
  EXPECT_TRUE(dm->ErrMsg.contains("保存前のまま")) << dm->ErrMsg.toStdString();
  EXPECT_EQ(komokuTable(m) + " | " + shosaiTable(m), before);

  // The work tables are still there: once the conflict is gone the save goes through.
  m.exec("UPDATE WK_項目詳細 SET 詳細番号 = 2 WHERE 詳細名称 = 'b2'");
  ASSERT_EQ(dm->SaveWorkToMaster(), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(komokuTable(m), "2:1:B 1:2:A");
}

TEST_F(KomokuData, RecoveryPutsTheItemMasterBackFromTheCopyOrEmptiesItWithoutOne) {
  addKomoku(m, {{1, 1, "A"}});
  QDir().mkpath(workDir());
  ASSERT_EQ(dm->BackupBeforeSave(workDir()), 0) << dm->ErrMsg.toStdString();
  m.exec("INSERT INTO D_項目情報 (項目番号, 表示順, 項目名称) VALUES (2, 2, 'B')");
  ASSERT_EQ(dm->RecoverFromSaveBackup(workDir()), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(komokuTable(m), "1:1:A");
  ASSERT_EQ(dm->RecoverFromSaveBackup(QString()), 0);
  EXPECT_EQ(komokuTable(m), "");
}

TEST_F(KomokuData, SelectedItemsAreBackedUpAndRestoredAfterTheExistingOnes) {
  addKomoku(m, {{1, 1, "A", {{1, 1, "a1"}, {2, 2, "a2"}, {3, 3, "a3"}}},
                {2, 2, "B", {{1, 1, "b1"}}},
                {3, 3, "C", {{5, 1, "c5"}}}});
  load();
  // A ticked with two of its details, B partly ticked (empty) but none of its details, C not.
  m.exec("UPDATE WK_項目情報 SET CheckSelect = 1 WHERE 項目番号 = 1");
  m.exec("UPDATE WK_項目情報 SET CheckSelect = NULL WHERE 項目番号 = 2");
  ASSERT_EQ(dm->SetShosaiSelectOf(1, true), 0);
  m.exec("UPDATE WK_項目詳細 SET CheckSelect = 0 WHERE 項目番号 = 1 AND 詳細番号 = 2");
  QTemporaryDir folder;
  ASSERT_EQ(dm->BackupSelected(folder.path()), 0) << dm->ErrMsg.toStdString();
  db::Connection b{test::LocationOf(folder.path())};
  EXPECT_EQ(komokuTable(b), "1:1:A 2:2:B");
  EXPECT_EQ(shosaiTable(b), "1/1:1:a1: 1/3:3:a3:");

  // Into a master whose highest number and order are 7.
  m.exec("DELETE FROM D_項目情報");
  m.exec("DELETE FROM D_項目詳細");
  addKomoku(m, {{7, 7, "G", {{1, 1, "g1"}}}, {4, 2, "D"}});
  ASSERT_EQ(dm->LoadBackupToWork(folder.path()), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(work(), "1:1:A 2:2:B");
  m.exec("UPDATE WK_項目情報 SET CheckSelect = 1");
  m.exec("UPDATE WK_項目詳細 SET CheckSelect = 1");
  ASSERT_EQ(dm->RestoreSelectedAsNew(folder.path()), 0) << dm->ErrMsg.toStdString();
  EXPECT_EQ(komokuTable(m), "4:2:D 7:7:G 8:8:A 9:9:B");
  EXPECT_EQ(shosaiTable(m), "7/1:1:g1: 8/1:1:a1: 8/2:2:a3:");
  // An empty folder text loads nothing and is no error.
  EXPECT_EQ(dm->LoadBackupToWork(QString()), 0);
}
