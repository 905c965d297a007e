/*
 * Keeps the one basic-information record in a master table and a work table, both reached through
 * a TMasterWork that owns the connection, with a WorkTableModel over the work table for the
 * window. LoadMasterToWork rebuilds the work table from the master's first row inside
 * TMasterWork::Load and then opens the model. SaveWorkToMaster replaces the master's rows with the
 * work table's first row in one transaction and then reports the save to TMasterWork. Both return
 * 0, or -1 with ErrMsg set.
 */
#include "hospwell/LM_KihonInfo.h"

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/WorkTableModel.h"

namespace lumera {

namespace {

const QString kMaster = QStringLiteral("M_基本情報");
const QString kWork = QStringLiteral("WK_基本情報");
const QString kMasterKept = QStringLiteral("（基本情報マスタは保存前のままです）");

// A null column becomes an empty string, so NULL and an empty text read the same.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

}  // namespace

const QString TLMCKihonInfo::kByoinName = QStringLiteral("病院名");
const QString TLMCKihonInfo::kTelNO = QStringLiteral("電話番号");
const QString TLMCKihonInfo::kNaisenNO = QStringLiteral("内線");

TLMCKihonInfo::TLMCKihonInfo(QObject* parent) : QObject(parent) {
  data_ = std::make_unique<TMasterWork>(QStringList{kMaster}, QStringList{kWork}, QStringLiteral("基本情報マスタ"));
  work_ = new WorkTableModel(data_->ModelConn(), kWork, this);
  // Orders the work rows by rowid; the window reads row 0.
  work_->SetQuery({}, QStringLiteral("rowid"));
}

// The work table is let go before the connection that reads it.
TLMCKihonInfo::~TLMCKihonInfo() {
  delete work_;
  work_ = nullptr;
}

db::Connection& TLMCKihonInfo::conn() { return data_->Conn(); }

int TLMCKihonInfo::LoadMasterToWork() {
  ErrMsg.clear();
  try {
    data_->Load(
        [](db::Connection& c) {
          const db::Rows first = c.query(
              QStringLiteral("SELECT \"病院名\", \"電話番号\", \"内線\" FROM \"%1\" ORDER BY rowid LIMIT 1").arg(kMaster));
          QVariantList values;
          // With an empty master all three values are empty strings, so the work table still gets
          // its one row.
          for (int i = 0; i < 3; ++i) values << (first.isEmpty() ? QString() : text(first.value(0, i)));
          db::Transaction tx(c);
          c.exec(QStringLiteral("DELETE FROM \"%1\"").arg(kWork));
          c.exec(QStringLiteral("INSERT INTO \"%1\" (\"病院名\", \"電話番号\", \"内線\") VALUES (?, ?, ?)").arg(kWork), values);
          tx.commit();
        },
        true);
    // A model that fails to open goes to the same catch as a database error.
    if (work_->Open() < 0) throw db::Error(work_->ErrMsg);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    // Closes the work model on any failure, including a failure to open it.
    work_->Close();
    return -1;
  }
}

int TLMCKihonInfo::SaveWorkToMaster() {
  ErrMsg.clear();
  try {
    // Checked before anything is read or written, so a db::Error here leaves the master as it was.
    data_->CheckUnchanged();
    db::Connection& c = conn();
    const db::Rows first = c.query(
        QStringLiteral("SELECT \"病院名\", \"電話番号\", \"内線\" FROM \"%1\" ORDER BY rowid LIMIT 1").arg(kWork));
    // An empty work table is refused rather than leaving the master without a record.
    if (first.isEmpty()) throw db::Error(QStringLiteral("作業テーブル %1 にデータがありません").arg(kWork));
    QVariantList values;
    for (int i = 0; i < 3; ++i) values << text(first.value(0, i));
    // The master's older records go with the same commit that writes the new one: the master
    // never holds none, and never two.
    db::Transaction tx(c);
    c.exec(QStringLiteral("DELETE FROM \"%1\"").arg(kMaster));
    c.exec(QStringLiteral("INSERT INTO \"%1\" (\"病院名\", \"電話番号\", \"内線\") VALUES (?, ?, ?)").arg(kMaster), values);
    tx.commit();
    data_->Saved();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message() + kMasterKept;
    return -1;
  }
}

}  // namespace lumera
