#pragma once
// Master backup: copies of the master tables (structure, indexes and rows) in a folder the user
// chooses, or in the work folder before a master is saved, and the way back.
//
// The backup side is always reached through alias LUMERA_BKUP, which every operation points at
// its folder afresh; nothing relies on where it pointed before.
#include <QString>
#include <QList>
#include <QVariantList>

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

  // Writes MasterTable (structure, indexes and all rows, or the rows of RowSource) as a table of
  // the same name into Folder, replacing a copy that is there.
  int BackupTable(const QString& MasterTable, const QString& Folder, const TRowSource* RowSource = nullptr);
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

}  // namespace lumera
