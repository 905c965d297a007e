/*
 * Runs the maintenance done at the end of work. Run checks the alias, backup and work folders,
 * then packs the shared tables and empties the work tables, then makes the day's automatic backup
 * archives, reporting each step through the view. TableForPack carries the current table from
 * PackAndClearTables to PackTable and emptyTable. On a server ward a step lock and an archive
 * record table let only one workstation write the day's archives. Run returns true only when no
 * step failed and shown_ counted no error box.
 */
#include "lumera/ExitMaintenance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>

#include <exception>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/SelectBackUpDate.h"
#include "common/comDir.h"
#include "platform/db/db.h"
#include "platform/db/server.h"

namespace lumera {

namespace {

const QString kNoBackup = QStringLiteral("バックアップ処理をせずに終了します。");

}  // namespace

// The tables packed at each end, all under the Lumera alias.
const QStringList& TExitMaintenance::PackedTables() {
  static const QStringList t{QStringLiteral("M_患者情報.db"), QStringLiteral("D_項目情報.db"),
                             QStringLiteral("D_項目詳細.db"), QStringLiteral("M_基本情報.db"),
                             QStringLiteral("S_日付説明.db")};
  return t;
}

// Work tables of the Lumera alias, emptied at each end.
const QStringList& TExitMaintenance::LumeraWorkTables() {
  static const QStringList t{QStringLiteral("WI_項目詳細.DB"),    QStringLiteral("WI_項目情報.db"),
                             QStringLiteral("WK_基本情報.DB"),    QStringLiteral("WK_項目詳細.DB"),
                             QStringLiteral("WK_項目情報.DB"),    QStringLiteral("WK_日付説明.DB"),
                             QStringLiteral("wkM_患者情報2.DB"), QStringLiteral("wkM_患者情報.DB"),
                             QStringLiteral("wkMI_患者情報.db")};
  return t;
}

// Work tables of the Kango alias, emptied at each end.
const QStringList& TExitMaintenance::KangoWorkTables() {
  static const QStringList t{QStringLiteral("Template_DD.DB"),         QStringLiteral("Template_DH.DB"),
                             QStringLiteral("Template_DR.DB"),         QStringLiteral("Template_DRD.DB"),
                             QStringLiteral("WK_HEAD_看護計画.DB"),    QStringLiteral("WK_INFO_看護計画.DB"),
                             QStringLiteral("WK_看護計画.db"),         QStringLiteral("WK_看護計画一覧.db"),
                             QStringLiteral("WP_HEAD_看護計画.DB"),    QStringLiteral("WP_INFO_看護計画一覧.db"),
                             QStringLiteral("WP_看護計画2.DB"),        QStringLiteral("WP_看護計画3.DB"),
                             QStringLiteral("WP_看護計画4.DB"),        QStringLiteral("WP_看護計画.DB"),
                             QStringLiteral("WP_看護計画_職員2.DB"),   QStringLiteral("WP_看護計画_職員3.DB"),
                             QStringLiteral("WP_看護計画_職員4.DB"),   QStringLiteral("WP_看護計画_職員.DB")};
  return t;
}

const QString& TExitMaintenance::ProgressText() {
  static const QString t = QStringLiteral("DBを最適化/バックアップしています。しばらくお待ち下さい。");
  return t;
}

TExitMaintenance::TExitMaintenance(TExitMaintenanceView& View) : view_(View) {}

template <typename Step>
void TExitMaintenance::waitFor(Step step) {
  // A pack fails at once while another program has the table open; a nightly job may give
  // that program a while to let go.
  const QDeadlineTimer deadline(WaitMs);
  for (;;) {
    try {
      step();
      return;
    } catch (const db::Error& e) {
      if (!e.busy() || deadline.hasExpired()) throw;
    }
    QThread::msleep(200);
  }
}

int TExitMaintenance::PackTable() {
  try {
    // TableForPack must be set first; its alias chooses the location and its name chooses the
    // table.
    waitFor([&] { AliasLocation(TableForPack.Alias).pack(TableForPack.Name); });
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TExitMaintenance::emptyTable() {
  try {
    // Emptying does not go through waitFor; WaitMs is handed to the empty call itself.
    AliasLocation(TableForPack.Alias).empty(TableForPack.Name, WaitMs);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TExitMaintenance::PackAndClearTables() {
  ErrMsg.clear();
  int failures = 0;
  // A failed pack is shown and counted, but the loop goes on to the next table. The failures
  // decide the result only after the work tables have been emptied.
  for (const QString& t : PackedTables()) {
    TableForPack = {ConstDef::kAliasLumera, t};
    if (PackTable() != 0) {
      view_.ErrorBox(QStringLiteral("DB圧縮エラー：") + ErrMsg);
      ++shown_;
      ++failures;
    }
  }
  for (const QString& t : LumeraWorkTables()) {
    TableForPack = {ConstDef::kAliasLumera, t};
    // A failed empty stops everything at once. Its message is left in ErrMsg with no box here; Run
    // shows it.
    if (emptyTable() != 0) return -1;
  }
  for (const QString& t : KangoWorkTables()) {
    TableForPack = {ConstDef::kAliasKango, t};
    if (emptyTable() != 0) return -1;
  }
  if (failures > 0) {
    // Each table's error has already been shown; ErrMsg now holds one summary line for Run.
    ErrMsg = QStringLiteral("DB最適化処理でエラーが発生しました。");
    return -1;
  }
  return 0;
}

QString TExitMaintenance::AlreadyMadeText(const QDate& Day, const QString& Host, const QDateTime& Made, const QString& Masters,
                                          const QString& Plans) {
  // The time of Made is turned to local time and shown as hours and minutes only.
  QString text = QStringLiteral("本日（%1）の自動バックアップは、端末 %2 が %3 に作成済みです。")
                     .arg(Day.toString(QStringLiteral("yyyy/MM/dd")), Host, Made.toLocalTime().toString(QStringLiteral("HH:mm")));
  QStringList archives;
  // Empty archive paths are left out; when both are empty no 書庫 line is added.
  for (const QString& a : {Masters, Plans})
    if (!a.isEmpty()) archives << a;
  if (!archives.isEmpty()) text += QLatin1Char('\n') + QStringLiteral("書庫：") + archives.join(QStringLiteral("、"));
  return text;
}

QString TExitMaintenance::HostName() {
  const QString host = QSysInfo::machineHostName();
  return host.isEmpty() ? QStringLiteral("(名前なし)") : host;
}

bool TExitMaintenance::packArchives(const QString& MasterPath, const QString& PlanPath, db::WardSnapshot* Snapshot) {
  QString detail;
  // The master archive takes the M_, D_ and S_ tables of the Lumera alias; the plan archive takes
  // the D_ tables of the Kango alias. A failed archive is shown, counted in shown_ and its path
  // not recorded, and the second archive is tried either way. BetweenArchives runs between the two
  // when it is set.
  int n = PackAliasTables(nullptr, MasterPath, ConstDef::kAliasLumera,
                          {QStringLiteral("M_"), QStringLiteral("D_"), QStringLiteral("S_")}, &detail, Snapshot);
  if (n != 0) {
    view_.PlainBox(QStringLiteral("マスタDB圧縮エラー：") + ArchiverNumberText(n, detail));
    ++shown_;
  } else {
    MasterArchive = MasterPath;
  }
  if (BetweenArchives) BetweenArchives();
  n = PackAliasTables(nullptr, PlanPath, ConstDef::kAliasKango, {QStringLiteral("D_")}, &detail, Snapshot);
  if (n != 0) {
    view_.PlainBox(QStringLiteral("看護計画DB圧縮エラー：") + ArchiverNumberText(n, detail));
    ++shown_;
  } else {
    PlanArchive = PlanPath;
  }
  // True only when both archives were made in this call, since MakeAutoBackup clears both paths
  // before calling it.
  return !MasterArchive.isEmpty() && !PlanArchive.isEmpty();
}

void TExitMaintenance::wardBackup(const db::Location& Masters, const QDate& Today, const QString& MasterPath,
                                  const QString& PlanPath) {
  // The caller uses this path only when the location has a server, so the dereference depends on
  // that check.
  const db::ServerPlace& place = *Masters.server();
  const QString day = Today.toString(QStringLiteral("yyyy/MM/dd"));
  const QString step = QStringLiteral("autobackup");
  // One workstation at a time decides and writes: two ends at the same second would otherwise
  // both find the day free. The other waits, and writes only if the first one failed.
  db::StepLock claim;
  // The lock wait is never shorter than kClaimWaitMs, even when WaitMs is smaller.
  try {
    claim = Masters.lockStep(step, QStringLiteral("本日（%1）の自動バックアップは、他の端末が作成中です。").arg(day),
                             std::max(WaitMs, kClaimWaitMs));
  } catch (const db::Error& e) {
    // A busy lock means another workstation holds the step; it is shown as information, not
    // counted in shown_, and no archive is made here. Other errors go up to MakeAutoBackup.
    if (!e.busy()) throw;
    const QString holders = Masters.stepHolders(step);
    view_.InfoBox(holders.isEmpty() ? e.message()
                                    : QStringLiteral("本日（%1）の自動バックアップは、他の端末（%2）が作成中です。").arg(day, holders));
    return;
  }
  db::ServerConnection c(place.server, place.ward);
  // The archive record table is made ready before it is read below.
  db::CreateArchiveRecord(c);
  const QString record = c.table(QString::fromLatin1(db::kArchivesTable));
  // made is read as seconds since the epoch and multiplied by 1000 below: 1.5 seconds becomes 1500
  // ms.
  const db::Rows made = c.query(QStringLiteral("SELECT host, extract(epoch FROM made)::float8, masters, plans FROM %1 WHERE day = $1").arg(record),
                                {Today});
  // The day already has a record, so only the information is shown and MakeAutoBackup still
  // returns 0.
  if (!made.isEmpty()) {
    view_.InfoBox(AlreadyMadeText(Today, made.value(0, 0).toString(),
                                  QDateTime::fromMSecsSinceEpoch(qint64(made.value(0, 1).toDouble() * 1000)),
                                  made.value(0, 2).toString(), made.value(0, 3).toString()));
    return;
  }
  bool complete = false;
  {
    // Masters and plans of one moment: the plan archive comes from the same view when the plans
    // are the same ward's.
    db::WardSnapshot view(place);
    complete = packArchives(MasterPath, PlanPath, &view);
  }
  // Only a complete pair is the ward's for the day: after a failure the next end tries again.
  if (complete)
    c.exec(QStringLiteral("INSERT INTO %1 (day, host, masters, plans) VALUES ($1, $2, $3, $4)").arg(record),
           {Today, HostName(), MasterPath, PlanPath});
}

int TExitMaintenance::MakeAutoBackup(const QDate& Today) {
  ErrMsg.clear();
  MasterArchive.clear();
  PlanArchive.clear();
  db::Location masters;
  try {
    // Both aliases must resolve. The Kango location is not kept; only a failure to resolve it
    // matters here.
    masters = AliasLocation(ConstDef::kAliasLumera);
    AliasLocation(ConstDef::kAliasKango);
  } catch (const db::Error& e) {
    ErrMsg = ConstDef::kPathError + e.message();
    return -1;
  }
  TLCDir dirs;
  QString backupDir, workDir;
  if (dirs.GetBackupDir(backupDir) != 0 || dirs.GetWorkDir(workDir) != 0) {
    ErrMsg = dirs.ErrMsg;
    return -1;
  }
  // The backup folder is made when it is missing; if that fails, nothing is packed.
  if (!QFileInfo(backupDir).isDir() && !QDir().mkpath(backupDir)) {
    ErrMsg = QStringLiteral("バックアップディレクトリを作成できませんでした");
    return -1;
  }
  const QString masterPath = backupDir + QLatin1Char('/') + AutoBackupFileName(Today, QStringLiteral("M"));
  const QString planPath = backupDir + QLatin1Char('/') + AutoBackupFileName(Today, QStringLiteral("K"));
  try {
    // With no server, the archives are packed directly, with no lock and no day record.
    if (masters.server())
      wardBackup(masters, Today, masterPath, planPath);
    else
      packArchives(masterPath, planPath, nullptr);
  } catch (const std::exception& e) {
    // The work folder is cleared on the failure path as well before the error is returned.
    dirs.ClearDir(workDir);
    ErrMsg = QString::fromUtf8(e.what());
    return -1;
  }
  // Whatever became of the archives, the work folder is scratch space and goes.
  dirs.ClearDir(workDir);
  // Returns 0 even when an archive failed; that failure was shown and counted in shown_, which Run
  // checks.
  return 0;
}

int TExitMaintenance::CheckTargets() {
  ErrMsg.clear();
  try {
    for (const QString& alias : {ConstDef::kAliasLumera, ConstDef::kAliasKango}) {
      const QString dir = AliasLocation(alias).dir();
      // A missing folder is thrown as a db::Error so that it gets the same path-error prefix as an
      // alias that does not resolve.
      if (!QFileInfo(dir).isDir()) throw db::Error(QStringLiteral("フォルダがありません: ") + dir);
    }
  } catch (const db::Error& e) {
    ErrMsg = ConstDef::kPathError + e.message();
    return -1;
  }
  TLCDir dirs;
  QString backupDir, workDir;
  if (dirs.GetBackupDir(backupDir) != 0 || dirs.GetWorkDir(workDir) != 0) {
    ErrMsg = dirs.ErrMsg;
    return -1;
  }
  return 0;
}

bool TExitMaintenance::Run(const QDate& Today) {
  shown_ = 0;
  try {
    // Every folder is known before the first table is touched: a missing alias must not leave
    // the masters packed and the work tables emptied with no archive made.
    if (CheckTargets() != 0) {
      view_.ErrorBox(ErrMsg + QLatin1Char('\n') + kNoBackup);
      return false;
    }
    view_.Progress(2);
    if (PackAndClearTables() != 0) {
      view_.ErrorBox(ErrMsg + QLatin1Char('\n') + kNoBackup);
      return false;
    }
    view_.Progress(4);
    // By this point the tables are already packed and emptied; only the backup's own message is
    // shown.
    if (MakeAutoBackup(Today) != 0) {
      view_.ErrorBox(ErrMsg);
      return false;
    }
    view_.Progress(7);
  } catch (const std::exception& e) {
    view_.ErrorBox(QString::fromUtf8(e.what()));
    return false;
  }
  // Run can be false even when every step returned 0: any error box counted in shown_ counts as a
  // failed end.
  return shown_ == 0;
}

}  // namespace lumera
