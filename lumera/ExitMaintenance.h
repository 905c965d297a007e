#pragma once
// The housekeeping when the user leaves the suite: the masters are packed, the work and print
// tables emptied, the day's two automatic backup archives written and the work folder emptied.
//
// The sequence holds no widget: the launcher shows it with its progress window and message
// boxes, lumeractl with lines on the terminal, through TExitMaintenanceView.
#include <QDate>
#include <QString>
#include <QStringList>

namespace lumera {

class TExitMaintenanceView {
 public:
  virtual ~TExitMaintenanceView() = default;
  // Position of the progress bar, 0 to 7.
  virtual void Progress(int Position) = 0;
  // An error box (OK).
  virtual void ErrorBox(const QString& Text) = 0;
  // The plain box without an icon.
  virtual void PlainBox(const QString& Text) = 0;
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
  int MakeAutoBackup(const QDate& Today = QDate::currentDate());
  // Resolves both aliases, the backup folder and the work folder. 0, or -1 with ErrMsg.
  int CheckTargets();
  // The whole end sequence with its messages. True when it ran without any message. Nothing
  // is packed or emptied unless every folder the sequence needs is known.
  bool Run(const QDate& Today = QDate::currentDate());

  // The archives the last MakeAutoBackup wrote (empty where it failed).
  QString MasterArchive;
  QString PlanArchive;

  QString ErrMsg;
  // How long a pack or an emptying waits for a table another program has open (0: not at all,
  // as the launcher's end does; the nightly job may wait).
  int WaitMs = 0;

 private:
  int emptyTable();
  template <typename Step>
  void waitFor(Step step);
  TExitMaintenanceView& view_;
  int shown_ = 0;
};

}  // namespace lumera
