#pragma once
// Table locks between programs: an flock on a sidecar file in the location's hidden ".locks"
// folder. Shared while a table is in use, exclusive to pack, delete or replace it.
//
// flock locks belong to an open file description, so two descriptors of one process would
// conflict with each other. The registry keeps one descriptor per lock file and counts the
// process's own users; an exclusive request while the process itself uses the table is refused
// the same way as one from another program.
#include <QString>

#include <memory>
#include <vector>

#include "platform/db/db.h"

namespace lumera::db {

// Opens (creating) a file of a location's ".locks" folder, making the folder again when its last
// user removed it meanwhile. -1 with errno when the file cannot be had (EACCES, EROFS: a folder
// that cannot be written).
int OpenLockFile(const QString& path);

// The suite's programs as their users know them ("看護計画表（careplot）"); anything else by its
// process name.
QString ProgramTitle(const QString& process);

// The workstation as other workstations of a ward are told of it: LUMERA_WORKSTATION when set
// (several workstations on one host, a terminal server), else the host's name.
QString WorkstationName();

class TableLock {
 public:
  ~TableLock();
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  // Throws db::Error naming the table when it cannot be had within waitMs. A shared lock waits
  // by default a little for a pack or replacement of another program to finish; an exclusive
  // lock by default fails at once. Safe to call from several threads.
  static std::shared_ptr<TableLock> shared(const QString& dir, const QString& table, int waitMs = 2000);
  static std::shared_ptr<TableLock> exclusive(const QString& dir, const QString& table, int waitMs = 0);
  // The lock of a step that no single table covers (giving out a patient's next plan serial and
  // writing that plan), one holder at a time in the process and between programs; throws
  // db::Error with busyText when it cannot be had within waitMs.
  static std::shared_ptr<TableLock> step(const QString& dir, const QString& name, const QString& busyText, int waitMs);
  // The same locks on a table (or a step) of a ward's server, between every workstation of it.
  static std::shared_ptr<TableLock> onServer(const ServerPlace& place, const QString& table, bool exclusive, int waitMs);
  static std::shared_ptr<TableLock> serverStep(const ServerPlace& place, const QString& name, const QString& busyText,
                                               int waitMs);
  // Who holds a step, as a refusal names them.
  static QString stepHolders(const QString& dir, const QString& name);
  static QString serverStepHolders(const ServerPlace& place, const QString& name);
  // Either kind, as the location keeps the table.
  static std::shared_ptr<TableLock> shared(const Location& loc, const QString& table, int waitMs = 2000);
  static std::shared_ptr<TableLock> exclusive(const Location& loc, const QString& table, int waitMs = 0);
  // Locks of several tables of a ward's server, had all together or none (then waiting as
  // onServer does): one round trip where each lock was one.
  static std::vector<std::shared_ptr<TableLock>> onServerAll(const ServerPlace& place, const QStringList& tables, bool exclusive,
                                                             int waitMs);

  // Whether the lock is still had. A lock of a ward's server ends with the session that took it
  // (a server restart); the process takes it again on a new session unless another program took
  // it meanwhile, and then it is not had any more. Throws when the server cannot be reached.
  bool held() const;

  // While one lives, the server locks let go on its thread are let go together when it ends.
  class ReleaseTogether {
   public:
    ReleaseTogether();
    ~ReleaseTogether();
    ReleaseTogether(const ReleaseTogether&) = delete;
    ReleaseTogether& operator=(const ReleaseTogether&) = delete;

   private:
    ReleaseTogether* outer_;
  };

 private:
  TableLock(QString key, bool exclusive) : key_(std::move(key)), exclusive_(exclusive) {}
  QString key_;
  bool exclusive_;
};

}  // namespace lumera::db
