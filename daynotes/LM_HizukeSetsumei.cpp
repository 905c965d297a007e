#include "daynotes/LM_HizukeSetsumei.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LM_MasterBKUP.h"
#include "common/WorkTableModel.h"

namespace lumera {

namespace {

const QString kMaster = QStringLiteral("S_日付説明");
const QString kWork = QStringLiteral("WK_日付説明");

const QString kNoMaxError = QStringLiteral("項目コード 最大値を取得できませんでした");
const QString kDispMaxError = QStringLiteral("表示順 最大値を取得できませんでした");
const QString kMasterKept = QStringLiteral("（日付説明マスタは保存前のままです）");

// The codes are texts: their highest is taken as numbers ("10" above "9").
const QString kCodeMaxW = QStringLiteral("SELECT max(CAST(\"説明コード\" AS INTEGER)) FROM \"WK_日付説明\"");
const QString kDispMaxW = QStringLiteral("SELECT max(\"表示順\") FROM \"WK_日付説明\"");
const QString kCodeMax = QStringLiteral("SELECT max(CAST(\"説明コード\" AS INTEGER)) FROM \"S_日付説明\"");
const QString kDispMax = QStringLiteral("SELECT max(\"表示順\") FROM \"S_日付説明\"");
// Q_HS_W_Checked: the ticked work rows in the list's order.
const QString kChecked = QStringLiteral(
    "SELECT \"説明コード\", \"説明\", \"表示順\" FROM \"WK_日付説明\" WHERE \"CheckSelect\" = 1 ORDER BY \"表示順\", rowid");

QString codeText(int code) { return QString::number(code); }

QString tooManyCodes() {
  return QStringLiteral("説明コードは%1までです。これ以上の日付説明は登録できません").arg(TLMCHizukeS::kMaxCode);
}

}  // namespace

TLMCHizukeS::TLMCHizukeS(QObject* parent) : QObject(parent) {
  try {
    location_ = AliasLocation(ConstDef::kAliasLumera);
    // A save killed between its renames is finished before the master is read.
    location_.recover();
  } catch (const db::Error& e) {
    setupError_ = e.message();
  }
  conn_ = std::make_unique<db::Connection>(location_);
  // The edits live in the work table until the save: the nightly backup must not empty it.
  try {
    if (location_.isValid()) held_ = location_.hold({kWork});
  } catch (const db::Error& e) {
    if (setupError_.isEmpty()) setupError_ = e.message();
  }
  work_ = new WorkTableModel(*conn_, kWork, this);
  work_->SetQuery({}, QStringLiteral("\"表示順\", rowid"));
  work_->SetCheckField(QStringLiteral("CheckSelect"));
}

TLMCHizukeS::~TLMCHizukeS() = default;

db::Connection& TLMCHizukeS::conn() {
  if (!setupError_.isEmpty()) throw db::Error(setupError_);
  return *conn_;
}

int TLMCHizukeS::maxOf(const QString& sql) {
  try {
    const QVariant v = conn().query(sql).value(0, 0);
    // An empty table has no maximum: the first entry is then 1. A display order is truncated.
    return v.isNull() ? 0 : int(std::trunc(v.toDouble()));
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// ---- load -------------------------------------------------------------------------------------

int TLMCHizukeS::LoadMasterToWork() { return loadWork(nullptr); }

int TLMCHizukeS::LoadBackupToWork(const QString& Folder) {
  ErrMsg.clear();
  if (Folder.isEmpty()) return 0;
  QString err;
  if (SetAliasPath(ConstDef::kAliasBkup, Folder, err) != 0) {
    ErrMsg = err;
    return -1;
  }
  return loadWork(&Folder);
}

int TLMCHizukeS::loadWork(const QString* BackupFolder) {
  ErrMsg.clear();
  try {
    db::Rows rows;
    const QString read = QStringLiteral("SELECT \"表示順\", \"説明コード\", \"説明\" FROM \"S_日付説明\"");
    if (BackupFolder) {
      const db::Location backup = BoundAliasLocation(ConstDef::kAliasBkup, *BackupFolder);
      if (!backup.exists(kMaster))
        throw db::Error(QStringLiteral("テーブルがありません：") + QDir::toNativeSeparators(backup.dir() + QLatin1Char('/') + kMaster));
      db::Connection b(backup);
      rows = b.query(read);
    } else {
      rows = conn().query(read);
    }
    db::Connection& c = conn();
    db::KeepAttached keep(c);
    db::Transaction tx(c);
    c.exec(QStringLiteral("DELETE FROM \"WK_日付説明\""));
    db::Statement ins(c, QStringLiteral("INSERT INTO \"WK_日付説明\" (\"表示順\", \"説明コード\", \"説明\", \"CheckSelect\") "
                                        "VALUES (?, ?, ?, ?)"));
    for (const QVariantList& r : rows.data) {
      for (int i = 0; i < 3; ++i) ins.bind(i, r[i]);
      ins.bind(3, false);
      ins.execute();
    }
    tx.commit();
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    work_->Close();
    return -1;
  }
  if (work_->Open() < 0) {
    ErrMsg = work_->ErrMsg;
    return -1;
  }
  return 0;
}

int TLMCHizukeS::ReopenWork() {
  ErrMsg.clear();
  const int n = work_->Open();
  if (n < 0) ErrMsg = work_->ErrMsg;
  return n;
}

int TLMCHizukeS::CurrentCode() const { return work_->CurrentValue(QStringLiteral("説明コード")).toInt(); }

// ---- edits ------------------------------------------------------------------------------------

int TLMCHizukeS::AddSetsumei(const QString& Text) {
  ErrMsg.clear();
  try {
    db::Connection& c = conn();
    db::KeepAttached keep(c);
    db::Transaction tx(c);
    const int code = maxOf(kCodeMaxW);
    if (code < 0) throw db::Error(kNoMaxError + QLatin1Char('\n') + ErrMsg);
    const int order = maxOf(kDispMaxW);
    if (order < 0) throw db::Error(kDispMaxError + QLatin1Char('\n') + ErrMsg);
    if (code + 1 > kMaxCode) throw db::Error(tooManyCodes());
    c.exec(QStringLiteral("INSERT INTO \"WK_日付説明\" (\"説明コード\", \"表示順\", \"説明\", \"CheckSelect\") VALUES (?, ?, ?, ?)"),
           {codeText(code + 1), double(order + 1), Text, false});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCHizukeS::RenameSetsumei(int Code, const QString& Text) {
  ErrMsg.clear();
  try {
    if (conn().exec(QStringLiteral("UPDATE \"WK_日付説明\" SET \"説明\" = ? WHERE \"説明コード\" = ?"), {Text, codeText(Code)}) == 0)
      throw db::Error(QStringLiteral("説明コード %1 の日付説明がありません").arg(Code));
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCHizukeS::DeleteSetsumei(int Code) {
  ErrMsg.clear();
  try {
    db::Connection& c = conn();
    db::Transaction tx(c);
    // Q_Delete
    c.exec(QStringLiteral("delete  from \"WK_日付説明\" where \"説明コード\"=?"), {codeText(Code)});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// ---- moves ------------------------------------------------------------------------------------

int TLMCHizukeS::move(bool Up) {
  ErrMsg.clear();
  const int row = work_->CurrentRow();
  if (row < 0) return 0;
  const int other = Up ? row - 1 : row + 1;
  if (other < 0 || other >= work_->rowCount()) return 0;
  try {
    db::Connection& c = conn();
    db::KeepAttached keep(c);
    db::Transaction tx(c);
    // The two entries by their place in the list. Each place keeps its display order and the
    // entries change places: two entries of the same order (a hand-made or restored table) move
    // one by one, never as a group, and different orders are exchanged as before.
    const db::Rows r = c.query(QStringLiteral("SELECT rowid, \"説明コード\", \"説明\", \"CheckSelect\" FROM \"WK_日付説明\" "
                                              "ORDER BY \"表示順\", rowid LIMIT 2 OFFSET ?"),
                               {std::min(row, other)});
    if (r.size() != 2) throw db::Error(QStringLiteral("日付説明の並びが変わりました。画面を開き直してください"));
    db::Statement set(c, QStringLiteral("UPDATE \"WK_日付説明\" SET \"説明コード\" = ?, \"説明\" = ?, \"CheckSelect\" = ? "
                                        "WHERE rowid = ?"));
    for (int i = 0; i < 2; ++i) {
      const QVariantList& to = r.data[i];
      const QVariantList& from = r.data[1 - i];
      set.bind(0, from[1]);
      set.bind(1, from[2]);
      set.bind(2, from[3]);
      set.bind(3, to[0]);
      set.execute();
    }
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCHizukeS::MoveSetsumeiUp() { return move(true); }
int TLMCHizukeS::MoveSetsumeiDown() { return move(false); }

// ---- save -------------------------------------------------------------------------------------

int TLMCHizukeS::BackupBeforeSave(const QString& Folder) {
  TLMCMasterBKUP bkup;
  if (bkup.BackupHizukeS(Folder) != 0) {
    ErrMsg = bkup.ErrMsg;
    return -1;
  }
  return 0;
}

int TLMCHizukeS::RecoverFromSaveBackup(const QString& Folder) {
  return RecoverMasterFromSaveCopy(location_, kMaster, Folder, ErrMsg);
}

int TLMCHizukeS::SaveWorkToMaster() {
  ErrMsg.clear();
  try {
    const bool hasRows = conn().query(QStringLiteral("SELECT count(*) FROM \"S_日付説明\"")).value(0, 0).toLongLong() > 0;
    if (PrepareMasterSave(location_, {kMaster}, hasRows, [this](const QString& f) { return BackupBeforeSave(f); },
                          kMasterKept, ErrMsg) != 0)
      return -1;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  try {
    // The new master is written aside in full and takes the master's place in one step.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/lumera-hizukes-XXXXXX"));
    if (!scratch.isValid())
      throw db::Error(QStringLiteral("作業用の一時フォルダを作成できません: %1").arg(scratch.errorString()));
    const db::Location aside(scratch.path());
    aside.create(location_.structure(kMaster));
    const db::Rows rows = conn().query(
        QStringLiteral("SELECT \"表示順\", \"説明コード\", \"説明\" FROM \"WK_日付説明\" ORDER BY \"表示順\", rowid"));
    {
      db::Connection ac(aside);
      db::KeepAttached keep(ac);
      db::Transaction tx(ac);
      db::Statement ins(ac, QStringLiteral("INSERT INTO \"S_日付説明\" (\"表示順\", \"説明コード\", \"説明\") VALUES (?, ?, ?)"));
      for (const QVariantList& r : rows.data) {
        // Display orders as they stand; the master keeps whole numbers.
        ins.bind(0, int(std::trunc(r[0].toDouble())));
        ins.bind(1, r[1]);
        ins.bind(2, r[2]);
        ins.execute();
      }
      tx.commit();
    }
    // The rename is the only step that changes the master, and it happens whole or not at all:
    // a failure anywhere leaves the master from before the save, and nothing needs putting back.
    location_.replaceTogether({kMaster}, aside, {kMaster});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message() + kMasterKept;
    return -1;
  }
}

// ---- selective backup and restore --------------------------------------------------------------

int TLMCHizukeS::SetAllSelect(bool Checked) {
  ErrMsg.clear();
  try {
    conn().exec(QStringLiteral("UPDATE \"WK_日付説明\" SET \"CheckSelect\" = ?"), {Checked});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCHizukeS::BackupSelected(const QString& Folder) {
  ErrMsg.clear();
  TLMCMasterBKUP bkup;
  const TRowSource rows{kChecked, {}};
  if (bkup.BackupTable(kMaster, Folder, &rows) != 0) {
    ErrMsg = bkup.ErrMsg;
    return -1;
  }
  return 0;
}

int TLMCHizukeS::RestoreSelectedAsNew() {
  ErrMsg.clear();
  try {
    db::Connection& c = conn();
    db::KeepAttached keep(c);
    const db::Rows rows = c.query(kChecked);
    // One transaction: the restored entries arrive together or not at all.
    db::Transaction tx(c);
    int code = maxOf(kCodeMax);
    if (code < 0) throw db::Error(kNoMaxError + QLatin1Char('\n') + ErrMsg);
    int order = maxOf(kDispMax);
    if (order < 0) throw db::Error(kDispMaxError + QLatin1Char('\n') + ErrMsg);
    if (code + rows.size() > kMaxCode) throw db::Error(tooManyCodes());
    db::Statement ins(c, QStringLiteral("INSERT INTO \"S_日付説明\" (\"説明コード\", \"表示順\", \"説明\") VALUES (?, ?, ?)"));
    for (const QVariantList& r : rows.data) {
      ins.bind(0, codeText(++code));
      ins.bind(1, ++order);
      ins.bind(2, r[1]);
      ins.execute();
    }
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

}  // namespace lumera
