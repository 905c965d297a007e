#include "common/LMKangoRizirer.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <array>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/PictureReader.h"
#include "common/Schemas.h"
#include "common/comDir.h"
#include "platform/db/lock.h"
#include "platform/text/sjis.h"

namespace lumera {

namespace {

const QString kWK = QStringLiteral("WK_看護計画");
const QString kWKH = QStringLiteral("WK_HEAD_看護計画");
const QString kWKI = QStringLiteral("WK_INFO_看護計画");
const QString kTemplateDH = QStringLiteral("Template_DH");
const QString kTemplateDD = QStringLiteral("Template_DD");
const QString kTemplateDR = QStringLiteral("Template_DR");
const QString kTemplateDRD = QStringLiteral("Template_DRD");

const QStringList& headerFields() {
  static const QStringList f = {"説明",     "医師番号", "医師名", "ＮＳ番号", "ＮＳ名",   "作成者番号", "作成者名",
                                "作成日",   "更新者番号", "更新者名", "更新日", "入院日", "退院予定日", "退院日"};
  return f;
}
// The four per-day fields of the header record and the four per-day fields of a row record.
const char* const kDayFields[] = {"日付", "日付説明", "患者向メモ", "職員向メモ"};
const char* const kCellFields[] = {"画面名称", "患者向", "職員向", "画像番号"};

QString dayField(const char* base, int d) { return QString::fromUtf8(base) + QString::number(d); }
QString q(const QString& ident) { return QLatin1Char('"') + ident + QLatin1Char('"'); }
QString table(const QString& fileName) { return db::BaseName(fileName); }
bool isEmptyText(const QVariant& v) { return v.isNull() || v.toString().isEmpty(); }
// The byte limit of a text field of the two wide work tables; 0 for other fields.
int workFieldSize(const QString& field) {
  static const QHash<QString, int> sizes = [] {
    QHash<QString, int> m;
    for (const QString& t : {kWK, kWKH})
      if (const db::TableDef* d = Schemas::Find(t))
        for (const db::Field& f : d->fields)
          if (f.kind == db::Kind::Text) m.insert(f.name, f.size);
    return m;
  }();
  return sizes.value(field);
}

// A stored text over its field's byte limit (written by another tool, whose rule counts
// characters) is cut as input is cut: the plan opens and prints with what the field can hold.
QVariant fit(const QVariant& v, const QString& field) {
  const int bytes = workFieldSize(field);
  if (bytes <= 0 || v.typeId() != QMetaType::QString) return v;
  const QString s = v.toString();
  return text::sjisLength(s) > bytes ? QVariant(text::sjisLeft(s, bytes)) : v;
}

QString placeholders(int n) {
  QStringList p;
  for (int i = 0; i < n; ++i) p << QStringLiteral("?");
  return p.join(QLatin1Char(','));
}

}  // namespace

TLMKK::TLMKK() {
  TLCDir dir;
  if (dir.GetImageDir(imageDir_) != 0) throw db::Error(dir.ErrMsg);
  const db::Location location = AliasLocation(ConstDef::kAliasKango);
  // A save that a killed program left between its renames is finished before any plan is read.
  location.recover();
  conn_ = std::make_unique<db::Connection>(location);
  // The work and staging tables hold the plan being edited: no other program may empty them
  // while this one has them (the nightly backup empties them otherwise).
  held_ = location.hold({kWK, kWKH, kWKI, kTemplateDH, kTemplateDD, kTemplateDR, kTemplateDRD});
}

TLMKK::~TLMKK() = default;

QString TLMKK::GetHeaderTableName() const { return QStringLiteral("D_") + tableID_ + QStringLiteral("_H"); }

int MaxTableNo(const db::Location& Kango, const QString& KanjaCD, QString& ErrMsg) {
  try {
    const QString prefix = QStringLiteral("D_") + KanjaCD + QLatin1Char('_');
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    int max = 0;
    for (const QString& name : Kango.tablesWithPrefix(prefix)) {
      if (!IsHeaderTable(name)) continue;
      if (KanjaCDFromName(name) != KanjaCD) continue;
      const QString no = TableNoFromName(name);
      bool ok = digits.match(no).hasMatch();
      const int n = ok ? no.toInt(&ok) : 0;
      if (!ok) {
        ErrMsg = QStringLiteral("テーブル連番取得エラー:") + no;
        return -1;
      }
      max = qMax(max, n);
    }
    return max;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

bool TNewPlanSerials::Hold(const QString& KanjaCD, int WaitMs) {
  if (Holds(KanjaCD)) return true;
  try {
    held_.insert(KanjaCD, std::make_shared<db::StepLock>(kango_.lockStep(
                              QStringLiteral("plan-serial:") + KanjaCD,
                              QStringLiteral("患者 %1 の新しい看護計画を他のプログラムが作成中です。"
                                             "しばらくしてから、もう一度実行してください。")
                                  .arg(KanjaCD),
                              WaitMs)));
    // A plan whose writer was killed between its renames (the step's last holder, perhaps) is
    // finished before any serial is counted.
    kango_.recover();
    return true;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return false;
  }
}

int TNewPlanSerials::Next(const QString& KanjaCD) {
  if (!Holds(KanjaCD) && !Hold(KanjaCD)) return -1;
  int n = MaxTableNo(kango_, KanjaCD, ErrMsg);
  if (n < 0) return -1;
  n = qMax(n, given_.value(KanjaCD)) + 1;
  given_[KanjaCD] = n;
  return n;
}

void TNewPlanSerials::Release() {
  given_.clear();
  held_.clear();
}

int TLMKK::GetMaxTableNo(const QString& KanjaCD) { return MaxTableNo(conn_->location(), KanjaCD, ErrMsg); }

void TLMKK::clearWorkTables() {
  try {
    db::Transaction tx(*conn_);
    for (const QString& t : {kWK, kWKH, kWKI}) conn_->exec(QStringLiteral("DELETE FROM ") + q(t));
    tx.commit();
  } catch (const db::Error&) {
    // The caller reports the failure that led here.
  }
}

int TLMKK::NewWKKK(const QString& KanjaCD) {
  planMode_ = QStringLiteral("0");
  planHeld_.clear();
  const int max = GetMaxTableNo(KanjaCD);
  if (max < 0) return -1;
  tableID_ = MakeTableID(KanjaCD, QString::number(max + 1));
  try {
    db::Transaction tx(*conn_);
    conn_->exec(QStringLiteral("DELETE FROM ") + q(kWK));
    conn_->exec(QStringLiteral("INSERT INTO %1 (\"行\") VALUES (1)").arg(q(kWK)));
    conn_->exec(QStringLiteral("DELETE FROM ") + q(kWKH));
    conn_->exec(QStringLiteral("INSERT INTO %1 (\"作成日\") VALUES (?)").arg(q(kWKH)), {QDate::currentDate()});
    conn_->exec(QStringLiteral("DELETE FROM ") + q(kWKI));
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKK::SetOrgtoWKKK(const QString& ID) {
  // The work tables are about to hold another plan.
  planHeld_.clear();
  try {
    db::Connection& c = *conn_;
    db::Transaction tx(c);

    // Header and days into the one header record.
    c.exec(QStringLiteral("DELETE FROM ") + q(kWKH));
    const db::Rows h = c.query(QStringLiteral("SELECT * FROM ") + q(table(MakeTableNameH(ID))));
    QStringList cols;
    QVariantList vals;
    for (const QString& f : headerFields()) {
      cols << q(f);
      vals << (h.isEmpty() || h.column(f) < 0 ? QVariant() : fit(h.value(0, f), f));
    }
    std::array<std::array<QVariant, 4>, 29> days{};
    const db::Rows d = c.query(
        QStringLiteral("SELECT \"日番号\", \"日付\", \"日付説明\", \"患者向メモ\", \"職員向メモ\" FROM ") +
        q(table(MakeTableNameD(ID))));
    for (const QVariantList& row : d.data) {
      const int n = row[0].isNull() ? 0 : row[0].toInt();
      if (n < 1 || n > 28) continue;  // a day outside the four weeks is ignored
      for (int k = 0; k < 4; ++k) days[n][k] = row[k + 1];
    }
    for (int k = 0; k < 4; ++k)
      for (int n = 1; n <= 28; ++n) {
        cols << q(dayField(kDayFields[k], n));
        vals << fit(days[n][k], dayField(kDayFields[k], n));
      }
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(q(kWKH), cols.join(QLatin1Char(',')), placeholders(int(vals.size()))), vals);

    // Rows, each with its cells and the pictures the cells name.
    c.exec(QStringLiteral("DELETE FROM ") + q(kWK));
    const db::Rows r = c.query(QStringLiteral("SELECT \"行\", \"項目１\", \"ProtectInput\" FROM ") +
                               q(table(MakeTableNameR(ID))));
    const db::Rows cells = c.query(
        QStringLiteral("SELECT \"行\", \"日番号\", \"画面名称\", \"患者向\", \"職員向\", \"画像番号\" FROM ") +
        q(table(MakeTableNameC(ID))));
    // Cells of one row in stored order; a later cell of the same day overwrites an earlier one.
    QMap<double, std::array<std::array<QVariant, 4>, 29>> byRow;
    for (const QVariantList& cell : cells.data) {
      if (cell[0].isNull()) continue;
      const int n = cell[1].isNull() ? 0 : cell[1].toInt();
      if (n < 1 || n > 28) continue;
      auto& slot = byRow[cell[0].toDouble()][n];
      for (int k = 0; k < 4; ++k) slot[k] = cell[k + 2];
    }

    QStringList rowCols = {q(QStringLiteral("行")), q(QStringLiteral("項目１")), q(QStringLiteral("ProtectInput"))};
    for (int n = 1; n <= 28; ++n)
      for (const char* f : kCellFields) rowCols << q(dayField(f, n));
    db::Statement ins(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(q(kWK), rowCols.join(QLatin1Char(',')), placeholders(int(rowCols.size()))));
    static const std::array<std::array<QVariant, 4>, 29> kNoCells{};
    // Every load reads the pictures afresh, so a picture replaced in the image folder shows.
    pictures_.clear();
    for (const QVariantList& row : r.data) {
      int i = 0;
      ins.bind(i++, row[0]);
      ins.bind(i++, fit(row[1], QStringLiteral("項目１")));
      ins.bind(i++, row[2]);
      auto it = row[0].isNull() ? byRow.constEnd() : byRow.constFind(row[0].toDouble());
      const auto& rc = it == byRow.constEnd() ? kNoCells : *it;
      for (int n = 1; n <= 28; ++n) {
        for (int k = 0; k < 4; ++k) ins.bind(i++, fit(rc[n][k], dayField(kCellFields[k], n)));
        if (!isEmptyText(rc[n][3])) Picture(rc[n][3].toString());
      }
      ins.execute();
    }
    c.exec(QStringLiteral("DELETE FROM ") + q(kWKI));
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    // Never leave the rows of the plan opened before under this plan's identity: a save would
    // write them into this plan.
    clearWorkTables();
    return -1;
  }
}

QByteArray TLMKK::Picture(const QString& FileName) {
  if (!PictureReader::IsPlainName(FileName) || imageDir_.isEmpty()) return {};
  auto it = pictures_.constFind(FileName);
  if (it != pictures_.constEnd()) return *it;
  const QByteArray bytes = PictureReader(imageDir_).Bytes(FileName);
  pictures_.insert(FileName, bytes);
  return bytes;
}

int TLMKK::OpenOrgtoWKKK(const QString& ID, bool ReadOnly) {
  planMode_ = QStringLiteral("1");
  tableID_ = ID;
  readOnly_ = ReadOnly;
  use_.reset();
  try {
    // Marked before it is read: whoever opens it after this sees it in use. The versions are
    // read before the rows, so that a save elsewhere in between makes this one's save refused
    // rather than lost.
    if (!ReadOnly) use_ = conn_->location().markUse(ID);
    versions_ = conn_->location().versions(PlanTableNames(ID));
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  if (SetOrgtoWKKK(ID) != 0) return -1;
  try {
    conn_->exec(QStringLiteral("UPDATE %1 SET \"更新者名\" = NULL, \"更新日\" = ?").arg(q(kWKH)), {QDate::currentDate()});
    // A reader holds nothing: the nurse who edits it must be able to save.
    if (!ReadOnly) holdPlan();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKK::SaveAsNewPlan() {
  if (readOnly_) {
    ErrMsg = QStringLiteral("読み取り専用で開いている看護計画は保存できません");
    return -1;
  }
  const QString before = tableID_;
  const QString mode = planMode_;
  try {
    // As the plan list's copy makes it: today's, not yet updated. The save gives it the
    // patient's next serial, since this one is taken.
    conn_->exec(QStringLiteral("UPDATE %1 SET \"作成日\" = ?, \"更新者名\" = NULL, \"更新日\" = ?").arg(q(kWKH)),
                {QDate::currentDate(), db::ZeroDate()});
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  planMode_ = QStringLiteral("2");
  if (SetWKKKtoOrg() != 0) {
    planMode_ = mode;
    tableID_ = before;
    return -1;
  }
  return 0;
}

QList<db::UseHolder> TLMKK::PlanUsers(const QString& TableID) {
  try {
    return AliasLocation(ConstDef::kAliasKango).usesOf({TableID}).value(TableID);
  } catch (const db::Error&) {
    return {};
  }
}

QString TLMKK::UsersText(const QList<db::UseHolder>& Users, bool Short) {
  QStringList parts;
  for (const db::UseHolder& u : Users) {
    QString t = Short ? u.host : QStringLiteral("端末 %1 の %2").arg(u.host, u.program);
    if (u.since.isValid())
      t += u.since.date() == QDate::currentDate() ? QStringLiteral("（%1 から）").arg(u.since.toString(QStringLiteral("HH:mm")))
                                                  : QStringLiteral("（%1 から）").arg(u.since.toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    parts << t;
  }
  return parts.join(QStringLiteral("、"));
}

int TLMKK::CopyOrgtoWKKK(const QString& KanjaCD, const QString& SourceID) {
  planMode_ = QStringLiteral("2");
  const int max = GetMaxTableNo(KanjaCD);
  if (max < 0) return -1;
  tableID_ = MakeTableID(KanjaCD, QString::number(max + 1));
  if (SetOrgtoWKKK(SourceID) != 0) return -1;
  try {
    conn_->exec(QStringLiteral("UPDATE %1 SET \"作成者名\" = NULL, \"作成日\" = ?, \"更新者名\" = NULL, \"更新日\" = ?")
                    .arg(q(kWKH)),
                {QDate::currentDate(), db::ZeroDate()});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKK::SetKanjaName(const QString& Name) {
  try {
    db::Transaction tx(*conn_);
    conn_->exec(QStringLiteral("DELETE FROM ") + q(kWKI));
    conn_->exec(QStringLiteral("INSERT INTO %1 (\"患者名\") VALUES (?)").arg(q(kWKI)), {text::sjisLeft(Name, 40)});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKK::SetWKKKtoOrg() {
  stale_ = false;
  try {
    db::Connection& c = *conn_;
    if (tableID_.isEmpty()) throw db::Error(QStringLiteral("TableIDが指定されていません"));
    if (readOnly_) throw db::Error(QStringLiteral("読み取り専用で開いている看護計画は保存できません"));
    db::KeepAttached keep(c);
    // A new or copied plan took its serial when it was opened, but another program may have
    // stored a plan of the same patient under it since: the serial is settled again, and the
    // tables written, under the patient's step.
    TNewPlanSerials serials(c.location());
    if (planMode_ != QLatin1String("1")) {
      const QString kanjaCD = KanjaCDFromTableID(tableID_);
      if (!serials.Hold(kanjaCD)) throw db::Error(serials.ErrMsg);
      if (c.location().existsAny(PlanTableNames(tableID_))) {
        const int n = serials.Next(kanjaCD);
        if (n < 0) throw db::Error(serials.ErrMsg);
        tableID_ = MakeTableID(kanjaCD, QString::number(n));
      }
    }
    const QString id = tableID_;

    // Header.
    {
      db::Transaction tx(c);
      c.exec(QStringLiteral("DELETE FROM \"Template_DH\""));
      QStringList f;
      for (const QString& n : headerFields()) f << q(n);
      const int n = c.exec(QStringLiteral("INSERT INTO \"Template_DH\" (%1) SELECT %1 FROM %2")
                               .arg(f.join(QLatin1Char(',')), q(kWKH)));
      if (n != 1) throw db::Error(QStringLiteral("DHテーブル データ更新エラー"));
      tx.commit();
    }

    // Days: only the days that hold something.
    {
      db::Transaction tx(c);
      c.exec(QStringLiteral("DELETE FROM \"Template_DD\""));
      QStringList f;
      for (const char* base : kDayFields)
        for (int n = 1; n <= 28; ++n) f << q(dayField(base, n));
      const db::Rows h = c.query(QStringLiteral("SELECT %1 FROM %2").arg(f.join(QLatin1Char(',')), q(kWKH)));
      db::Statement ins(c, QStringLiteral("INSERT INTO \"Template_DD\" (\"日番号\", \"日付\", \"日付説明\", \"患者向メモ\", "
                                          "\"職員向メモ\") VALUES (:DayNO, :TargetDate, :DateSetsumei, "
                                          ":KanjaMukeMemo, :ShokuinMukeMemo)"));
      if (!h.isEmpty()) {
        const QVariantList& row = h.data.first();
        for (int n = 1; n <= 28; ++n) {
          const QVariant date = row[n - 1], expl = row[28 + n - 1], km = row[56 + n - 1], sm = row[84 + n - 1];
          if (date.isNull() && isEmptyText(expl) && isEmptyText(km) && isEmptyText(sm)) continue;
          ins.bind(QStringLiteral(":DayNO"), n);
          ins.bind(QStringLiteral(":TargetDate"), date);
          ins.bind(QStringLiteral(":DateSetsumei"), expl);
          ins.bind(QStringLiteral(":KanjaMukeMemo"), km);
          ins.bind(QStringLiteral(":ShokuinMukeMemo"), sm);
          try {
            ins.execute();
          } catch (const db::Error& e) {
            throw db::Error(QStringLiteral("DDテーブル データ更新エラー : %1日目\n").arg(n) + e.message());
          }
        }
      }
      tx.commit();
    }

    stageRowsAndCells();

    // The four tables of the plan change together: a killed save leaves the old plan or the
    // new one, and a new plan appears in the list only with all its tables.
    const QStringList plan = PlanTableNames(id);
    try {
      // Our own hold would stand in the way of the replacement as much as another program's.
      {
        db::TableLock::ReleaseTogether together;
        planHeld_.clear();
      }
      // An existing plan is written only over the tables it was read from; a new one only where
      // nothing is stored yet (its serial was settled under the patient's step).
      const QStringList none(plan.size(), QString());
      const QStringList* expected = planMode_ != QLatin1String("1") ? &none : versions_.isEmpty() ? nullptr : &versions_;
      QStringList after;
      c.location().replaceTogether(plan, c.location(), {kTemplateDH, kTemplateDD, kTemplateDR, kTemplateDRD}, 2000, expected,
                                   &after);
      versions_ = after;
      if (planMode_ != QLatin1String("1") || !use_) use_ = c.location().markUse(id);
      holdPlan();
    } catch (const db::Error& e) {
      holdPlan();
      if (e.stale()) {
        stale_ = true;
        throw db::Error(QStringLiteral("看護計画 %1 は、開いた後に他の端末またはプログラムで保存されています。"
                                       "保存していないため、入力した内容は画面に残っています。")
                            .arg(id));
      }
      // The failure names the table it concerns; the message says which of the four it is.
      static const char* const labels[] = {"Header", "DD", "DR", "DRD"};
      int which = 0;
      for (int i = 0; i < plan.size(); ++i)
        if (e.message().contains(db::BaseName(plan[i]))) which = i;
      throw db::Error(QStringLiteral("看護計画DB(%1)が不正です：").arg(QLatin1String(labels[which])) + plan[which] +
                      QStringLiteral("\r\r(") + e.message() + QLatin1Char(')'));
    }
    planMode_ = QStringLiteral("1");
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

void TLMKK::stageRowsAndCells() {
  db::Connection& c = *conn_;
  QStringList cellCols;
  for (int n = 1; n <= 28; ++n)
    for (const char* f : kCellFields) cellCols << q(dayField(f, n));
  // Rows in display order; an empty key sorts before every other key.
  const db::Rows rows = c.query(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY \"行\"")
                                    .arg(cellCols.join(QLatin1Char(',')), q(kWK)));
  {
    // The rows are numbered 1 … n in key order as they go into the template; the whole-number
    // position is not written back into the work rows, whose wide records would all be rewritten.
    db::Transaction tx(c);
    c.exec(QStringLiteral("DELETE FROM \"Template_DR\""));
    try {
      c.exec(QStringLiteral("INSERT INTO \"Template_DR\" (\"行\", \"項目１\", \"ProtectInput\") "
                            "SELECT row_number() OVER (ORDER BY \"行\"), \"項目１\", \"ProtectInput\" FROM %1 "
                            "ORDER BY \"行\"")
                 .arg(q(kWK)));
    } catch (const db::Error& e) {
      throw db::Error(QStringLiteral("DRテーブル データ更新エラー\n") + e.message());
    }
    tx.commit();
  }

  {
    db::Transaction tx(c);
    c.exec(QStringLiteral("DELETE FROM \"Template_DRD\""));
    db::Statement ins(c, QStringLiteral("INSERT INTO \"Template_DRD\" (\"行\", \"日番号\", \"画面名称\", \"患者向\", "
                                        "\"職員向\", \"画像番号\") VALUES (:Gyo, :DayNO, :GamenMeisho, "
                                        ":KanjaMuke, :ShokuinMuke, :GazoNO)"));
    for (int i = 0; i < rows.size(); ++i) {
      const QVariantList& row = rows.data[i];
      for (int n = 1; n <= 28; ++n) {
        const int base = 1 + (n - 1) * 4;
        if (isEmptyText(row[base]) && isEmptyText(row[base + 1]) && isEmptyText(row[base + 2]) &&
            isEmptyText(row[base + 3]))
          continue;
        ins.bind(0, double(i + 1));
        ins.bind(1, n);
        for (int k = 0; k < 4; ++k) ins.bind(2 + k, row[base + k]);
        try {
          ins.execute();
        } catch (const db::Error& e) {
          throw db::Error(QStringLiteral("DDテーブル データ更新エラー : %1日目\n").arg(n) + e.message());
        }
      }
    }
    tx.commit();
  }
}

int TLMKK::DeleteOrgTable(const QString& Name) {
  try {
    conn_->location().remove(Name);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKK::DeleteOrg() {
  if (tableID_.isEmpty()) {
    ErrMsg = QStringLiteral("TableIDが指定されていません");
    return -1;
  }
  try {
    // All four are locked before the first goes, so a plan in use elsewhere is left whole.
    planHeld_.clear();
    conn_->location().remove(QStringList{MakeTableNameH(tableID_), MakeTableNameD(tableID_),
                                         MakeTableNameR(tableID_), MakeTableNameC(tableID_)});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    holdPlan();
    return -1;
  }
}

void TLMKK::holdPlan() {
  {
    db::TableLock::ReleaseTogether together;
    planHeld_.clear();
  }
  if (tableID_.isEmpty()) return;
  const db::Location& location = conn_->location();
  try {
    planHeld_ = location.hold(PlanTableNames(tableID_));
    return;
  } catch (const db::Error&) {
    // One of them is not stored yet, or is being replaced: each that can be is held.
  }
  for (const QString& t : PlanTableNames(tableID_)) {
    try {
      planHeld_.push_back(location.open(t));
    } catch (const db::Error&) {
      // A table not stored yet is not held. Only another program's replacement in this very
      // moment refuses a shared hold; the plan is then edited as it always could be, unguarded.
    }
  }
}

QString TLMKK::PlanInUse(const QString& TableID) {
  try {
    const db::Location location = AliasLocation(ConstDef::kAliasKango);
    auto freeOfOthers = [&location](const QString& t) {
      if (!location.exists(t)) return true;
      try {
        location.open(t, true);
        return true;
      } catch (const db::Error& e) {
        if (!e.busy()) throw;
        return false;
      }
    };
    for (const QString& t : PlanTableNames(TableID))
      if (!freeOfOthers(t))
        return QStringLiteral("看護計画 %1 は他のプログラム（看護計画表の編集など）で使用中です。"
                              "看護計画表を閉じてから、もう一度実行してください。")
            .arg(TableID);
    for (const QString& t : {kWK, kWKH, kWKI, kTemplateDH, kTemplateDD, kTemplateDR, kTemplateDRD})
      if (!freeOfOthers(t))
        return QStringLiteral("看護計画の作業テーブル %1 を他のプログラム（看護計画表の編集など）が使用中です。"
                              "看護計画表を閉じてから、もう一度実行してください。")
            .arg(t);
    return {};
  } catch (const db::Error& e) {
    return e.message();
  }
}

}  // namespace lumera
