// The plan list's backup and restore operations over the plan backup module.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/LMKangoRizirerList.h"
#include "tests/support/testenv.h"

using namespace lumera;

TEST(PlanListBackup, TickedPlansGoToAFolderAndComeBack) {
  test::TempInstall inst(true);
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  const db::Location kango = inst.kango();
  QTemporaryDir bkup;
  TLMKKList list;
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  ASSERT_EQ(list.CountSelectedPlans(true), 2);
  ASSERT_EQ(list.SetSelectCheck("D_0001002_1_H", false), 0);
  ASSERT_EQ(list.BackupSelectedPlans(bkup.path()), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(test::LocationOf(bkup.path()).tablesWithPrefix("D_").size(), 4);  // only the ticked plan

  ASSERT_EQ(list.DeleteSelectedPlans(), 0) << list.ErrMsg.toStdString();
  EXPECT_FALSE(kango.exists("D_0001001_1_H"));
  ASSERT_EQ(list.MakeListBKUP(bkup.path()), 0) << list.ErrMsg.toStdString();
  ASSERT_EQ(list.RestoreSelectedPlans(bkup.path()), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(kango.tablesWithPrefix("D_0001001_1_").size(), 4);
  // The same plan once more, under a new serial of its patient.
  ASSERT_EQ(list.RestorePlansAsNew(bkup.path(), {"0001001_1"}), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(kango.tablesWithPrefix("D_0001001_2_").size(), 4);
  ASSERT_EQ(list.RestorePlans(bkup.path(), {"0001001_1"}), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(kango.tablesWithPrefix("D_0001001_").size(), 8);
}
