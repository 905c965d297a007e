#pragma once
// The plan list: one line per stored plan in the work table WK_看護計画一覧, rebuilt on demand from
// the header tables of a plan location. Each list has that table to itself (in a private folder),
// so that what one window ticks is what it acts on, whatever other programs list meanwhile. It is the only index of plans the suite has; the plan
// program shows and searches it, the plan data control program ticks, backs up, restores and
// deletes plans through it.
#include <QString>
#include <QStringList>

#include <memory>

#include "common/LM_KKBKUP.h"
#include "platform/db/db.h"

namespace lumera {

class TLMKKList {
 public:
  // Connects lazily: a location that cannot be resolved shows up as the ErrMsg of the first
  // operation, never as a failure to create the module.
  TLMKKList();
  ~TLMKKList();
  TLMKKList(const TLMKKList&) = delete;
  TLMKKList& operator=(const TLMKKList&) = delete;

  // Rebuilds the list from the header tables of the location an alias points at, then re-reads
  // the shown list with its current search. An alias that does not exist gives an empty list.
  // A patient master that cannot be read leaves the names empty and says why in KanjaErrMsg.
  int MakeList(const QString& AliasName);
  // The live plans (LUMERA_KANGO).
  int MakeListKango();
  // The plans in a backup folder: LUMERA_KANGO_BKUP is pointed at the folder first.
  int MakeListBKUP(const QString& Folder);

  // An empty list (a restore source not chosen yet).
  int ClearList();

  // Filters the shown list to the rows whose field contains Key (all rows for an empty key),
  // ordered by path name. The filter stays for later rebuilds.
  int SearchList(const QString& FieldName, const QString& Key);
  int SearchPath(const QString& Key) { return SearchList(QStringLiteral("Path"), Key); }
  int SearchKanjaName(const QString& Key) { return SearchList(QStringLiteral("KanjaName"), Key); }
  int SearchSakuseiSha(const QString& Key) { return SearchList(QStringLiteral("SakuseiSha"), Key); }
  int SearchDoctor(const QString& Key) { return SearchList(QStringLiteral("Doctor"), Key); }
  int SearchNurse(const QString& Key) { return SearchList(QStringLiteral("Nurse"), Key); }

  // The one row handed to the list printout: the search condition and today as "YYYY/MM/DD".
  int SetPrintInfo(const QString& Condition);

  // Rows whose tick equals Flag; -1 on failure.
  int CountSelectedPlans(bool Flag);
  // Appends the plan id of every row whose tick equals Flag, in list order.
  int GetSelectedTableIDs(QStringList& List, bool Flag);
  // Ticks or unticks the row of a plan (the tick boxes of the plan data control program).
  int SetSelectCheck(const QString& TableName, bool Flag);
  // Ticks or unticks every row of the list.
  int SetAllSelectChecks(bool Flag);
  // Ticks exactly the rows of the given plan ids and clears every other tick, in one step.
  int SelectOnly(const QStringList& TableIDs);
  // On a list built from a backup: each ticked plan goes to FreeList when the live location has
  // no plan of that name or one with the same path name, else to ConflictList as
  // id + "=" + live path name + "【】" + backed-up path name.
  int CheckRestoreConflicts(QStringList& ConflictList, QStringList& FreeList);
  // Deletes every ticked plan, one after the other; the plans deleted before a failure stay
  // deleted and ErrMsg says which one failed.
  int DeleteSelectedPlans();
  // The ticked plans are copied into Folder (four tables each) by the plan backup module.
  int BackupSelectedPlans(const QString& Folder);
  // The ticked plans of a list built from a backup are restored from Folder under their ids.
  int RestoreSelectedPlans(const QString& Folder);
  // The given plans are restored from Folder under their ids, or each under a new serial of
  // its patient.
  int RestorePlans(const QString& Folder, const QStringList& IDs);
  int RestorePlansAsNew(const QString& Folder, const QStringList& IDs);

  // The list as shown (Q_Select): every column of WK_看護計画一覧, in the current search's order.
  const db::Rows& Select() const { return select_; }
  // The statement that produced it, for the record; the key is never part of it.
  QString SelectStatement() const;
  QString SearchField() const { return searchField_; }
  QString SearchKey() const { return searchKey_; }

  QString ErrMsg;
  // Optional: told after each plan that the backup, restore and delete operations finished.
  TPlanProgress Progress;
  // The connection on the list's own folder, which holds its WK_看護計画一覧 (for a model over it)
  // and WP_INFO_看護計画一覧. Throws db::Error when that folder cannot be made.
  db::Connection& ListConnection() { return own(); }
  // The row SetPrintInfo stored, for the list's printout. Throws db::Error.
  db::Rows PrintInfo();
  // Why the last build could not read the patient master; its plans were listed with empty
  // patient names. "" when the names were read.
  QString KanjaErrMsg;

 private:
  db::Connection& own();
  void openSelect();
  // The list of the plans in folder (none when the folder does not exist).
  int makeList(const db::Location& source);

  struct Private;
  std::unique_ptr<Private> private_;
  QString searchField_;
  QString searchKey_;
  db::Rows select_;
};

}  // namespace lumera
