#pragma once
// What the data modules of the master programs (care items, date explanations, basic
// information) share: the master location with interrupted saves finished, the work tables held
// against the nightly maintenance, and the rule that work tables which were not filled by a
// successful load are never edited, printed, backed up or saved over a master.
//
// The work tables outlive the program: a failed load would otherwise leave whatever an earlier
// window put there (a backup folder's rows, an older session's record) to be saved as the
// master.
//
// The editing hold: a program that loads a master for editing holds it until it ends, so that a
// restore of that master (which its next save would undo) is refused naming the program, and a
// program opening while a restore runs is told so instead of reading a master being replaced.
// The hold is an flock on a file of the location's hidden ".locks" folder: it dies with the
// process, and the file names its holder for the message.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/db/db.h"

namespace lumera {

// Holds masters against their replacement by another program: as an editor (for as long as the
// program has them loaded) or as a restorer (for the length of one restore).
class TMasterHold {
 public:
  TMasterHold() = default;
  ~TMasterHold();
  TMasterHold(const TMasterHold&) = delete;
  TMasterHold& operator=(const TMasterHold&) = delete;
  TMasterHold(TMasterHold&& other) noexcept;
  TMasterHold& operator=(TMasterHold&& other) noexcept;

  // Takes the hold on every master of Location (all or none), waiting up to WaitMs for a holder
  // to let go. Doing says what this program does with them, for another program's message
  // ("編集中", "回復中"). Throws db::Error naming the master and the program that holds it.
  static TMasterHold Take(const db::Location& Location, const QStringList& Masters, const QString& Doing,
                          int WaitMs = 0);
  bool IsHeld() const { return !paths_.isEmpty(); }
  // A hold on a ward's server ends with the session that took it (a server restart); the program
  // takes it again unless another program took it meanwhile. False while it is had (or the
  // server cannot be asked: the next write says so); true when lost, with who has it now.
  bool Lost(QString* HeldBy) const;
  void Release();

  // The name other programs are told; by default the application's name.
  static void SetHolderName(const QString& Name);
  static QString HolderName();

 private:
  QStringList paths_;
};

class TMasterWork {
 public:
  // Masters: the master tables the module edits (the editing hold covers them). Work: its work
  // tables. MasterName: the master as messages name it ("日付説明マスタ").
  TMasterWork(const QStringList& Masters, const QStringList& Work, const QString& MasterName);

  const db::Location& Location() const { return location_; }
  // The connection on the master location; throws the set-up failure (no alias, a work table
  // held elsewhere).
  db::Connection& Conn();
  // The same connection without the check, for the models that show the work tables.
  db::Connection& ModelConn() { return *conn_; }
  QString MasterName() const { return masterName_; }

  // Fills the work tables by Fill (which replaces their rows in one transaction). ForEditing
  // first takes the editing hold of the masters (kept until the module ends). On failure the
  // work tables are emptied when they can be, nothing counts as loaded, and the error is thrown
  // with a line saying that the master could not be read.
  void Load(const std::function<void(db::Connection&)>& Fill, bool ForEditing);
  bool Loaded() const { return loaded_; }
  // Loaded for reading only: another program (on a ward, another workstation) edits the master.
  bool ReadOnly() const { return readOnly_; }
  // What the window tells its user then: who edits it.
  QString ReadOnlyText() const;
  // Throws, with a text for the user, when the work tables hold nothing loaded.
  void RequireLoaded() const;
  // As RequireLoaded, and also when the master was loaded for reading only: every edit and the
  // save ask this.
  void RequireEditable() const;

  // The save. A ward's hold can end with a server restart; if another workstation opened, saved
  // and closed the master before this program took its hold again, the hold alone cannot tell,
  // so the masters' versions as loaded are compared: a save over a master saved elsewhere since
  // is refused with a text for the user. ReplaceMasters replaces the masters, in their order, by
  // Srcs of Source together; a save written in place asks CheckUnchanged before it and calls
  // Saved after its commit.
  void ReplaceMasters(const db::Location& Source, const QStringList& Srcs);
  void CheckUnchanged() const;
  void Saved();

 private:
  QStringList masters_;
  QStringList work_;
  QString masterName_;
  QString setupError_;
  db::Location location_;
  std::unique_ptr<db::Connection> conn_;
  std::vector<db::OpenTable> held_;
  TMasterHold editing_;
  // The ward's masters as loaded for editing (or last saved here); empty where a hold cannot be
  // lost (a folder installation's hold dies only with its program).
  QStringList versions_;
  bool loaded_ = false;
  bool readOnly_ = false;
  QString heldBy_;  // the refusal that named the master's editor
};

}  // namespace lumera
