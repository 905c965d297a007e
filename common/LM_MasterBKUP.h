#pragma once
// Master backup: copies of the master tables (structure, indexes and rows) in a folder the user
// chooses, or in the work folder before a master is saved, and the way back.
//
// Every operation points alias LUMERA_BKUP at its folder and then works in that folder itself:
// another program may point the alias elsewhere meanwhile.
#include <QString>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace lumera::db {
class Location;
}

namespace lumera {

// The rows a selective backup writes: a query over the master location (it may join the
// master's work table holding the user's ticks).
struct TRowSource {
  QString Sql;
  QVariantList Params;
};

class TLMCMasterBKUP {
 public:
  TLMCMasterBKUP();

  // Points alias LUMERA_BKUP at Folder. 0, or -1 with ErrMsg.
  int SetBackupAlias(const QString& Folder);
  // The PATH of alias LUMERA; on failure Folder is empty and ErrMsg is "パス取得エラー:" + why.
  int GetMasterDir(QString& Folder);

  // A folder the user chose for a backup: never one of the suite's own folders, where the copy
  // would replace the live table. 0, or -1 with ErrMsg.
  int CheckTarget(const QString& Folder);

  // Writes MasterTable (structure, indexes and all rows, or the rows of RowSource) as a table of
  // the same name into Folder, replacing a copy that is there.
  int BackupTable(const QString& MasterTable, const QString& Folder, const TRowSource* RowSource = nullptr);
  // The whole masters into a folder the user chose (checked with CheckTarget first).
  int BackupKanja(const QString& Folder);
  int BackupKihon(const QString& Folder);
  int BackupHizukeS(const QString& Folder);
  // Items, then their details; stops at the first failure.
  int BackupKomoku(const QString& Folder);

  // Replaces MasterTable by the table BackupTable of Folder, with the backup's fields, rows and
  // indexes.
  int RestoreTable(const QString& MasterTable, const QString& BackupTable, const QString& Folder);
  int RestoreKanja(const QString& Folder);
  int RestoreKihon(const QString& Folder);
  int RestoreHizukeS(const QString& Folder);
  int RestoreKomoku(const QString& Folder);

  QString ErrMsg;
};

// The masters that are backed up and restored whole, in the order every window and command
// handles them: a short key for the command line, the name messages use, and the operations.
struct TMasterKind {
  QString Key;   // "kanja", "komoku", "kihon", "hizuke"
  QString Name;  // "患者マスタ", "項目/詳細マスタ", "基本情報マスタ", "日付説明マスタ"
  int (TLMCMasterBKUP::*Backup)(const QString& Folder);
  int (TLMCMasterBKUP::*Restore)(const QString& Folder);
};
const QList<TMasterKind>& MasterKinds();

// What a master program's save does before it writes anything: Masters of Location must be free
// to be replaced, and when they hold rows (HasRows) Backup copies them into the work folder it is
// given, the copy the program's RecoverFromSaveBackup puts back (Backup returns 0, or -1 with its
// text in ErrMsg). 0, or -1 with ErrMsg ending in Kept, which tells the user the masters are as
// they were.
// The way back after a failed save: Master of Location as the work folder's copy in Folder holds
// it, or emptied when Folder is empty (the master had no rows, so no copy was made). 0, or -1
// with ErrMsg.
int RecoverMasterFromSaveCopy(const db::Location& Location, const QString& Master, const QString& Folder,
                              QString& ErrMsg);

int PrepareMasterSave(const db::Location& Location, const QStringList& Masters, bool HasRows,
                      const std::function<int(const QString& Folder)>& Backup, const QString& Kept, QString& ErrMsg);

}  // namespace lumera
