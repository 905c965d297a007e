#pragma once
// The housekeeping when the user leaves the suite: the masters are packed, the work and print
// tables emptied, the day's two automatic backup archives written and the work folder emptied.
//
// The sequence holds no widget: the launcher shows it with its progress window and message
// boxes, lumeractl with lines on the terminal, through TExitMaintenanceView.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumera {

namespace db {
class Location;
class WardSnapshot;
}  // namespace db

class TExitMaintenanceView {
 public:
  virtual ~TExitMaintenanceView() = default;
  // Position of the progress bar, 0 to 7.
  virtual void Progress(int Position) = 0;
  // An error box (OK).
  virtual void ErrorBox(const QString& Text) = 0;
  // The plain box without an icon.
  virtual void PlainBox(const QString& Text) = 0;
  // An information box (OK): what the user should know, no failure.
  virtual void InfoBox(const QString& Text) = 0;
};

class TExitMaintenance {
 public:
  explicit TExitMaintenance(TExitMaintenanceView& View);

  // The tables, in the order in which they are packed and emptied.
  static const QStringList& PackedTables();        // alias LUMERA
  static const QStringList& LumeraWorkTables();    // alias LUMERA
  static const QStringList& KangoWorkTables();     // alias LUMERA_KANGO

  // The text of the progress window.
  static const QString& ProgressText();

  // The table the next step packs or empties: an alias and a table name.
  struct TTableRef {
    QString Alias;
    QString Name;
  };
  TTableRef TableForPack;

  // Packs the table TableForPack names. 0, or -1 with ErrMsg (the engine's message; a table that
  // another program has open cannot be packed).
  int PackTable();
  // Packs the masters (a failure is shown at once and the others are still packed), then empties
  // the work tables (the first failure stops). 0, or -1 with ErrMsg.
  int PackAndClearTables();
  // Writes the archives of Today into the backup folder and empties the work folder. An archiver
  // error is shown at once and the sequence goes on. 0, or -1 with ErrMsg.
  // On a ward (alias LUMERA on a server) the archives are the ward's, made once a day: by the
  // first workstation whose end comes, from one view of the ward, and recorded on the server
  // once both are complete. Any later end that day writes none and tells, in an information
  // box, which workstation made them and when (AlreadyMadeText).
  int MakeAutoBackup(const QDate& Today = QDate::currentDate());
  // Resolves both aliases, the backup folder and the work folder. 0, or -1 with ErrMsg.
  int CheckTargets();
  // The whole end sequence with its messages. True when it ran without any message. Nothing
  // is packed or emptied unless every folder the sequence needs is known.
  bool Run(const QDate& Today = QDate::currentDate());

  // The archives the last MakeAutoBackup wrote (empty where it failed, or another workstation of
  // the ward had made the day's).
  QString MasterArchive;
  QString PlanArchive;

  // "本日（2004/02/13）の自動バックアップは、端末 HOST が 09:15 に作成済みです。" and the archives'
  // paths on that workstation, on a line of their own.
  static QString AlreadyMadeText(const QDate& Day, const QString& Host, const QDateTime& Made, const QString& Masters,
                                 const QString& Plans);
  // The workstation's name as the ward's record gives it.
  static QString HostName();
  // How long an end waits for another workstation that is making the ward's archives of the day:
  // if it fails, this one makes them.
  static constexpr int kClaimWaitMs = 60000;

  QString ErrMsg;
  // Called between the master archive and the plan archive (tests: what another workstation
  // does meanwhile).
  std::function<void()> BetweenArchives;

  // How long a pack or an emptying waits for a table another program has open (0: not at all,
  // as the launcher's end does; the nightly job may wait).
  int WaitMs = 0;

 private:
  int emptyTable();
  // Both archives (the ward's from Snapshot where given); true when both were written.
  bool packArchives(const QString& MasterPath, const QString& PlanPath, db::WardSnapshot* Snapshot);
  // The ward's archives of Today, once a day for the whole ward.
  void wardBackup(const db::Location& Masters, const QDate& Today, const QString& MasterPath, const QString& PlanPath);
  template <typename Step>
  void waitFor(Step step);
  TExitMaintenanceView& view_;
  int shown_ = 0;
};

}  // namespace lumera
