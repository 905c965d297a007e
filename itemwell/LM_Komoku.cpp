/*
 * Keeps the care item master and its detail master, and their work copies, through one TMasterWork
 * and two WorkTableModels, with the detail model filtered to one item number. Loading fills the
 * work tables from the masters or from a backup folder and adds each detail's picture path and
 * bitmap; every later edit goes through edit() and runs on the work tables. Saving writes both
 * masters anew in a temporary folder with renumbered display orders and lets TMasterWork put them
 * in place; printing fills the WI tables from the work copy and runs the report. The CheckSelect
 * ticks choose what BackupSelected writes out and what RestoreSelectedAsNew appends to the masters
 * under fresh numbers.
 */
#include "itemwell/LM_Komoku.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include "common/CommonFunc.h"
#include "common/CommonFuncWrap.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LM_MasterBKUP.h"
#include "common/PictureReader.h"
#include "common/Schemas.h"
#include "common/WorkTableModel.h"
#include "common/comDir.h"

namespace lumera {

namespace {

// D_ tables are the masters, WK_ tables their work copies, and WI_ tables the ones the item list
// prints from.
const QString kKomoku = QStringLiteral("D_項目情報");
const QString kShosai = QStringLiteral("D_項目詳細");
const QString kWKKomoku = QStringLiteral("WK_項目情報");
const QString kWKShosai = QStringLiteral("WK_項目詳細");
const QString kWIKomoku = QStringLiteral("WI_項目情報");
const QString kWIShosai = QStringLiteral("WI_項目詳細");

const QString kNoMaxError = QStringLiteral("項目コード 最大値を取得できませんでした");
const QString kDispMaxError = QStringLiteral("表示順 最大値を取得できませんでした");
// Appended to save errors raised before TMasterWork puts the new masters in place.
const QString kMastersKept = QStringLiteral("（項目・詳細マスタは保存前のままです）");

// The item list prints patient and staff texts in lines of this many full-width characters.
constexpr int kPrintWrap = 15;

// Quotes a table or column name for SQL and doubles inner quotes: a"b becomes "a""b".
QString q(const QString& ident) {
  QString s = ident;
  s.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

// marks(3) gives "?, ?, ?"; marks(0) gives an empty string.
QString marks(int n) {
  QStringList m;
  for (int i = 0; i < n; ++i) m << QStringLiteral("?");
  return m.join(QStringLiteral(", "));
}

// insertInto("T", {"a", "b"}) gives INSERT INTO "T" ("a", "b") VALUES (?, ?); the caller binds
// values in the order of the fields.
QString insertInto(const QString& table, const QStringList& fields) {
  QStringList cols;
  for (const QString& f : fields) cols << q(f);
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(q(table), cols.join(QStringLiteral(", ")), marks(int(fields.size())));
}

// An empty picture name is stored as NULL, not as an empty text.
QVariant orNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// A picture name is a file of the image folder; one that reaches into another folder is refused.
void checkPictureName(const QString& name) {
  // An empty name means no picture and passes; any other name must be a plain file name to
  // PictureReader.
  if (!name.isEmpty() && !PictureReader::IsPlainName(name))
    throw db::Error(QStringLiteral("画像ファイル名にフォルダは指定できません：") + name);
}

// The pictures of one load, each file read once however many details show it.
class PictureCache {
 public:
  explicit PictureCache(const QString& dir) : reader_(dir) {}
  QVariant bitmap(const QString& name) {
    if (name.isEmpty()) return {};
    auto it = bitmaps_.constFind(name);
    // The result is stored even when empty, so a missing file is looked for only once per cache.
    if (it == bitmaps_.constEnd()) it = bitmaps_.insert(name, reader_.Bitmap(name));
    // An empty byte array comes back as a null value, so the column gets NULL.
    return it->isEmpty() ? QVariant() : QVariant(*it);
  }
  // The file the name stands for, or where it would be.
  QVariant path(const QString& name) const {
    // A name with a folder part gets no path at all.
    if (!PictureReader::IsPlainName(name)) return {};
    const QString p = reader_.FilePath(name);
    // When the reader returns no path, the image folder joined with the name stands for where the
    // file would be.
    return p.isEmpty() ? reader_.Dir() + name : p;
  }

 private:
  PictureReader reader_;
  QHash<QString, QByteArray> bitmaps_;
};

// A print table that an older set-up made with another structure is made anew as the print
// needs it; it holds nothing between prints.
void renewPrintTable(const db::Location& location, const QString& table) {
  const db::TableDef* def = Schemas::Find(table);
  // A table with no definition is left alone, as is one whose check reports nothing; otherwise the
  // table is dropped and created again from the definition.
  if (!def || location.check(table, def).isEmpty()) return;
  location.remove(table);
  location.create(*def);
}

}  // namespace

TLMCKomoku::TLMCKomoku(QObject* parent) : QObject(parent) {
  work_ = std::make_unique<TMasterWork>(QStringList{kKomoku, kShosai}, QStringList{kWKKomoku, kWKShosai},
                                        QStringLiteral("項目/詳細マスタ"));
  komoku_ = new WorkTableModel(work_->ModelConn(), kWKKomoku, this);
  // Items show by display order, with rowid breaking ties.
  komoku_->SetQuery({}, QStringLiteral("\"表示順\", rowid"));
  komoku_->SetCheckField(QStringLiteral("CheckSelect"));
  shosai_ = new WorkTableModel(work_->ModelConn(), kWKShosai, this);
  // Details are bound to an item number, which stays -1 until a load or OpenShosaiOf sets the item
  // to show.
  shosai_->SetQuery(QStringLiteral("\"項目番号\" = :komokuNO"), QStringLiteral("\"表示順\", \"詳細番号\""), {-1});
  shosai_->SetCheckField(QStringLiteral("CheckSelect"));
  // The wrap box is a widget, so it is made only in a widgets application; without one, WrapText
  // gets a null box.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    wrapBox_ = std::make_unique<QPlainTextEdit>();
    SetupWrapMemo(wrapBox_.get());
  }
}

TLMCKomoku::~TLMCKomoku() = default;

db::Connection& TLMCKomoku::conn() { return work_->Conn(); }

db::Connection& TLMCKomoku::edit() {
  // Every write below comes through here and so meets RequireEditable's check first; reads use
  // conn().
  work_->RequireEditable();
  return work_->Conn();
}

int TLMCKomoku::maxOf(const QString& sql, const QVariantList& params) {
  try {
    // Reads the first column of the first row: a max of 7 returns 7 and 4.9 returns 4. A query
    // error returns -1 and leaves its message in ErrMsg for the caller to wrap.
    const QVariant v = conn().query(sql, params).value(0, 0);
    // An empty table has no maximum: the first number is then 1. A display order is truncated.
    return v.isNull() ? 0 : int(std::trunc(v.toDouble()));
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// ---- load -------------------------------------------------------------------------------------

void TLMCKomoku::loadFrom(db::Connection& source) {
  TLCDir dir;
  QString imageDir;
  // The image folder is resolved first and kept in ImageDir for the pictures of later detail
  // edits.
  if (dir.GetImageDir(imageDir) != 0) throw db::Error(dir.ErrMsg);
  ImageDir = imageDir;

  // Both source tables are read in full before the work tables are touched.
  const db::Rows items = source.query(
      QStringLiteral("SELECT \"表示順\", \"項目番号\", \"項目名称\" FROM %1 ORDER BY \"項目番号\", \"表示順\"").arg(q(kKomoku)));
  const db::Rows details = source.query(
      QStringLiteral("SELECT \"詳細名称\", \"詳細番号\", \"項目番号\", \"表示順\", \"患者向\", \"職員向\", \"画像番号1\" "
                     "FROM %1 ORDER BY \"項目番号\", \"詳細番号\"").arg(q(kShosai)));
  PictureCache pictures(ImageDir);
  db::Connection& c = conn();
  db::KeepAttached keep(c);
  // The deletes and reinserts share one transaction, so a failing insert leaves the previous work
  // copy in place.
  db::Transaction tx(c);
  c.exec(QStringLiteral("DELETE FROM %1").arg(q(kWKKomoku)));
  c.exec(QStringLiteral("DELETE FROM %1").arg(q(kWKShosai)));
  {
    db::Statement ins(c, insertInto(kWKKomoku, {QStringLiteral("表示順"), QStringLiteral("項目番号"),
                                                QStringLiteral("項目名称"), QStringLiteral("CheckSelect")}));
    for (const QVariantList& r : items.data) {
      for (int i = 0; i < 3; ++i) ins.bind(i, r[i]);
      // Loaded items start unticked.
      ins.bind(3, false);
      ins.execute();
    }
  }
  {
    db::Statement ins(c, insertInto(kWKShosai, {QStringLiteral("詳細名称"), QStringLiteral("詳細番号"),
                                                QStringLiteral("項目番号"), QStringLiteral("表示順"),
                                                QStringLiteral("患者向"), QStringLiteral("職員向"),
                                                QStringLiteral("画像番号1"), QStringLiteral("GazoWK"),
                                                QStringLiteral("GazoWK2"), QStringLiteral("CheckSelect")}));
    for (const QVariantList& r : details.data) {
      // Columns 0 to 6 follow the SELECT order; 7 and 8 are the picture's path and bitmap, read
      // through the cache; column 9 leaves the detail unticked.
      for (int i = 0; i < 7; ++i) ins.bind(i, r[i]);
      const QString gazo = r[6].toString();
      // A missing or unreadable picture leaves the picture empty; it is no error.
      ins.bind(7, gazo.isEmpty() ? QVariant() : pictures.path(gazo));
      ins.bind(8, pictures.bitmap(gazo));
      ins.bind(9, false);
      ins.execute();
    }
  }
  tx.commit();
}

int TLMCKomoku::LoadMasterToWork() { return loadWork(nullptr); }

int TLMCKomoku::LoadBackupToWork(const QString& Folder) {
  ErrMsg.clear();
  // An empty folder loads nothing and counts as success.
  if (Folder.isEmpty()) return 0;
  QString err;
  // The temporary alias is pointed at the folder, which is then read like a master location.
  if (SetAliasPath(ConstDef::kAliasTemp, Folder, err) != 0) {
    ErrMsg = err;
    return -1;
  }
  return loadWork(&ConstDef::kAliasTemp);
}

int TLMCKomoku::loadWork(const QString* Alias) {
  ErrMsg.clear();
  int first = -1;
  try {
    work_->Load(
        [&](db::Connection& c) {
          // From a backup the tables are read over their own connection, while loadFrom still
          // fills the work tables through conn().
          if (Alias) {
            const db::Location source = AliasLocation(*Alias);
            // A copy of another structure is refused before it is read, naming the table.
            for (const QString& t : {kKomoku, kShosai}) Schemas::RequireStructure(source, t);
            db::Connection backup(source);
            loadFrom(backup);
          } else {
            loadFrom(c);
          }
          const db::Rows r = c.query(
              QStringLiteral("SELECT \"項目番号\" FROM %1 ORDER BY \"表示順\", rowid LIMIT 1").arg(q(kWKKomoku)));
          // first stays -1 when the work copy holds no item.
          if (!r.isEmpty()) first = r.value(0, 0).toInt();
        },
        !Alias);
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    // Both grids' models are closed before the error is returned.
    shosai_->Close();
    komoku_->Close();
    return -1;
  }
  // The detail grid shows the first item's details (none without items), the item grid stands
  // on the first item.
  shosai_->SetParams({first});
  if (shosai_->Open() < 0 || komoku_->Open() < 0) {
    // The detail model's message wins when both have one; the item model is opened only after the
    // detail model has opened.
    ErrMsg = shosai_->ErrMsg.isEmpty() ? komoku_->ErrMsg : shosai_->ErrMsg;
    return -1;
  }
  return 0;
}

// ---- items ------------------------------------------------------------------------------------

int TLMCKomoku::AddKomoku(const QString& Name, int& NewKomokuNO) {
  ErrMsg.clear();
  try {
    db::Connection& c = edit();
    db::KeepAttached keep(c);
    db::Transaction tx(c);
    // New numbers are one past the current maxima. With item numbers up to 7 and display orders up
    // to 4.0, the new item is 8 at 5.0; an empty table gives 1 and 1.0.
    const int m = maxOf(QStringLiteral("SELECT max(\"項目番号\") FROM %1").arg(q(kWKKomoku)));
    if (m < 0) throw db::Error(kNoMaxError + QLatin1Char('\n') + ErrMsg);
    const int d = maxOf(QStringLiteral("SELECT max(\"表示順\") FROM %1").arg(q(kWKKomoku)));
    if (d < 0) throw db::Error(kDispMaxError + QLatin1Char('\n') + ErrMsg);
    c.exec(insertInto(kWKKomoku, {QStringLiteral("項目番号"), QStringLiteral("表示順"), QStringLiteral("項目名称"),
                                  QStringLiteral("CheckSelect")}),
           {m + 1, double(d + 1), Name, false});
    tx.commit();
    // Set only after the commit, so a failure leaves the caller's number untouched.
    NewKomokuNO = m + 1;
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKomoku::RenameKomoku(int KomokuNO, const QString& Name) {
  ErrMsg.clear();
  try {
    db::Connection& c = edit();
    db::Transaction tx(c);
    // No row updated means no such item, and the throw leaves the transaction uncommitted.
    if (c.exec(QStringLiteral("UPDATE %1 SET \"項目名称\" = ? WHERE \"項目番号\" = ?").arg(q(kWKKomoku)), {Name, KomokuNO}) == 0)
      throw db::Error(QStringLiteral("項目番号 %1 の項目がありません").arg(KomokuNO));
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKomoku::DeleteKomoku(int KomokuNO) {
  ErrMsg.clear();
  try {
    db::Connection& c = edit();
    db::Transaction tx(c);
    // Only the item row is removed, and its details go through DeleteShosaiOf; a number that
    // matches nothing is no error.
    c.exec(QStringLiteral("DELETE FROM %1 WHERE \"項目番号\" = ?").arg(q(kWKKomoku)), {KomokuNO});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKomoku::OpenShosaiOf(int KomokuNO) {
  ErrMsg.clear();
  // The detail model is queried again for the given item; the result of its Open is returned.
  shosai_->SetParams({KomokuNO});
  return ReopenShosai();
}

int TLMCKomoku::ReopenKomoku() {
  ErrMsg.clear();
  const int n = komoku_->Open();
  // Returns Open's result unchanged; a negative result copies the model's message.
  if (n < 0) ErrMsg = komoku_->ErrMsg;
  return n;
}

int TLMCKomoku::ReopenShosai() {
  ErrMsg.clear();
  const int n = shosai_->Open();
  if (n < 0) ErrMsg = shosai_->ErrMsg;
  return n;
}

// ---- details ----------------------------------------------------------------------------------

int TLMCKomoku::AddShosai(int KomokuNO, const QString& Name, const QString& Kanja, const QString& Shokuin,
                          const QString& Gazo) {
  ErrMsg.clear();
  try {
    // A picture name with a folder is refused before any edit starts.
    checkPictureName(Gazo);
    db::Connection& c = edit();
    db::KeepAttached keep(c);
    db::Transaction tx(c);
    // Detail numbers and display orders are counted within the one item: an item whose details
    // reach number 3 gets 4.
    const int no = maxOf(QStringLiteral("SELECT max(\"詳細番号\") FROM %1 WHERE \"項目番号\" = ?").arg(q(kWKShosai)), {KomokuNO});
    if (no < 0) throw db::Error(ErrMsg);
    const int disp = maxOf(QStringLiteral("SELECT max(\"表示順\") FROM %1 WHERE \"項目番号\" = ?").arg(q(kWKShosai)), {KomokuNO});
    if (disp < 0) throw db::Error(ErrMsg);
    // Only the bitmap column is filled here; the picture path column is not set for a detail added
    // after the load.
    PictureCache pictures(ImageDir);
    c.exec(insertInto(kWKShosai, {QStringLiteral("項目番号"), QStringLiteral("詳細番号"), QStringLiteral("表示順"),
                                  QStringLiteral("詳細名称"), QStringLiteral("患者向"), QStringLiteral("職員向"),
                                  QStringLiteral("画像番号1"), QStringLiteral("GazoWK2"), QStringLiteral("CheckSelect")}),
           {KomokuNO, no + 1, double(disp + 1), Name, Kanja, Shokuin, orNull(Gazo), pictures.bitmap(Gazo), false});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKomoku::UpdateShosai(int KomokuNO, int ShosaiNO, const QString& Name, const QString& Kanja,
                             const QString& Shokuin, const QString& Gazo) {
  ErrMsg.clear();
  try {
    checkPictureName(Gazo);
    db::Connection& c = edit();
    db::Transaction tx(c);
    PictureCache pictures(ImageDir);
    const int n = c.exec(QStringLiteral("UPDATE %1 SET \"詳細名称\" = ?, \"患者向\" = ?, \"職員向\" = ?, \"画像番号1\" = ?, "
                                        "\"GazoWK2\" = ? WHERE \"項目番号\" = ? AND \"詳細番号\" = ?")
                             .arg(q(kWKShosai)),
                         {Name, Kanja, Shokuin, orNull(Gazo), pictures.bitmap(Gazo), KomokuNO, ShosaiNO});
    // No matching row throws, and the message names both numbers.
    if (n == 0) throw db::Error(QStringLiteral("詳細がありません（項目番号 %1、詳細番号 %2）").arg(KomokuNO).arg(ShosaiNO));
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// Removes one detail by item and detail number; a pair that matches nothing is no error.
int TLMCKomoku::DeleteShosai(int KomokuNO, int ShosaiNO) {
  ErrMsg.clear();
  try {
    db::Connection& c = edit();
    db::Transaction tx(c);
    c.exec(QStringLiteral("DELETE FROM %1 WHERE \"項目番号\" = ? AND \"詳細番号\" = ?").arg(q(kWKShosai)), {KomokuNO, ShosaiNO});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKomoku::DeleteShosaiOf(int KomokuNO) {
  ErrMsg.clear();
  try {
    // A single statement, so no transaction is opened.
    edit().exec(QStringLiteral("DELETE FROM %1 WHERE \"項目番号\" = ?").arg(q(kWKShosai)), {KomokuNO});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// Appends the source item's details to the target item in one transaction, then shows the target's
// details.
int TLMCKomoku::CopyShosai(int SourceKomokuNO, int TargetKomokuNO) {
  ErrMsg.clear();
  try {
    db::Connection& c = edit();
    db::KeepAttached keep(c);
    db::Transaction tx(c);
    // The source details are read in their shown order.
    const db::Rows src = c.query(
        QStringLiteral("SELECT \"詳細番号\", \"詳細名称\", \"患者向\", \"職員向\", \"画像番号1\", \"GazoWK2\" FROM %1 "
                       "WHERE \"項目番号\" = ? ORDER BY \"表示順\", \"詳細番号\"").arg(q(kWKShosai)),
        {SourceKomokuNO});
    db::Statement ins(c, insertInto(kWKShosai, {QStringLiteral("項目番号"), QStringLiteral("詳細番号"),
                                                QStringLiteral("表示順"), QStringLiteral("詳細名称"),
                                                QStringLiteral("患者向"), QStringLiteral("職員向"),
                                                QStringLiteral("画像番号1"), QStringLiteral("GazoWK2"),
                                                QStringLiteral("CheckSelect")}));
    for (int k = 0; k < src.size(); ++k) {
      const QVariantList& r = src.data[k];
      ins.bind(0, TargetKomokuNO);
      ins.bind(1, r[0]);
      // Display orders restart at 1.0 in the source's shown order, while detail numbers are copied
      // as they were: orders 2.0 and 5.0 become 1.0 and 2.0.
      ins.bind(2, double(k + 1));
      // r[1] to r[5] fill columns 3 to 7, from the name to the picture bitmap.
      for (int i = 1; i < 6; ++i) ins.bind(i + 2, r[i]);
      ins.bind(8, false);
      ins.execute();
    }
    tx.commit();
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  // After the commit the detail grid is switched to the target item.
  return OpenShosaiOf(TargetKomokuNO) < 0 ? -1 : 0;
}

// ---- moves ------------------------------------------------------------------------------------

int TLMCKomoku::move(bool Shosai, bool Up, int KomokuNO, int ShosaiNO) {
  ErrMsg.clear();
  try {
    db::Connection& c = edit();
    db::KeepAttached keep(c);
    const QString table = Shosai ? kWKShosai : kWKKomoku;
    // An item is found by number alone, a detail by item number and detail number.
    const db::Rows r =
        Shosai ? c.query(QStringLiteral("SELECT \"表示順\" FROM %1 WHERE \"項目番号\" = ? AND \"詳細番号\" = ?").arg(q(table)),
                         {KomokuNO, ShosaiNO})
               : c.query(QStringLiteral("SELECT \"表示順\" FROM %1 WHERE \"項目番号\" = ?").arg(q(table)), {KomokuNO});
    if (r.isEmpty())
      throw db::Error(Shosai ? QStringLiteral("詳細がありません（項目番号 %1、詳細番号 %2）").arg(KomokuNO).arg(ShosaiNO)
                             : QStringLiteral("項目番号 %1 の項目がありません").arg(KomokuNO));
    const double a = r.value(0, 0).toDouble();
    // Details move only among the details of their own item; items have no scope.
    const QString scope = Shosai ? QStringLiteral("項目番号") : QString();
    const QVariant scopeValue = Shosai ? QVariant(KomokuNO) : QVariant();
    if (Up)
      MoveRowUp(c, table, QStringLiteral("表示順"), a, scope, scopeValue);
    else
      MoveRowDown(c, table, QStringLiteral("表示順"), a, scope, scopeValue);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// The detail number 0 is not read for an item move.
int TLMCKomoku::MoveKomokuUp(int KomokuNO) { return move(false, true, KomokuNO, 0); }
int TLMCKomoku::MoveKomokuDown(int KomokuNO) { return move(false, false, KomokuNO, 0); }
int TLMCKomoku::MoveShosaiUp(int KomokuNO, int ShosaiNO) { return move(true, true, KomokuNO, ShosaiNO); }
int TLMCKomoku::MoveShosaiDown(int KomokuNO, int ShosaiNO) { return move(true, false, KomokuNO, ShosaiNO); }

// ---- save -------------------------------------------------------------------------------------

int TLMCKomoku::BackupBeforeSave(const QString& Folder) {
  TLMCMasterBKUP bkup;
  // The details are backed up before the items, and the first failure stops the second.
  if (bkup.BackupTable(kShosai, Folder) != 0 || bkup.BackupTable(kKomoku, Folder) != 0) {
    ErrMsg = bkup.ErrMsg;
    return -1;
  }
  return 0;
}

int TLMCKomoku::RecoverFromSaveBackup(const QString& Folder) {
  // The detail master is replaced last, and a replace that fails leaves its table as it was: only
  // the item master can have changed.
  return RecoverMasterFromSaveCopy(work_->Location(), kKomoku, Folder, ErrMsg);
}

void TLMCKomoku::replaceMasters() {
  db::Connection& c = edit();
  // The new masters are written aside in full, then each takes its master's place in one step.
  QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/lumera-komoku-XXXXXX"));
  if (!scratch.isValid())
    throw db::Error(QStringLiteral("作業用の一時フォルダを作成できません: %1").arg(scratch.errorString()) + kMastersKept);
  const db::Location aside(scratch.path());
  try {
    // The aside tables take the masters' current structures.
    aside.create(work_->Location().structure(kKomoku));
    aside.create(work_->Location().structure(kShosai));
    const db::Rows items = c.query(
        QStringLiteral("SELECT \"項目番号\", \"項目名称\" FROM %1 ORDER BY \"表示順\", rowid").arg(q(kWKKomoku)));
    const db::Rows details = c.query(
        QStringLiteral("SELECT \"項目番号\", \"詳細番号\", \"詳細名称\", \"患者向\", \"職員向\", \"画像番号1\" FROM %1 "
                       "ORDER BY \"項目番号\", \"表示順\", \"詳細番号\"").arg(q(kWKShosai)));
    db::Connection ac(aside);
    db::KeepAttached keep(ac);
    db::Transaction tx(ac);
    {
      db::Statement ins(ac, insertInto(kKomoku, {QStringLiteral("表示順"), QStringLiteral("項目番号"), QStringLiteral("項目名称")}));
      int p = 1;
      for (const QVariantList& r : items.data) {
        // Item display orders are written as 1.0, 2.0 and onward in the work copy's shown order,
        // so the saved orders have no gaps.
        ins.bind(0, double(p++));
        ins.bind(1, r[0]);
        ins.bind(2, r[1]);
        ins.execute();
      }
    }
    {
      db::Statement ins(ac, insertInto(kShosai, {QStringLiteral("項目番号"), QStringLiteral("詳細番号"), QStringLiteral("表示順"),
                                                 QStringLiteral("詳細名称"), QStringLiteral("患者向"), QStringLiteral("職員向"),
                                                 QStringLiteral("画像番号1")}));
      int p = 1;
      QVariant previous = -9999;
      for (const QVariantList& r : details.data) {
        // Details are numbered from 1 within each item as the rows arrive sorted by item. The
        // first row starts at 1 whatever the comparison gives, since p already is 1.
        if (r[0] != previous) p = 1;
        previous = r[0];
        ins.bind(0, r[0]);
        ins.bind(1, r[1]);
        ins.bind(2, p++);
        for (int i = 2; i < 6; ++i) ins.bind(i + 1, r[i]);
        ins.execute();
      }
    }
    tx.commit();
  } catch (const db::Error& e) {
    // A failure while writing aside changed no master, so the note is added.
    throw db::Error(e.message() + kMastersKept);
  }
  try {
    // Both masters take their places together: a program killed between the two renames leaves
    // a record that the next start finishes, never new items with old details.
    work_->ReplaceMasters(aside, {kKomoku, kShosai});
  } catch (const db::Error& e) {
    // A failure before the renames changed neither master.
    throw db::Error(e.message() + kMastersKept);
  }
}

// Runs the shared pre-save step and then the replace; any db::Error ends as -1 with its message in
// ErrMsg.
int TLMCKomoku::SaveWorkToMaster() {
  ErrMsg.clear();
  try {
    // Whether the item master holds any row goes to PrepareMasterSave, along with the backup step
    // it may run.
    const bool hasRows = edit().query(QStringLiteral("SELECT count(*) FROM %1").arg(q(kKomoku))).value(0, 0).toLongLong() > 0;
    // A nonzero result means PrepareMasterSave has already filled ErrMsg.
    if (PrepareMasterSave(work_->Location(), {kKomoku, kShosai}, hasRows, [this](const QString& f) { return BackupBeforeSave(f); },
                          kMastersKept, ErrMsg) != 0)
      return -1;
    replaceMasters();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// ---- print ------------------------------------------------------------------------------------

int TLMCKomoku::PrintKomokuList() {
  ErrMsg.clear();
  report::Data data;
  QString projectFile;
  try {
    TLCDir dir;
    QString pg;
    if (dir.GetPgDir(pg) != 0) throw db::Error(dir.ErrMsg);
    // The report project is looked up in the folder that GetPgDir returns.
    projectFile = report::ProjectFileName(pg, QStringLiteral("KomokuList"));
    db::Connection& c = edit();
    // Print tables whose structure differs are rebuilt before any row is written.
    renewPrintTable(work_->Location(), kWIKomoku);
    renewPrintTable(work_->Location(), kWIShosai);
    db::KeepAttached keep(c);
    const db::Rows items = c.query(
        QStringLiteral("SELECT \"項目番号\", \"項目名称\" FROM %1 ORDER BY \"表示順\", rowid").arg(q(kWKKomoku)));
    const db::Rows details = c.query(
        QStringLiteral("SELECT \"詳細名称\", \"詳細番号\", \"項目番号\", \"患者向\", \"職員向\", \"画像番号1\", \"GazoWK\", "
                       "\"GazoWK2\" FROM %1 ORDER BY \"項目番号\", \"表示順\", \"詳細番号\"").arg(q(kWKShosai)));
    {
      // The print tables are emptied and refilled in one transaction.
      db::Transaction tx(c);
      c.exec(QStringLiteral("DELETE FROM %1").arg(q(kWIKomoku)));
      c.exec(QStringLiteral("DELETE FROM %1").arg(q(kWIShosai)));
      db::Statement item(c, insertInto(kWIKomoku, {QStringLiteral("DispNO"), QStringLiteral("KomokuNO"), QStringLiteral("KomokuName")}));
      int p = 1;
      for (const QVariantList& r : items.data) {
        // Items print with display numbers 1.0, 2.0 and onward in shown order.
        item.bind(0, double(p++));
        item.bind(1, r[0]);
        item.bind(2, r[1]);
        item.execute();
      }
      db::Statement detail(c, insertInto(kWIShosai, {QStringLiteral("ShosaiName"), QStringLiteral("ShosaiNO"),
                                                     QStringLiteral("KomokuNO"), QStringLiteral("DispNO"),
                                                     QStringLiteral("KanjaMuke"), QStringLiteral("ShokuinMuke"),
                                                     QStringLiteral("GazoNO1"), QStringLiteral("GazoWK"),
                                                     QStringLiteral("GazoWK2")}));
      p = 1;
      QVariant previous = -9999;
      for (const QVariantList& r : details.data) {
        // As in the save, details are numbered from 1 within each item.
        if (r[2] != previous) p = 1;
        previous = r[2];
        detail.bind(0, r[0]);
        detail.bind(1, r[1]);
        detail.bind(2, r[2]);
        detail.bind(3, double(p++));
        detail.bind(4, WrapText(r[3].toString(), kPrintWrap, wrapBox_.get()));
        detail.bind(5, WrapText(r[4].toString(), kPrintWrap, wrapBox_.get()));
        // r[5] to r[7] fill the picture number, path and bitmap columns.
        for (int i = 5; i < 8; ++i) detail.bind(i + 1, r[i]);
        detail.execute();
      }
      tx.commit();
    }
    // The report reads the print tables by these data set names.
    data.sets.insert(QStringLiteral("RvDSC_WI_Komoku"), c.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(q(kWIKomoku))));
    data.sets.insert(QStringLiteral("RvDSC_WI_KShosai"), c.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(q(kWIShosai))));
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  data.params.insert(QStringLiteral("AppName"), QStringLiteral("Lumera"));
  // The report's own result is returned, with ErrMsg passed along for its message.
  return report::RunReport(projectFile, QStringLiteral("Report1"), data, Output, &ErrMsg);
}

// ---- selective backup and restore --------------------------------------------------------------

int TLMCKomoku::SetShosaiSelectOf(int KomokuNO, bool Checked) {
  ErrMsg.clear();
  try {
    // Ticks or unticks every detail of the item at once.
    edit().exec(QStringLiteral("UPDATE %1 SET \"CheckSelect\" = ? WHERE \"項目番号\" = ?").arg(q(kWKShosai)), {Checked, KomokuNO});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

namespace {
// An item counts as chosen when ticked or partly ticked (some of its details are); a detail only
// when ticked.
const QString kKomokuChecked = QStringLiteral(
    "SELECT * FROM \"WK_項目情報\" WHERE \"CheckSelect\" = 1 OR \"CheckSelect\" IS NULL ORDER BY \"表示順\", rowid");
const QString kShosaiChecked = QStringLiteral(
    "SELECT * FROM \"WK_項目詳細\" WHERE \"CheckSelect\" = 1 ORDER BY \"項目番号\", \"表示順\", \"詳細番号\"");
}  // namespace

int TLMCKomoku::BackupSelected(const QString& Folder) {
  ErrMsg.clear();
  try {
    // RequireLoaded has to pass before any file is written.
    work_->RequireLoaded();
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  TLMCMasterBKUP bkup;
  const TRowSource items{kKomokuChecked, {}};
  const TRowSource details{kShosaiChecked, {}};
  // The folder is checked first, then items and details are written, each through its query of
  // ticked rows.
  if (bkup.CheckTarget(Folder) != 0 || bkup.BackupTable(kKomoku, Folder, &items) != 0 ||
      bkup.BackupTable(kShosai, Folder, &details) != 0) {
    ErrMsg = bkup.ErrMsg;
    return -1;
  }
  return 0;
}

// Appends the ticked items of the work copy, with their ticked details, to the masters themselves
// under new numbers, all while the masters are held.
int TLMCKomoku::RestoreSelectedAsNew(const QString&) {
  ErrMsg.clear();
  try {
    db::Connection& c = edit();
    db::KeepAttached keep(c);
    // The ticked rows are read from the work copy before the masters are held.
    const db::Rows items = c.query(kKomokuChecked);
    const db::Rows details = c.query(kShosaiChecked);
    // No program edits the items meanwhile: its next save would undo the restore.
    const TMasterHold hold = TMasterHold::Take(work_->Location(), {kKomoku, kShosai}, QStringLiteral("回復中"));
    // One transaction: the restored items arrive together or not at all.
    db::Transaction tx(c);
    // The plan editor shows no more items than the maintenance window takes.
    const int have = int(c.query(QStringLiteral("SELECT count(*) FROM %1").arg(q(kKomoku))).value(0, 0).toLongLong());
    // Refused as a whole when the stored items plus the chosen ones pass kMaxKomoku; the message
    // tells how many could still be restored, never fewer than 0.
    if (have + items.size() > kMaxKomoku)
      throw db::Error(QStringLiteral("登録できる項目は%1件までです。選択した%2件は回復できません。\n"
                                     "（登録済み %3件：あと%4件まで回復できます）")
                          .arg(kMaxKomoku)
                          .arg(items.size())
                          .arg(have)
                          .arg(std::max(0, kMaxKomoku - have)));
    // Restored items are numbered after the master's own maxima, not the work copy's.
    int n = maxOf(QStringLiteral("SELECT max(\"項目番号\") FROM %1").arg(q(kKomoku)));
    if (n < 0) throw db::Error(kNoMaxError + QLatin1Char('\n') + ErrMsg);
    int d = maxOf(QStringLiteral("SELECT max(\"表示順\") FROM %1").arg(q(kKomoku)));
    if (d < 0) throw db::Error(kDispMaxError + QLatin1Char('\n') + ErrMsg);
    ++n;
    ++d;
    db::Statement item(c, insertInto(kKomoku, {QStringLiteral("項目番号"), QStringLiteral("表示順"), QStringLiteral("項目名称")}));
    db::Statement detail(c, insertInto(kShosai, {QStringLiteral("項目番号"), QStringLiteral("詳細名称"), QStringLiteral("患者向"),
                                                 QStringLiteral("職員向"), QStringLiteral("画像番号1"), QStringLiteral("詳細番号"),
                                                 QStringLiteral("表示順")}));
    static const QStringList kept = {QStringLiteral("詳細名称"), QStringLiteral("患者向"), QStringLiteral("職員向"),
                                     QStringLiteral("画像番号1")};
    for (int i = 0; i < items.size(); ++i) {
      item.bind(0, n);
      item.bind(1, double(d));
      item.bind(2, items.value(i, QStringLiteral("項目名称")));
      item.execute();
      // The item's own number in the backup ties its details to it.
      const qlonglong own = items.value(i, QStringLiteral("項目番号")).toLongLong();
      int k = 1;
      for (int j = 0; j < details.size(); ++j) {
        // Each chosen item scans all chosen details and keeps those that carry its old item
        // number.
        if (details.value(j, QStringLiteral("項目番号")).toLongLong() != own) continue;
        detail.bind(0, n);
        for (int f = 0; f < kept.size(); ++f) detail.bind(f + 1, details.value(j, kept[f]));
        // Each restored item's details get new detail numbers and display orders of 1, 2 and
        // onward.
        detail.bind(5, k);
        detail.bind(6, k);
        detail.execute();
        ++k;
      }
      // The next item takes the next number and the next display order.
      ++n;
      ++d;
    }
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

}  // namespace lumera
