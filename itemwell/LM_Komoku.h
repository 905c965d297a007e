#pragma once
// The care item program's data: the item and detail masters, the work copies every edit is made
// on, the save of the work copies back into the masters, the item list print and the selective
// backup and restore of items.
//
// Copy in, edit the copy, copy back: a window loads the masters (or a backup folder) into the work
// tables, every edit changes the work tables only, and closing the maintenance window after a
// change replaces the masters by the work tables. The plan editor reads the masters only, so it
// sees an edit after the save.
//
// Every operation returns 0 on success (the counting ones the number of records) and -1 on
// failure with the reason in ErrMsg.
#include <QObject>
#include <QString>

#include <memory>

#include "common/MasterWork.h"
#include "platform/db/db.h"
#include "platform/report/report.h"

class QPlainTextEdit;

namespace lumera {

class WorkTableModel;

class TLMCKomoku : public QObject {
  Q_OBJECT
 public:
  // The plan editor has a button for this many items, and no more.
  static constexpr int kMaxKomoku = 20;

  // Connects to the location of alias LUMERA; a failure to find it is reported by the first
  // operation.
  explicit TLMCKomoku(QObject* parent = nullptr);
  ~TLMCKomoku() override;

  // The work items in display order (the item grid) and the work details of one item in display
  // order (the detail grid). The current record of each is the grids' current record.
  WorkTableModel* WK_Komoku() const { return komoku_; }
  WorkTableModel* Q_KShosai() const { return shosai_; }

  // A failed load empties the work tables (when it can) and leaves the module refusing every
  // edit, the save, the print and the selective backup and restore until a load succeeds. The
  // load of the masters holds them for editing while the module lives (see TMasterHold).
  int LoadMasterToWork();
  // Loaded for reading only, since another program or workstation edits the master; the text
  // says who.
  bool ReadOnly() const { return work_->ReadOnly(); }
  QString ReadOnlyText() const { return work_->ReadOnlyText(); }
  // The same from the masters' copies in Folder (an empty folder text does nothing), after their
  // structure was checked.
  int LoadBackupToWork(const QString& Folder);

  // A new work item after the last one; NewKomokuNO receives its number (the highest + 1).
  int AddKomoku(const QString& Name, int& NewKomokuNO);
  int RenameKomoku(int KomokuNO, const QString& Name);
  // The item only; its details go with DeleteShosaiOf.
  int DeleteKomoku(int KomokuNO);
  // Shows the details of an item in the detail grid; their number.
  int OpenShosaiOf(int KomokuNO);
  int ReopenKomoku();
  int ReopenShosai();
  // A new detail after the item's last one, with the next detail number of the item. Gazo is the
  // picture's file name in the image folder ("" for none; a name with a folder part is refused).
  int AddShosai(int KomokuNO, const QString& Name, const QString& Kanja, const QString& Shokuin, const QString& Gazo);
  int UpdateShosai(int KomokuNO, int ShosaiNO, const QString& Name, const QString& Kanja, const QString& Shokuin,
                   const QString& Gazo);
  int DeleteShosai(int KomokuNO, int ShosaiNO);
  int DeleteShosaiOf(int KomokuNO);
  // The details of Source become the details of Target: the same detail numbers, display orders
  // 1 … k in Source's order. The detail grid then shows Target's details.
  int CopyShosai(int SourceKomokuNO, int TargetKomokuNO);
  // Exchange the display order with the previous (next) item, or detail of the same item; the
  // first up and the last down change nothing.
  int MoveKomokuUp(int KomokuNO);
  int MoveKomokuDown(int KomokuNO);
  int MoveShosaiUp(int KomokuNO, int ShosaiNO);
  int MoveShosaiDown(int KomokuNO, int ShosaiNO);

  // Replaces both masters by the work tables, display orders renumbered 1 … n (details 1 … k per
  // item), item and detail numbers kept. Before, a copy of the masters goes into the work folder
  // (when the item master holds anything); a failure leaves both masters as they were and says so.
  int SaveWorkToMaster();
  int BackupBeforeSave(const QString& Folder);
  int RecoverFromSaveBackup(const QString& Folder);

  // Prints the work items and their details (report "Report1" of the layout "KomokuList" in the
  // program folder) to Output.
  int PrintKomokuList();
  report::Output Output;

  // Selective backup and restore: the ticks are the work tables' CheckSelect fields.
  int SetShosaiSelectOf(int KomokuNO, bool Checked);
  int BackupSelected(const QString& Folder);
  // Adds the ticked work items (true or empty) with their ticked details to the masters, after
  // the existing items: new item numbers and display orders, details numbered 1 … k. Refused,
  // changing nothing, when the masters would pass kMaxKomoku items or a program edits them.
  int RestoreSelectedAsNew(const QString& Folder = {});

  // The image folder with a trailing "/", taken when the masters are loaded.
  QString ImageDir;
  QString ErrMsg;

 private:
  db::Connection& conn();
  void loadFrom(db::Connection& source);
  // Loads from the masters, or from the folder of Alias.
  int loadWork(const QString* Alias);
  int maxOf(const QString& sql, const QVariantList& params = {});
  int move(bool Shosai, bool Up, int KomokuNO, int ShosaiNO);
  void replaceMasters();

  // The connection for the edits, the save, the print and the selective backup and restore:
  // only on work tables that a load filled.
  db::Connection& edit();

  std::unique_ptr<TMasterWork> work_;
  WorkTableModel* komoku_ = nullptr;
  WorkTableModel* shosai_ = nullptr;
  std::unique_ptr<QPlainTextEdit> wrapBox_;
};

}  // namespace lumera
