#pragma once
// Helpers of the data control programs' tests: plans with chosen path names, their path names
// read back, and a backup folder of them.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "common/CommonFunc.h"
#include "common/LMKangoRizirerList.h"
#include "platform/db/db.h"
#include "tests/support/testenv.h"
#include "tests/careplot/careplot_testing.h"
#include "tests/sys/shell_testing.h"

namespace lumera::test {

// The path name (説明) of a live or backed-up plan; "-" when the plan is not there.
inline QString planPath(const QString& folder, const QString& id) {
  const db::Location loc = test::LocationOf(folder);
  const QString h = MakeTableNameH(id);
  if (!loc.exists(h)) return QStringLiteral("-");
  db::Connection c(loc);
  const db::Rows r = c.query(QStringLiteral("SELECT \"説明\" FROM \"%1\"").arg(db::BaseName(h)));
  return r.isEmpty() ? QString() : r.value(0, 0).toString();
}

inline void setPlanPath(const QString& folder, const QString& id, const QString& path) {
  db::Connection c{test::LocationOf(folder)};
  c.exec(QStringLiteral("UPDATE \"%1\" SET \"説明\" = ?").arg(db::BaseName(MakeTableNameH(id))), {path});
}

// Number of tables of a plan in a folder (4 when whole).
inline int planTables(const QString& folder, const QString& id) {
  return int(test::LocationOf(folder).tablesWithPrefix(QStringLiteral("D_") + id + QLatin1Char('_')).size());
}

// Patient 0000101 and the plan "パスA" of that patient: its row's item "食事" and the further row
// fields given. Returns the plan's header table name without extension.
inline QString storeOnePlan(const TempInstall& inst, QVariantMap row = {}) {
  addPatients(inst, {{"0000101", "山田 花子", "中村", "小林"}});
  row.insert(QStringLiteral("項目１"), QStringLiteral("食事"));
  return storePlan("0000101", {{QStringLiteral("説明"), QStringLiteral("パスA")}}, row);
}

// Every live plan copied into Folder through the plan list.
inline void backupAll(const QString& folder) {
  TLMKKList list;
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  ASSERT_EQ(list.BackupSelectedPlans(folder), 0) << list.ErrMsg.toStdString();
}

}  // namespace lumera::test
