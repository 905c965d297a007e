#include "daynotes/LM_HizukeSetsumei.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LM_MasterBKUP.h"
#include "common/Schemas.h"
#include "common/WorkTableModel.h"

namespace lumera {

namespace {

const QString kMaster = QStringLiteral("S_日付説明");
const QString kWork = QStringLiteral("WK_日付説明");

const QString kDispMaxError = QStringLiteral("表示順 最大値を取得できませんでした");
const QString kMasterKept = QStringLiteral("（日付説明マスタは保存前のままです）");

const QString kDispMaxW = QStringLiteral("SELECT max(\"表示順\") FROM \"WK_日付説明\"");
const QString kDispMax = QStringLiteral("SELECT max(\"表示順\") FROM \"S_日付説明\"");
// Q_HS_W_Checked: the ticked work rows in the list's order.
const QString kChecked = QStringLiteral(
    "SELECT \"説明コード\", \"説明\", \"表示順\" FROM \"WK_日付説明\" WHERE \"CheckSelect\" = 1 ORDER BY \"表示順\", rowid");

QString codeText(int code) { return QString::number(code); }

QString tooManyCodes(int wanted, int free) {
  return QStringLiteral("説明コード 1～%1 に空きが%2件しかないため、%3件の日付説明は登録できません。\n"
                        "使わない日付説明を削除してから、もう一度実行してください")
      .arg(TLMCHizukeS::kMaxCode)
      .arg(free)
      .arg(wanted);
}

// Count codes for new entries in Table: above the highest while there is room, then the lowest
// that are free (older data and deletions leave gaps). Throws when fewer are free.
QList<int> newCodes(db::Connection& c, const QString& table, int count) {
  QSet<int> taken;
  int highest = 0;
  const db::Rows r = c.query(QStringLiteral("SELECT \"説明コード\" FROM \"%1\"").arg(table));
  for (int i = 0; i < r.size(); ++i) {
    bool ok = false;
    const int code = r.value(i, 0).toString().trimmed().toInt(&ok);
    if (!ok) continue;
    taken.insert(code);
    highest = std::max(highest, code);
  }
  QList<int> out;
  for (int code = highest + 1; code <= TLMCHizukeS::kMaxCode && out.size() < count; ++code) out << code;
  for (int code = 1; code <= TLMCHizukeS::kMaxCode && out.size() < count; ++code)
    if (!taken.contains(code) && !out.contains(code)) out << code;
  if (out.size() < count) {
    int free = 0;
    for (int code = 1; code <= TLMCHizukeS::kMaxCode; ++code) free += taken.contains(code) ? 0 : 1;
    throw db::Error(tooManyCodes(count, free));
  }
  return out;
}

// The stored code of an entry: codes are compared as numbers, so that "01" of older data is the
// entry 1 the list shows.
const QString kCodeIs = QStringLiteral("CAST(trim(\"説明コード\") AS INTEGER) = ?");

}  // namespace

TLMCHizukeS::TLMCHizukeS(QObject* parent) : QObject(parent) {
  data_ = std::make_unique<TMasterWork>(QStringList{kMaster}, QStringList{kWork}, QStringLiteral("日付説明マスタ"));
  work_ = new WorkTableModel(data_->ModelConn(), kWork, this);
  work_->SetQuery({}, QStringLiteral("\"表示順\", rowid"));
  work_->SetCheckField(QStringLiteral("CheckSelect"));
}

TLMCHizukeS::~TLMCHizukeS() = default;

db::Connection& TLMCHizukeS::conn() { return data_->Conn(); }

db::Connection& TLMCHizukeS::edit() {
  data_->RequireEditable();
  return data_->Conn();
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
    data_->Load(
        [&](db::Connection& c) {
          db::Rows rows;
          const QString read = QStringLiteral("SELECT \"表示順\", \"説明コード\", \"説明\" FROM \"S_日付説明\"");
          if (BackupFolder) {
            const db::Location backup = BoundAliasLocation(ConstDef::kAliasBkup, *BackupFolder);
            // A copy of another structure is refused before it is read, naming the table.
            Schemas::RequireStructure(backup, kMaster);
            db::Connection b(backup);
            rows = b.query(read);
          } else {
            rows = c.query(read);
          }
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
        },
        !BackupFolder);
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
    db::Connection& c = edit();
    db::KeepAttached keep(c);
    db::Transaction tx(c);
    const int order = maxOf(kDispMaxW);
    if (order < 0) throw db::Error(kDispMaxError + QLatin1Char('\n') + ErrMsg);
    const int code = newCodes(c, kWork, 1).first();
    c.exec(QStringLiteral("INSERT INTO \"WK_日付説明\" (\"説明コード\", \"表示順\", \"説明\", \"CheckSelect\") VALUES (?, ?, ?, ?)"),
           {codeText(code), double(order + 1), Text, false});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCHizukeS::changeOne(int Code, const QString* Text) {
  ErrMsg.clear();
  try {
    db::Connection& c = edit();
    db::KeepAttached keep(c);
    db::Transaction tx(c);
    const qlonglong n =
        c.query(QStringLiteral("SELECT count(*) FROM \"WK_日付説明\" WHERE ") + kCodeIs, {Code}).value(0, 0).toLongLong();
    if (n == 0) throw db::Error(QStringLiteral("説明コード %1 の日付説明がありません").arg(Code));
    if (n > 1)
      throw db::Error(QStringLiteral("説明コード %1 の日付説明が %2 件あります。どれを変えるか決められません").arg(Code).arg(n));
    if (Text)
      c.exec(QStringLiteral("UPDATE \"WK_日付説明\" SET \"説明\" = ? WHERE ") + kCodeIs, {*Text, Code});
    else
      c.exec(QStringLiteral("delete  from \"WK_日付説明\" where ") + kCodeIs, {Code});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCHizukeS::RenameSetsumei(int Code, const QString& Text) { return changeOne(Code, &Text); }

int TLMCHizukeS::DeleteSetsumei(int Code) { return changeOne(Code, nullptr); }

// ---- moves ------------------------------------------------------------------------------------

int TLMCHizukeS::move(bool Up) {
  ErrMsg.clear();
  const int row = work_->CurrentRow();
  if (row < 0) return 0;
  const int other = Up ? row - 1 : row + 1;
  if (other < 0 || other >= work_->rowCount()) return 0;
  try {
    db::Connection& c = edit();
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
  // The copy goes into the work folder, which no user's backup may take.
  if (bkup.BackupTable(kMaster, Folder) != 0) {
    ErrMsg = bkup.ErrMsg;
    return -1;
  }
  return 0;
}

int TLMCHizukeS::RecoverFromSaveBackup(const QString& Folder) {
  return RecoverMasterFromSaveCopy(data_->Location(), kMaster, Folder, ErrMsg);
}

int TLMCHizukeS::SaveWorkToMaster() {
  ErrMsg.clear();
  try {
    const bool hasRows = edit().query(QStringLiteral("SELECT count(*) FROM \"S_日付説明\"")).value(0, 0).toLongLong() > 0;
    if (PrepareMasterSave(data_->Location(), {kMaster}, hasRows, [this](const QString& f) { return BackupBeforeSave(f); },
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
    aside.create(data_->Location().structure(kMaster));
    const db::Rows rows = edit().query(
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
    data_->ReplaceMasters(aside, {kMaster});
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
    edit().exec(QStringLiteral("UPDATE \"WK_日付説明\" SET \"CheckSelect\" = ?"), {Checked});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCHizukeS::BackupSelected(const QString& Folder) {
  ErrMsg.clear();
  try {
    data_->RequireLoaded();
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  TLMCMasterBKUP bkup;
  const TRowSource rows{kChecked, {}};
  if (bkup.CheckTarget(Folder) != 0 || bkup.BackupTable(kMaster, Folder, &rows) != 0) {
    ErrMsg = bkup.ErrMsg;
    return -1;
  }
  return 0;
}

int TLMCHizukeS::RestoreSelectedAsNew() {
  ErrMsg.clear();
  try {
    db::Connection& c = edit();
    db::KeepAttached keep(c);
    const db::Rows rows = c.query(kChecked);
    // No program edits the master meanwhile: its next save would undo the restore.
    const TMasterHold hold = TMasterHold::Take(data_->Location(), {kMaster}, QStringLiteral("回復中"));
    // One transaction: the restored entries arrive together or not at all.
    db::Transaction tx(c);
    int order = maxOf(kDispMax);
    if (order < 0) throw db::Error(kDispMaxError + QLatin1Char('\n') + ErrMsg);
    const QList<int> codes = newCodes(c, kMaster, rows.size());
    db::Statement ins(c, QStringLiteral("INSERT INTO \"S_日付説明\" (\"説明コード\", \"表示順\", \"説明\") VALUES (?, ?, ?)"));
    int next = 0;
    for (const QVariantList& r : rows.data) {
      ins.bind(0, codeText(codes[next++]));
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
