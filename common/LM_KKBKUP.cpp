#include "common/LM_KKBKUP.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <memory>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/Schemas.h"
#include "common/comDir.h"
#include "platform/db/db.h"

namespace lumera {

namespace {

// Plans copied before their copies are made durable and put in place together: one sync for
// all of them instead of several for each. Each holds eight table locks until then.
constexpr int kPlansPerBatch = 32;

QStringList splitIDs(const QString& TableIDs) {
  QStringList ids;
  for (const QString& s : TableIDs.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString id = s.trimmed();
    if (!id.isEmpty()) ids << id;
  }
  return ids;
}


}  // namespace

QString PlanFailureList(const QList<QPair<QString, QString>>& Failed, int Total) {
  // The reasons of the first plans only: a full disk fails every plan after it the same way.
  constexpr int kShown = 10;
  QStringList blocks;
  QStringList ids;
  for (int i = 0; i < Failed.size(); ++i) {
    ids << Failed[i].first;
    if (i < kShown)
      blocks << QStringLiteral("パスID ") + Failed[i].first + QStringLiteral(" でエラー発生") + QStringLiteral("\n\n(") +
                    Failed[i].second + QLatin1Char(')');
  }
  if (Failed.size() > kShown) blocks << QStringLiteral("（ほか %1件）").arg(Failed.size() - kShown);
  if (Total <= 1) return blocks.join(QStringLiteral("\n\n"));
  return blocks.join(QStringLiteral("\n\n")) +
         QStringLiteral("\n\n次の %1件は処理できませんでした（%2件中）：\n")
             .arg(Failed.size())
             .arg(Total) +
         ids.join(QStringLiteral(", "));
}

QStringList RecoverPlanFolder(const QString& Folder) {
  const db::Location loc(Folder);
  QStringList lines = loc.recover();
  for (const QString& t : loc.removeStaleTempFiles())
    lines << QStringLiteral("中断された書き込みの一時ファイルを削除しました: ") + t;
  return lines;
}

namespace {

// Tables of Folder named in grouped replacements that are still unfinished: their plans may be
// part old, part new.
QSet<QString> unfinishedTables(const QString& Folder) {
  QSet<QString> names;
  static const QRegularExpression re(QStringLiteral("^\\.intent-\\d+-[0-9a-f]{8}\\.txt$"));
  const QDir d(Folder);
  for (const QString& e : d.entryList({QStringLiteral(".intent-*")}, QDir::Files | QDir::Hidden)) {
    if (!re.match(e).hasMatch()) continue;
    QFile f(d.filePath(e));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QList<QByteArray> parts = line.split('\t');
      if (parts.size() == 2) names.insert(db::BaseName(QString::fromUtf8(parts[1])).toLower());
    }
  }
  return names;
}

// One plan of a backup folder: throws naming the table and what is wrong.
void checkBackupPlan(const db::Location& Bkup, const QString& TableID, const QSet<QString>& Unfinished) {
  static const QRegularExpression idRe(QStringLiteral("^[0-9]{1,10}_[1-9][0-9]{0,8}$"));
  if (!idRe.match(TableID).hasMatch())
    throw db::Error(QStringLiteral("本システムで作成されたデータの名前ではありません（患者番号_連番の形ではありません）"));
  const QStringList tables = PlanTableNames(TableID);
  const db::TableDef* defs[] = {&Schemas::PlanHeader(), &Schemas::PlanDays(), &Schemas::PlanRows(),
                                &Schemas::PlanCells()};
  for (int i = 0; i < 4; ++i) {
    const QString name = db::BaseName(tables[i]);
    if (Unfinished.contains(name.toLower()))
      throw db::Error(QStringLiteral("テーブル %1 は中断されたバックアップの途中のもので、同じ計画表のほかのテーブルと"
                                     "合っていない可能性があります（%2）")
                          .arg(name, Bkup.dir()));
    // Each table in the form of its kind and holding this plan's table (not another plan's file
    // under this plan's name).
    db::TableDef def = *defs[i];
    def.name = name;
    Schemas::RequireStructure(Bkup, tables[i], &def);
  }
  // The rows of the four tables must fit together as a save writes them: a header of its own
  // and no cell outside the plan's rows.
  db::Connection c(Bkup);
  auto q = [](const QString& t) { return QLatin1Char('"') + db::BaseName(t) + QLatin1Char('"'); };
  auto wrong = [&](const QString& table, const QString& what) {
    return db::Error(QStringLiteral("テーブル %1 の内容が計画表として正しくないため使えません（%2）：\n%3")
                         .arg(db::BaseName(table), Bkup.dir(), what));
  };
  const qlonglong headers = c.query(QStringLiteral("SELECT count(*) FROM %1").arg(q(tables[0]))).value(0, 0).toLongLong();
  if (headers != 1) throw wrong(tables[0], QStringLiteral("見出しの行が %1 行あります（正しくは 1 行）").arg(headers));
  const db::Rows r = c.query(QStringLiteral("SELECT count(*), count(DISTINCT \"行\"), count(\"行\") FROM %1").arg(q(tables[2])));
  if (r.value(0, 0) != r.value(0, 1) || r.value(0, 0) != r.value(0, 2))
    throw wrong(tables[2], QStringLiteral("行番号が空か、重なっています"));
  const qlonglong stray =
      c.query(QStringLiteral("SELECT count(*) FROM %1 WHERE \"行\" IS NULL OR \"行\" NOT IN (SELECT \"行\" FROM %2)")
                  .arg(q(tables[3]), q(tables[2])))
          .value(0, 0)
          .toLongLong();
  if (stray > 0)
    throw wrong(tables[3], QStringLiteral("行の表（%1）にない行のセルが %2 個あります").arg(db::BaseName(tables[2])).arg(stray));
  const qlonglong twice = c.query(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 GROUP BY \"行\", \"日番号\" "
                                                 "HAVING count(*) > 1)")
                                      .arg(q(tables[3])))
                              .value(0, 0)
                              .toLongLong();
  if (twice > 0) throw wrong(tables[3], QStringLiteral("同じ行・同じ日のセルが重なっています"));
}

}  // namespace

