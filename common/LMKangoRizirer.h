#pragma once
// Plan storage: a plan at rest is four narrow tables per plan (header, days, rows, cells); while
// it is edited it is the wide work tables, one record per plan row across all 28 days and one
// header record with the 28 days' dates, explanations and memos. TLMKK converts between the two,
// allocates the identity of new plans and deletes plans.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

#include "platform/db/db.h"

namespace lumera {

// Highest serial of the patient's plans stored in Kango, 0 when none, -1 (with ErrMsg) when a
// header of the patient's carries a serial that is no number.
int MaxTableNo(const db::Location& Kango, const QString& KanjaCD, QString& ErrMsg);

// Plans come into being for a patient from several programs at once: the plan editor's new
// plan or copy, a restore as new plans, the administrator's tool. Giving out a serial and
// putting the plan's tables in place are one step, taken in turn per patient, so that two new
// plans never get the same serial. The step of each patient held is let go by Release() (or
// when the object goes), which comes only after the plans given out are in place.
class TNewPlanSerials {
 public:
  explicit TNewPlanSerials(const db::Location& Kango) : kango_(Kango) {}

  // Takes the patient's step, waiting up to WaitMs while another program holds it; false with
  // ErrMsg when it stays busy. True at once when this object holds it already.
  bool Hold(const QString& KanjaCD, int WaitMs = kWaitMs);
  bool Holds(const QString& KanjaCD) const { return held_.contains(KanjaCD); }
  bool HoldsAny() const { return !held_.isEmpty(); }
  // The next serial of a patient whose step is held: above every stored plan and every serial
  // this object gave out since its last Release(); -1 with ErrMsg on failure.
  int Next(const QString& KanjaCD);
  void Release();

  QString ErrMsg;
  // How long a new plan waits for another program's new plan of the same patient.
  static constexpr int kWaitMs = 30000;

 private:
  db::Location kango_;
  QHash<QString, std::shared_ptr<db::StepLock>> held_;
  QHash<QString, int> given_;
};

class TLMKK {
 public:
  // Resolves the image folder and the plan location; throws db::Error with the path error when
  // either cannot be resolved.
  TLMKK();
  ~TLMKK();

  // Highest serial of the patient's stored plans, 0 when none, -1 on failure.
  int GetMaxTableNo(const QString& KanjaCD);
  int NewWKKK(const QString& KanjaCD);
  int CopyOrgtoWKKK(const QString& KanjaCD, const QString& SourceID);
  // Opens a stored plan for editing, marked as in use for every other program and workstation;
  // ReadOnly opens it for reading only: unmarked, unheld, and never saved.
  int OpenOrgtoWKKK(const QString& TableID, bool ReadOnly = false);
  // The load (narrow to wide).
  int SetOrgtoWKKK(const QString& TableID);
  // The save (wide to narrow) of the open plan. Refused (StaleSave() true) when the stored plan
  // was saved elsewhere after it was opened: the work tables keep what was typed.
  int SetWKKKtoOrg();
  bool StaleSave() const { return stale_; }
  bool ReadOnly() const { return readOnly_; }
  // What was typed, saved as a new plan of the same patient (after a refused save); the module
  // then edits that plan.
  int SaveAsNewPlan();
  // Who else has the plan open: other programs, on a ward other workstations.
  static QList<db::UseHolder> PlanUsers(const QString& TableID);
  // "端末 ns-pc2 の 看護計画表（careplot）（10:32 から）" for a message; Short: "ns-pc2（10:32 から）"
  // for the list's column.
  static QString UsersText(const QList<db::UseHolder>& Users, bool Short = false);
  int SetKanjaName(const QString& Name);
  int DeleteOrg();
  int DeleteOrgTable(const QString& Name);
  QString GetHeaderTableName() const;
  void SetTableID(const QString& ID) { tableID_ = ID; }
  void ClearTableID() { tableID_.clear(); }

  QString TableID() const { return tableID_; }
  // "0" new plan, "1" existing plan, "2" copied plan.
  QString PlanMode() const { return planMode_; }
  QString ImageDir() const { return imageDir_; }
  // The picture a cell names, read from the image folder once and then kept in memory; empty
  // when the file is missing, unreadable or the name has a folder part. The pictures of a plan
  // are held here rather than in the work table's Gazo fields: 28 pictures in each of 40 rows
  // would make every load and every row update rewrite megabytes.
  QByteArray Picture(const QString& FileName);
  // True when the picture file exists and could be read (the choice of a detail checks this).
  bool HasPicture(const QString& FileName) { return !Picture(FileName).isEmpty(); }
  // Forgets the kept pictures, so that a changed file is read again.
  void ClearPictures() { pictures_.clear(); }

  // The connection on the plan location the work tables are read and written through.
  db::Connection& Connection() { return *conn_; }

  // For a program that changes a stored plan with nobody at its screen (the administrator's
  // tool): an empty text when no other program uses the plan's tables or the work tables, else a
  // message saying what is in use. The work tables are one set for the whole installation, so a
  // plan editor open on any plan stands in the way. Asked before the module is created: the
  // module itself uses the work tables.
  static QString PlanInUse(const QString& TableID);

  QString ErrMsg;

 private:
  void clearWorkTables();
  // Fills the row and cell staging tables from the work rows.
  void stageRowsAndCells();

  std::unique_ptr<db::Connection> conn_;
  std::vector<db::OpenTable> held_;
  // The stored tables of the plan being edited, held so that no other program replaces or
  // deletes them under the editor; let go while this module replaces or deletes them itself.
  std::vector<db::OpenTable> planHeld_;
  void holdPlan();
  // The plan's use as others see it, and its tables' versions as this module read or wrote them.
  std::shared_ptr<db::UseMark> use_;
  QStringList versions_;
  bool readOnly_ = false;
  bool stale_ = false;
  QString tableID_;
  QString planMode_;
  QString imageDir_;
  QHash<QString, QByteArray> pictures_;
};

}  // namespace lumera
