#pragma once
// Plan backup: the four tables of chosen plans copied into a folder, and copied back under the
// same identity or under a new serial of the same patient.
//
// Identities are passed as one comma-separated list ("0000012_1,0000012_3"), the form in which
// the plan list hands over the ticked plans.
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

namespace lumera {

// Told after each whole plan (Done of Total); false stops the operation before the next plan,
// which then fails with the text of PlanWorkStopped. A plan is never stopped half way.
using TPlanProgress = std::function<bool(int Done, int Total)>;
// "中止しました（n件目の前で中止。それまでのn-1件は処理済みです）".
QString PlanWorkStopped(int Done);
// The plans an operation could not do (id, reason) of Total: "パスID … でエラー発生" with the
// reason for each (the first ten), then the ids of all of them.
QString PlanFailureList(const QList<QPair<QString, QString>>& Failed, int Total);

// Finishes in a folder of plan tables what a backup or restore killed there left: plans between
// the renames that put their tables in place, and private copies. A backup into the folder and
// a restore from it do this first. Returns a line for each thing done.
QStringList RecoverPlanFolder(const QString& Folder);

// Checks the plans of a backup folder (or an unpacked archive) before any of them replaces or
// joins the live plans: the id has the suite's form (patient number + "_" + serial), each of the
// four tables is a regular file with its kind's structure holding that plan's table, none is
// part of an unfinished replacement, and their rows fit together. 0, or -1 with ErrMsg naming
// each plan and table that fails.
int CheckBackupPlans(const QString& Folder, const QStringList& TableIDs, QString& ErrMsg);

class TLMCKKBKUP {
 public:
  TLMCKKBKUP();

  // Copies the header, day, row and cell tables of each plan into Folder. A plan that cannot be
  // copied keeps the copy it had in Folder (if any) untouched; the others are copied all the
  // same, and the failures are listed in ErrMsg at the end (-1).
  int BackupPlanTables(const QString& TableIDs, const QString& Folder);
  // Copies each plan's four tables from Folder over the live plan of the same identity.
  int RestorePlanTables(const QString& TableIDs, const QString& Folder);
  // The same, each plan under the next free serial of its patient.
  int RestorePlanTablesAsNew(const QString& TableIDs, const QString& Folder);
  // Deletes the plan's tables from the backup folder (the one this object last worked in, else
  // alias LUMERA_BKUP) where they exist.
  int DeleteBackupPlan(const QString& TableID);

  QString ErrMsg;
  // Optional: called after each plan of the operations above.
  TPlanProgress Progress;

 private:
  bool tell(int Done, int Total);
  int setBackupAlias(const QString& Folder);
  // The backup folder as the last setBackupAlias bound it (empty before).
  QString bkupDir_;
  int restore(const QString& TableIDs, const QString& Folder, bool asNew);
};

// One call each for a module that keeps its own error text (the plan list): the ids are joined
// with commas, and on failure the plan backup module's text goes to ErrMsg.
int KKBackupPlans(const QStringList& TableIDs, const QString& Folder, QString& ErrMsg,
                  const TPlanProgress& Progress = {});
int KKRestorePlans(const QStringList& TableIDs, const QString& Folder, QString& ErrMsg,
                   const TPlanProgress& Progress = {});
int KKRestorePlansAsNew(const QStringList& TableIDs, const QString& Folder, QString& ErrMsg,
                        const TPlanProgress& Progress = {});

}  // namespace lumera
