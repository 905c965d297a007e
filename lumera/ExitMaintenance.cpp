#include "lumera/ExitMaintenance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFileInfo>

#include <exception>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/SelectBackUpDate.h"
#include "common/comDir.h"
#include "platform/db/db.h"

namespace lumera {

namespace {

const QString kNoBackup = QStringLiteral("バックアップ処理をせずに終了します。");

}  // namespace

const QStringList& TExitMaintenance::PackedTables() {
  static const QStringList t{QStringLiteral("M_患者情報.db"), QStringLiteral("D_項目情報.db"),
                             QStringLiteral("D_項目詳細.db"), QStringLiteral("M_基本情報.db"),
                             QStringLiteral("S_日付説明.db")};
  return t;
}

const QStringList& TExitMaintenance::LumeraWorkTables() {
  static const QStringList t{QStringLiteral("WI_項目詳細.DB"),    QStringLiteral("WI_項目情報.db"),
                             QStringLiteral("WK_基本情報.DB"),    QStringLiteral("WK_項目詳細.DB"),
                             QStringLiteral("WK_項目情報.DB"),    QStringLiteral("WK_日付説明.DB"),
                             QStringLiteral("wkM_患者情報2.DB"), QStringLiteral("wkM_患者情報.DB"),
                             QStringLiteral("wkMI_患者情報.db")};
  return t;
}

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
    waitFor([&] { AliasLocation(TableForPack.Alias).pack(TableForPack.Name); });
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TExitMaintenance::emptyTable() {
  try {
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
    if (emptyTable() != 0) return -1;
  }
  for (const QString& t : KangoWorkTables()) {
    TableForPack = {ConstDef::kAliasKango, t};
    if (emptyTable() != 0) return -1;
  }
  if (failures > 0) {
    ErrMsg = QStringLiteral("DB最適化処理でエラーが発生しました。");
    return -1;
  }
  return 0;
}

int TExitMaintenance::MakeAutoBackup(const QDate& Today) {
  ErrMsg.clear();
  MasterArchive.clear();
  PlanArchive.clear();
  try {
    AliasLocation(ConstDef::kAliasLumera);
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
  if (!QFileInfo(backupDir).isDir() && !QDir().mkpath(backupDir)) {
    ErrMsg = QStringLiteral("バックアップディレクトリを作成できませんでした");
    return -1;
  }
  const QString masterPath = backupDir + QLatin1Char('/') + AutoBackupFileName(Today, QStringLiteral("M"));
  const QString planPath = backupDir + QLatin1Char('/') + AutoBackupFileName(Today, QStringLiteral("K"));
  try {
    QString detail;
    int n = PackAliasTables(nullptr, masterPath, ConstDef::kAliasLumera,
                            {QStringLiteral("M_"), QStringLiteral("D_"), QStringLiteral("S_")}, &detail);
    if (n != 0) {
      view_.PlainBox(QStringLiteral("マスタDB圧縮エラー：") + ArchiverNumberText(n, detail));
      ++shown_;
    } else {
      MasterArchive = masterPath;
    }
    n = PackAliasTables(nullptr, planPath, ConstDef::kAliasKango, {QStringLiteral("D_")}, &detail);
    if (n != 0) {
      view_.PlainBox(QStringLiteral("看護計画DB圧縮エラー：") + ArchiverNumberText(n, detail));
      ++shown_;
    } else {
      PlanArchive = planPath;
    }
  } catch (const std::exception& e) {
    dirs.ClearDir(workDir);
    ErrMsg = QString::fromUtf8(e.what());
    return -1;
  }
  // Whatever became of the archives, the work folder is scratch space and goes.
  dirs.ClearDir(workDir);
  return 0;
}

int TExitMaintenance::CheckTargets() {
  ErrMsg.clear();
  try {
    for (const QString& alias : {ConstDef::kAliasLumera, ConstDef::kAliasKango}) {
      const QString dir = AliasLocation(alias).dir();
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
    if (MakeAutoBackup(Today) != 0) {
      view_.ErrorBox(ErrMsg);
      return false;
    }
    view_.Progress(7);
  } catch (const std::exception& e) {
    view_.ErrorBox(QString::fromUtf8(e.what()));
    return false;
  }
  return shown_ == 0;
}

}  // namespace lumera
