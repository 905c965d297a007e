#pragma once
// The automatic backup archives: packing and unpacking them, and the window in which the user
// picks the day whose archive a restore starts from.
//
// Archives lie in the backup folder and are named "LM" + YYYYMMDD + kind + ".lzh", the kind
// being "M" (masters) or "K" (plans). Members are stored by bare file name.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "platform/db/db.h"
#include "platform/db/server.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace lumera {

// "LM20040213M.lzh" for Date and Kind.
QString AutoBackupFileName(const QDate& Date, const QString& Kind);

// Packs every table file ("*.db") that matches one of Masks (each a full folder path + a file
// mask such as "M_*.*"; all masks in one folder) into ArchivePath, in the order of the masks.
// Each table is read as a consistent copy while it is locked; a table that is busy, damaged or
// no table fails the archive. An archive of that name is replaced as a whole once the new one
// is complete. Returns the archiver number: 0 on success; *Detail (optional) names the file or
// says what failed. Window (may be null) shows the busy cursor meanwhile.
int PackArchive(QWidget* Window, const QString& ArchivePath, const QStringList& Masks, QString* Detail = nullptr);
// The same for the tables of an alias whose names begin with one of Prefixes, wherever the alias
// keeps them (its folder or its ward's server); throws db::Error when the alias cannot be had.
// With Snapshot, a view of the alias's ward, the ward's tables are those of the view, read from
// it: several archives made from one view hold the ward of one moment.
int PackAliasTables(QWidget* Window, const QString& ArchivePath, const QString& Alias, const QStringList& Prefixes,
                    QString* Detail = nullptr, db::WardSnapshot* Snapshot = nullptr);
// Packs the tables names ("<table>.db", the members' names) of location; the ward's from
// Snapshot when it is a view of location's ward.
int PackTables(QWidget* Window, const QString& ArchivePath, const db::Location& location, const QStringList& names,
               QString* Detail = nullptr, db::WardSnapshot* Snapshot = nullptr);

// Empties Folder (files only), creates it when missing and unpacks every member of ArchivePath
// into it. Returns 0, the archiver number with ErrText "マスタ解凍エラー：" + number (with its
// meaning) + LF + "処理を中止します。", or -1 with ErrText for any other failure.
int ExtractArchive(QWidget* Window, const QString& ArchivePath, const QString& Folder, QString& ErrText);

// What a restore window says when it cannot read the chosen backup folder: that the folder may
// hold no backup, with the reason in brackets. A table that another program holds is no sign of
// a wrong folder: then the reason alone, which names the table and the program to close.
QString BackupLoadFailure(const QString& Error);

// The archiver number with its meaning, for messages: "10（書庫ファイルが壊れています）".
QString ArchiverNumberText(int Number, const QString& Detail = QString());

// Clears what killed programs left behind in the installation: grouped table replacements are
// finished (the data folders), stale temporary tables, temporary archives (the backup folder)
// and extraction scratch folders (the work and backup folders) go. One line per thing done; an
// installation whose folders cannot be resolved is left alone. The launcher runs it at its
// start, lumeractl check too.
QStringList SweepInterruptedWork();

// Restore from an automatic backup, the part all restore windows share: the archive FileName
// (as GetBackupFileName gives it) of the backup folder is unpacked into the work folder, whose
// path goes to WorkDir. 0, or -1 with ErrText: "ファイルがありません。：" + path + LF +
// "処理を中止します。" when the archive is missing (a folder or special file of its name is
// said as such), "マスタ解凍エラー：" + number + LF + "[" + its meaning and the member + "]" +
// LF LF + "処理を中止します。" when unpacking fails.
int ExtractAutoBackupFile(QWidget* Window, const QString& FileName, QString& WorkDir, QString& ErrText);

// The same into a private folder of its own, made in the work folder for this one choice, so that
// what is restored is exactly what that day's archive holds, whatever another program unpacks into
// the work folder meanwhile. Folder receives it (reset first; the folder goes with it).
int ExtractAutoBackupPrivate(QWidget* Window, const QString& FileName, std::unique_ptr<QTemporaryDir>& Folder,
                             QString& ErrText);

// Removes the private extraction folders of WorkDir whose programs were killed. Their paths.
QStringList RemoveOrphanedRestoreFolders(const QString& WorkDir);

// The same with the user's choice of a day of Kind ("M" or "K") in TFormSelectBackupDate first.
// 0 when unpacked, 1 when the user closed the window, -1 with ErrText on failure (a choice
// confirmed without a day, when no archive exists, is a missing archive).
int ExtractAutoBackup(QWidget* Parent, const QString& Kind, QString& WorkDir, QString& ErrText);

class TFormSelectBackupDate : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSelectBackupDate(QWidget* parent = nullptr);

  // Fills the list with the days of the archives of Kind, newest first, and selects the first.
  // 0, or -1 with ErrMsg.
  int ListBackupDates(const QString& Kind);
  // The selected day's archive name without folder; empty when nothing is selected (or, with
  // ErrMsg set, when the entry does not read as a date).
  QString GetBackupFileName();
  // The selected entry's text "YYYY/MM/DD"; empty when nothing is selected.
  QString GetBackupDate() const;

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QListWidget* ListBoxDate = nullptr;
  QPushButton* BitBtnSelect = nullptr;
  QPushButton* BitBtnCancel = nullptr;

  QString ErrMsg;

 private:
  QString kind_;
};

}  // namespace lumera
