#include "common/LM_KKBKUP.h"

#include <QStringList>

#include <memory>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "platform/db/db.h"

namespace lumera {

namespace {

QStringList splitIDs(const QString& TableIDs) {
  QStringList ids;
  for (const QString& s : TableIDs.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString id = s.trimmed();
    if (!id.isEmpty()) ids << id;
  }
  return ids;
}


}  // namespace

QString PlanWorkStopped(int Done) {
  return QStringLiteral("中止しました（%1件目の前で中止。それまでの%2件は処理済みです）").arg(Done + 1).arg(Done);
}

TLMCKKBKUP::TLMCKKBKUP() = default;

bool TLMCKKBKUP::tell(int Done, int Total) {
  if (!Progress || Progress(Done, Total)) return true;
  // Only a stop before the last plan is a stop: after it everything is done anyway.
  if (Done >= Total) return true;
  ErrMsg = PlanWorkStopped(Done);
  return false;
}

int TLMCKKBKUP::setBackupAlias(const QString& Folder) {
  QString err;
  if (SetAliasPath(ConstDef::kAliasBkup, Folder, err) != 0) {
    ErrMsg = QStringLiteral("AddAliasForBKUP/") + err;
    return -1;
  }
  return 0;
}

int TLMCKKBKUP::BackupPlanTables(const QString& TableIDs, const QString& Folder) {
  ErrMsg.clear();
  if (setBackupAlias(Folder) != 0) return -1;
  db::Location org, bkup;
  try {
    org = AliasLocation(ConstDef::kAliasKango);
    bkup = AliasLocation(ConstDef::kAliasBkup);
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  const QStringList ids = splitIDs(TableIDs);
  for (int i = 0; i < ids.size(); ++i) {
    const QString& id = ids[i];
    try {
      const QStringList tables = PlanTableNames(id);
      bkup.replaceTogether(tables, org, tables);
    } catch (const db::Error& e) {
      ErrMsg = QStringLiteral("パスID ") + id + QStringLiteral(" でエラー発生") + QStringLiteral("\n\n(") +
               e.message() + QLatin1Char(')');
      // A plan is useful in the backup only with all four of its tables.
      const QString failure = ErrMsg;
      if (DeleteBackupPlan(id) != 0)
        ErrMsg = failure + QStringLiteral("\n\n(不完全テーブルの削除エラー:") + ErrMsg + QLatin1Char(')');
      else
        ErrMsg = failure;
      return -1;
    }
    if (!tell(i + 1, ids.size())) return -1;
  }
  return 0;
}

int TLMCKKBKUP::DeleteBackupPlan(const QString& TableID) {
  try {
    AliasLocation(ConstDef::kAliasBkup).remove(PlanTableNames(TableID));
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKKBKUP::RestorePlanTables(const QString& TableIDs, const QString& Folder) {
  return restore(TableIDs, Folder, false);
}

int TLMCKKBKUP::RestorePlanTablesAsNew(const QString& TableIDs, const QString& Folder) {
  return restore(TableIDs, Folder, true);
}

int TLMCKKBKUP::restore(const QString& TableIDs, const QString& Folder, bool asNew) {
  ErrMsg.clear();
  if (setBackupAlias(Folder) != 0) return -1;
  try {
    const db::Location org = AliasLocation(ConstDef::kAliasKango);
    const db::Location bkup = AliasLocation(ConstDef::kAliasBkup);
    org.recover();
    std::unique_ptr<TLMKK> kk;
    if (asNew) kk = std::make_unique<TLMKK>();
    const QStringList ids = splitIDs(TableIDs);
    for (int i = 0; i < ids.size(); ++i) {
      const QString& id = ids[i];
      QString target = id;
      if (asNew) {
        const QString kanjaCD = KanjaCDFromTableID(id);
        const int n = kk->GetMaxTableNo(kanjaCD);
        if (n <= 0) {
          ErrMsg = QStringLiteral("新規テーブル連番取得エラー:") + kanjaCD;
          return -1;
        }
        target = MakeTableID(kanjaCD, QString::number(n + 1));
      }
      const QStringList from = PlanTableNames(id);
      const QStringList to = PlanTableNames(target);
      // A plan missing one of its tables in the backup would leave the live plan half replaced
      // (or a new plan that cannot be opened): refuse it before anything is copied.
      for (const QString& t : from)
        if (!bkup.exists(t))
          throw db::Error(QStringLiteral("テーブル %1 がありません（%2）").arg(db::BaseName(t), bkup.dir()));
      // All four or none: a killed restore leaves the live plan as it was or wholly restored.
      org.replaceTogether(to, bkup, from);
      if (!tell(i + 1, ids.size())) return -1;
    }
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

namespace {

int runPlans(int (TLMCKKBKUP::*op)(const QString&, const QString&), const QStringList& TableIDs,
             const QString& Folder, QString& ErrMsg, const TPlanProgress& Progress) {
  TLMCKKBKUP bk;
  bk.Progress = Progress;
  if ((bk.*op)(TableIDs.join(QLatin1Char(',')), Folder) != 0) {
    ErrMsg = bk.ErrMsg;
    return -1;
  }
  return 0;
}

}  // namespace

int KKBackupPlans(const QStringList& TableIDs, const QString& Folder, QString& ErrMsg,
                const TPlanProgress& Progress) {
  return runPlans(&TLMCKKBKUP::BackupPlanTables, TableIDs, Folder, ErrMsg, Progress);
}

int KKRestorePlans(const QStringList& TableIDs, const QString& Folder, QString& ErrMsg,
                const TPlanProgress& Progress) {
  return runPlans(&TLMCKKBKUP::RestorePlanTables, TableIDs, Folder, ErrMsg, Progress);
}

int KKRestorePlansAsNew(const QStringList& TableIDs, const QString& Folder, QString& ErrMsg,
                const TPlanProgress& Progress) {
  return runPlans(&TLMCKKBKUP::RestorePlanTablesAsNew, TableIDs, Folder, ErrMsg, Progress);
}

}  // namespace lumera