int CheckBackupPlans(const QString& Folder, const QStringList& TableIDs, QString& ErrMsg) {
  const db::Location bkup(Folder);
  const QSet<QString> unfinished = unfinishedTables(Folder);
  QStringList blocks;
  for (const QString& id : TableIDs) {
    try {
      checkBackupPlan(bkup, id, unfinished);
    } catch (const db::Error& e) {
      blocks << QStringLiteral("パスID ") + id + QStringLiteral(" は回復できません") + QStringLiteral("\n\n(") + e.message() +
                    QLatin1Char(')');
    }
  }
  if (blocks.isEmpty()) return 0;
  constexpr int kShown = 10;
  const int n = int(blocks.size());
  if (n > kShown) {
    blocks = blocks.mid(0, kShown);
    blocks << QStringLiteral("（ほか %1件）").arg(n - kShown);
  }
  ErrMsg = blocks.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n回復を中止しました。現在のデータは変更していません。");
  return -1;
}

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
  bkupDir_ = Folder;
  return 0;
}

int TLMCKKBKUP::BackupPlanTables(const QString& TableIDs, const QString& Folder) {
  ErrMsg.clear();
  // A backup into the suite's own folders would put copies over live tables or among them.
  if (TLCDir dir; dir.CheckBackupTarget(Folder) != 0) {
    ErrMsg = dir.ErrMsg;
    return -1;
  }
  if (setBackupAlias(Folder) != 0) return -1;
  db::Location org, bkup;
  try {
    org = AliasLocation(ConstDef::kAliasKango);
    bkup = BoundAliasLocation(ConstDef::kAliasBkup, bkupDir_);
    // A backup killed between its renames is finished first: its record would otherwise put
    // its older copies back over the ones written now at the next recovery.
    RecoverPlanFolder(bkup.dir());
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  const QStringList ids = splitIDs(TableIDs);
  db::ReplaceBatch batch(bkup, org);
  QStringList staged;
  // Plans that could not be copied, each with its reason. A plan that fails is left in the
  // folder as it was: its older copy is the last good one exactly when the live plan is bad.
  QList<QPair<QString, QString>> failed;
  auto commit = [&]() {
    try {
      batch.commit();
    } catch (const db::Error& e) {
      for (const QString& id : staged) failed << qMakePair(id, e.message());
    }
    staged.clear();
  };
  bool stopped = false;
  for (int i = 0; i < ids.size(); ++i) {
    const QString& id = ids[i];
    const QStringList tables = PlanTableNames(id);
    if (batch.holds(tables)) commit();
    try {
      batch.stage(tables, tables);
      staged << id;
    } catch (const db::Error& e) {
      failed << qMakePair(id, e.message());
    }
    if (batch.staged() >= kPlansPerBatch) commit();
    if (!tell(i + 1, ids.size())) {
      stopped = true;
      break;
    }
  }
  const QString stopText = stopped ? ErrMsg : QString();
  commit();
  if (failed.isEmpty()) {
    if (!stopped) return 0;
    ErrMsg = stopText;
    return -1;
  }
  ErrMsg = PlanFailureList(failed, int(ids.size()));
  if (stopped) ErrMsg = stopText + QStringLiteral("\n\n") + ErrMsg;
  return -1;
}

int TLMCKKBKUP::DeleteBackupPlan(const QString& TableID) {
  try {
    const db::Location bkup = bkupDir_.isEmpty() ? AliasLocation(ConstDef::kAliasBkup)
                                                 : BoundAliasLocation(ConstDef::kAliasBkup, bkupDir_);
    bkup.remove(PlanTableNames(TableID));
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
    const db::Location bkup = BoundAliasLocation(ConstDef::kAliasBkup, bkupDir_);
    org.recover();
    // A backup killed in the folder may have left plans between their renames: they are
    // finished before any of them is read (a read-only medium keeps them as they are).
    RecoverPlanFolder(bkup.dir());
    // Every plan is checked before the first live plan is replaced: one that the suite cannot
    // have written stops the restore with nothing changed.
    if (CheckBackupPlans(bkup.dir(), splitIDs(TableIDs), ErrMsg) != 0) return -1;
    // All four tables or none of a plan, each batch of plans put in place together: a killed
    // restore leaves every live plan as it was or wholly restored.
    db::ReplaceBatch batch(org, bkup);
    // A plan restored under its own serial may be one that no longer exists live, so a new plan
    // of the same patient elsewhere could take that serial: every restored plan is written under
    // its patient's step, as a new one is.
    TNewPlanSerials serials(org);
    auto commit = [&] {
      batch.commit();
      serials.Release();
    };
    const QStringList ids = splitIDs(TableIDs);
    for (int i = 0; i < ids.size(); ++i) {
      const QString& id = ids[i];
      const QString kanjaCD = KanjaCDFromTableID(id);
      QString target = id;
      try {
        if (!serials.Holds(kanjaCD) && !serials.Hold(kanjaCD, 0)) {
          // Never wait for another program while holding steps of other patients (it may be
          // waiting for one of them): the plans so far go in place first.
          commit();
          if (!serials.Hold(kanjaCD)) throw db::Error(serials.ErrMsg);
        }
        if (asNew) {
          const int max = MaxTableNo(org, kanjaCD, ErrMsg);
          if (max < 0) throw db::Error(ErrMsg);
          if (max == 0) {
            commit();
            ErrMsg = QStringLiteral("新規テーブル連番取得エラー:") + kanjaCD;
            return -1;
          }
          const int n = serials.Next(kanjaCD);
          if (n < 0) throw db::Error(serials.ErrMsg);
          target = MakeTableID(kanjaCD, QString::number(n));
        }
        const QStringList from = PlanTableNames(id);
        const QStringList to = PlanTableNames(target);
        // A plan missing one of its tables in the backup would leave the live plan half replaced
        // (or a new plan that cannot be opened): refuse it before anything is copied.
        for (const QString& t : from) bkup.require(t);
        if (batch.holds(to)) {
          commit();
          if (!serials.Hold(kanjaCD)) throw db::Error(serials.ErrMsg);
        }
        batch.stage(to, from);
      } catch (const db::Error&) {
        // The plans before it are restored whole.
        commit();
        throw;
      }
      if (batch.staged() >= kPlansPerBatch) commit();
      if (!tell(i + 1, ids.size())) {
        const QString stopped = ErrMsg;
        commit();
        ErrMsg = stopped;
        return -1;
      }
    }
    commit();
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
