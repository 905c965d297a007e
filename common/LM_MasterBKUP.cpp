#include "common/LM_MasterBKUP.h"

#include "platform/db/lock.h"

#include <QStringList>
#include <QTemporaryDir>

#include <QDir>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/MasterWork.h"
#include "common/Schemas.h"
#include "common/comDir.h"
#include "platform/db/db.h"

namespace lumera {

namespace {

const QString kKomoku = QStringLiteral("D_項目情報.DB");
const QString kShosai = QStringLiteral("D_項目詳細.DB");
const QString kKanja = QStringLiteral("M_患者情報.DB");
const QString kHS = QStringLiteral("S_日付説明.DB");
const QString kKihon = QStringLiteral("M_基本情報.DB");

QString quoted(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// The rows of the row source written into an empty table of the master's structure, in one
// transaction; fields are matched by name.
void writeRows(const db::Location& org, const TRowSource& source, const db::Location& dest,
               const db::TableDef& def) {
  db::Rows rows;
  {
    db::Connection oc(org);
    rows = oc.query(source.Sql, source.Params);
  }
  QStringList cols;
  QList<int> from;
  for (int i = 0; i < rows.columns.size(); ++i) {
    const QString& c = rows.columns[i];
    if (def.fieldIndex(c) < 0) continue;
    bool dup = false;
    for (const QString& have : cols) dup = dup || have.compare(quoted(c), Qt::CaseInsensitive) == 0;
    if (dup) continue;
    cols << quoted(c);
    from << i;
  }
  if (cols.isEmpty() || rows.isEmpty()) return;
  db::Connection tc(dest);
  db::KeepAttached keep(tc);
  db::Transaction tx(tc);
  QStringList marks;
  for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
  db::Statement st(tc, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quoted(def.name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
  for (const QVariantList& row : rows.data) {
    for (int i = 0; i < from.size(); ++i) st.bind(i, row.at(from[i]));
    st.execute();
  }
  tx.commit();
}

}  // namespace

TLMCMasterBKUP::TLMCMasterBKUP() = default;

int TLMCMasterBKUP::SetBackupAlias(const QString& Folder) {
  QString err;
  if (SetAliasPath(ConstDef::kAliasBkup, Folder, err) != 0) {
    ErrMsg = QStringLiteral("AddAliasForBKUP/") + QStringLiteral("エラー バックアップエリアス作成:") +
             QLatin1Char('\n') + err;
    return -1;
  }
  return 0;
}

int TLMCMasterBKUP::GetMasterDir(QString& Folder) {
  Folder.clear();
  try {
    Folder = AliasLocation(ConstDef::kAliasLumera).dir();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = ConstDef::kPathError + e.message();
    return -1;
  }
}

int TLMCMasterBKUP::BackupTable(const QString& MasterTable, const QString& Folder, const TRowSource* RowSource) {
  ErrMsg.clear();
  if (SetBackupAlias(Folder) != 0) return -1;
  try {
    const db::Location org = AliasLocation(ConstDef::kAliasLumera);
    const db::Location bkup = BoundAliasLocation(ConstDef::kAliasBkup, Folder);
    if (!RowSource) {
      // The whole master: structure, indexes and rows arrive together or not at all.
      bkup.replace(MasterTable, org, MasterTable);
      return 0;
    }
    // A selection is assembled aside and then takes the place of an older copy in one step, so
    // that a failure never costs the user the backup that was there before.
    QTemporaryDir scratch;
    if (!scratch.isValid())
      throw db::Error(QStringLiteral("作業用の一時フォルダを作成できません: %1").arg(scratch.errorString()));
    const db::Location aside(scratch.path());
    db::TableDef def = org.structure(MasterTable);
    aside.create(def);
    writeRows(org, *RowSource, aside, def);
    bkup.replace(MasterTable, aside, def.name);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCMasterBKUP::CheckTarget(const QString& Folder) {
  ErrMsg.clear();
  TLCDir dir;
  if (dir.CheckBackupTarget(Folder) != 0) {
    ErrMsg = dir.ErrMsg;
    return -1;
  }
  return 0;
}

int TLMCMasterBKUP::BackupKanja(const QString& Folder) {
  return CheckTarget(Folder) != 0 ? -1 : BackupTable(kKanja, Folder);
}
int TLMCMasterBKUP::BackupKihon(const QString& Folder) {
  return CheckTarget(Folder) != 0 ? -1 : BackupTable(kKihon, Folder);
}
int TLMCMasterBKUP::BackupHizukeS(const QString& Folder) {
  return CheckTarget(Folder) != 0 ? -1 : BackupTable(kHS, Folder);
}

int TLMCMasterBKUP::BackupKomoku(const QString& Folder) {
  if (CheckTarget(Folder) != 0 || BackupTable(kKomoku, Folder) != 0) return -1;
  return BackupTable(kShosai, Folder);
}

namespace {

// The masters that Master belongs with for the editing hold: a detail master goes with its items.
QStringList heldWith(const QString& Master) {
  const QString base = db::BaseName(Master);
  if (base.compare(db::BaseName(kKomoku), Qt::CaseInsensitive) == 0 ||
      base.compare(db::BaseName(kShosai), Qt::CaseInsensitive) == 0)
    return {kKomoku, kShosai};
  return {Master};
}

// The copy brings the backup's fields, rows and indexes; the master stays as it was until the
// complete copy, checked first, takes its place.
void replaceFromCopy(const db::Location& org, const QString& MasterTable, const db::Location& bkup,
                     const QString& BackupTable) {
  Schemas::RequireStructure(bkup, BackupTable, Schemas::Find(MasterTable));
  org.replace(MasterTable, bkup, BackupTable);
}

}  // namespace

int TLMCMasterBKUP::RestoreTable(const QString& MasterTable, const QString& BackupTable, const QString& Folder) {
  ErrMsg.clear();
  if (SetBackupAlias(Folder) != 0) return -1;
  try {
    const db::Location org = AliasLocation(ConstDef::kAliasLumera);
    const db::Location bkup = BoundAliasLocation(ConstDef::kAliasBkup, Folder);
    // A program editing the master would write its older rows over the restore at its save.
    const TMasterHold hold = TMasterHold::Take(org, heldWith(MasterTable), QStringLiteral("回復中"));
    replaceFromCopy(org, MasterTable, bkup, BackupTable);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCMasterBKUP::RestoreKanja(const QString& Folder) { return RestoreTable(kKanja, kKanja, Folder); }
int TLMCMasterBKUP::RestoreKihon(const QString& Folder) { return RestoreTable(kKihon, kKihon, Folder); }
int TLMCMasterBKUP::RestoreHizukeS(const QString& Folder) { return RestoreTable(kHS, kHS, Folder); }

int TLMCMasterBKUP::RestoreKomoku(const QString& Folder) {
  ErrMsg.clear();
  if (SetBackupAlias(Folder) != 0) return -1;
  try {
    const db::Location org = AliasLocation(ConstDef::kAliasLumera);
    const db::Location bkup = BoundAliasLocation(ConstDef::kAliasBkup, Folder);
    // Details belong to their items: the two tables change together or not at all, and a
    // backup holding only one of them leaves both masters as they were.
    for (const QString& t : {kKomoku, kShosai}) Schemas::RequireStructure(bkup, t);
    const TMasterHold hold = TMasterHold::Take(org, {kKomoku, kShosai}, QStringLiteral("回復中"));
    org.replaceTogether({kKomoku, kShosai}, bkup, {kKomoku, kShosai});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

const QList<TMasterKind>& MasterKinds() {
  static const QList<TMasterKind> kinds = {
      {QStringLiteral("kanja"), QStringLiteral("患者マスタ"), &TLMCMasterBKUP::BackupKanja, &TLMCMasterBKUP::RestoreKanja},
      {QStringLiteral("komoku"), QStringLiteral("項目/詳細マスタ"), &TLMCMasterBKUP::BackupKomoku,
       &TLMCMasterBKUP::RestoreKomoku},
      {QStringLiteral("kihon"), QStringLiteral("基本情報マスタ"), &TLMCMasterBKUP::BackupKihon, &TLMCMasterBKUP::RestoreKihon},
      {QStringLiteral("hizuke"), QStringLiteral("日付説明マスタ"), &TLMCMasterBKUP::BackupHizukeS,
       &TLMCMasterBKUP::RestoreHizukeS},
  };
  return kinds;
}

int PrepareMasterSave(const db::Location& Location, const QStringList& Masters, bool HasRows,
                      const std::function<int(const QString& Folder)>& Backup, const QString& Kept, QString& ErrMsg) {
  static const QString kBackupError = QStringLiteral("マスタ保存前 バックアップエラー：");
  // A master that another program holds cannot be replaced: find out before anything changes.
  // A program that reads it holds it only for its read (on a ward, any workstation at any
  // moment): that is waited for, as long as the replacement itself would wait.
  try {
    std::vector<std::shared_ptr<db::TableLock>> held;
    for (const QString& m : Masters) {
      Location.require(m);
      held.push_back(db::TableLock::exclusive(Location, m, 2000));
    }
  } catch (const db::Error& e) {
    ErrMsg = e.message() + Kept;
    return -1;
  }
  if (!HasRows) return 0;
  TLCDir dir;
  QString folder;
  if (dir.GetWorkDir(folder) != 0 || !QDir().mkpath(folder)) {
    ErrMsg = kBackupError + (dir.ErrMsg.isEmpty() ? QStringLiteral("フォルダを作成できません: ") + folder : dir.ErrMsg) + Kept;
    return -1;
  }
  ErrMsg.clear();
  if (Backup(folder) != 0) {
    ErrMsg = kBackupError + ErrMsg + Kept;
    return -1;
  }
  return 0;
}

int RecoverMasterFromSaveCopy(const db::Location& Location, const QString& Master, const QString& Folder,
                              QString& ErrMsg) {
  if (Folder.isEmpty()) {
    try {
      Location.empty(Master);
      return 0;
    } catch (const db::Error& e) {
      ErrMsg = e.message();
      return -1;
    }
  }
  // The program's own save is undone: the editing hold it has is its own.
  try {
    // The copy is the program's own, taken from this master a moment ago.
    Location.replace(Master, db::Location(Folder), Master);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

}  // namespace lumera
