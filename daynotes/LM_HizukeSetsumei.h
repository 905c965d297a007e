#pragma once
// The date explanation program's data: the master S_日付説明, its work copy WK_日付説明 every
// edit is made on, the save of the copy back into the master, and the selective backup and
// restore of chosen entries.
//
// Copy in, edit the copy, copy back, as the care item program does: the plan editor reads the
// master only, so it sees an edit after the save.
//
// Every operation returns 0 on success (ReopenWork the number of entries) and -1 on failure with
// the reason in ErrMsg.
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "common/MasterWork.h"
#include "platform/db/db.h"

namespace lumera {

class WorkTableModel;

class TLMCHizukeS : public QObject {
  Q_OBJECT
 public:
  // A code is a text of two digits in the master: no entry takes a code above this. Codes are
  // numbers: "01" of older data is code 1.
  static constexpr int kMaxCode = 99;

  explicit TLMCHizukeS(QObject* parent = nullptr);
  ~TLMCHizukeS() override;

  // The work entries in display order (the list); its current record is the list's.
  WorkTableModel* WK_HizukeSetsumei() const { return work_; }

  // A failed load empties the work table (when it can) and leaves the module refusing every
  // edit, the save and the selective backup and restore until a load succeeds. The load of the
  // master holds it for editing while the module lives (see TMasterHold).
  int LoadMasterToWork();
  // Loaded for reading only, since another program or workstation edits the master; the text
  // says who.
  bool ReadOnly() const { return data_->ReadOnly(); }
  QString ReadOnlyText() const { return data_->ReadOnlyText(); }
  // The same from the copy of S_日付説明 in Folder (an empty folder text does nothing), after its
  // structure was checked.
  int LoadBackupToWork(const QString& Folder);

  // A new entry after the last: the highest code + 1 (the lowest free code once the highest is
  // kMaxCode) and the highest display order + 1.
  int AddSetsumei(const QString& Text);
  // The one entry of code Code; a code no entry (or two entries) has is an error.
  int RenameSetsumei(int Code, const QString& Text);
  int DeleteSetsumei(int Code);
  // Reads the work table afresh; the number of entries.
  int ReopenWork();
  // Exchange the current entry with the previous (next) one in the list; the first up and the
  // last down change nothing.
  int MoveSetsumeiUp();
  int MoveSetsumeiDown();
  // The code of the current entry; 0 when there is none.
  int CurrentCode() const;

  // Replaces the master by the work table, display orders as they stand. Before, a copy of the
  // master goes into the work folder (when it holds anything); a failure leaves the master as it
  // was and says so.
  int SaveWorkToMaster();
  int BackupBeforeSave(const QString& Folder);
  int RecoverFromSaveBackup(const QString& Folder);

  // Selective backup and restore: the ticks are the work table's CheckSelect field.
  int SetAllSelect(bool Checked);
  int BackupSelected(const QString& Folder);
  // Adds the ticked entries to the master after the existing ones (new codes as AddSetsumei
  // gives them, and orders), all of them or none; refused while a program edits the master.
  int RestoreSelectedAsNew();

  QString ErrMsg;

 private:
  db::Connection& conn();
  // From the master, or from the backup folder given (bound to LUMERA_BKUP before).
  int loadWork(const QString* BackupFolder);
  int maxOf(const QString& sql);
  int move(bool Up);
  // Renames (Text given) or deletes the one work entry of Code.
  int changeOne(int Code, const QString* Text);

  // Only on a work table that a load filled.
  db::Connection& edit();

  std::unique_ptr<TMasterWork> data_;
  WorkTableModel* work_ = nullptr;
};

}  // namespace lumera
