/*
 * Keeps the open plan's work tables and their in-memory copies in step. TPlanRowsModel caches
 * every row of WK_看護計画 with its rowid, and TPlanHeader caches the first header record as field
 * name → value. Each write goes to the database first and changes the cache only when the engine
 * accepts it, then emits stored(); refusals set ErrMsg, and the setters also emit storeFailed.
 * Load must run before the other calls, because writes find their record by the cached rowid. The
 * day-shift helpers below produce the same move both as SQL and in memory.
 */
#include "careplot/PlanWork.h"

#include <QDate>

namespace lumera {

namespace {

const QString kWK = QStringLiteral("WK_看護計画");
const QString kWKH = QStringLiteral("WK_HEAD_看護計画");
const QString kWKI = QStringLiteral("WK_INFO_看護計画");

// Wraps a table or field name in double quotes so that the Japanese names go into SQL as
// identifiers.
QString q(const QString& ident) { return QLatin1Char('"') + ident + QLatin1Char('"'); }

// What a field holds: an empty text or an invalid date is an empty field.
QVariant normalised(const QVariant& v) {
  // Null, invalid, empty text and invalid dates all become one null QVariant, so "no value" has
  // one form whether it came from the grid or from the database.
  if (!v.isValid() || v.isNull()) return QVariant();
  if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) return QVariant();
  if (v.typeId() == QMetaType::QDate && !v.toDate().isValid()) return QVariant();
  return v;
}

bool same(const QVariant& a, const QVariant& b) {
  const QVariant x = normalised(a), y = normalised(b);
  if (x.isNull() || y.isNull()) return x.isNull() == y.isNull();
  // If either side is a bool, both are compared through toBool, so a stored integer 1 matches true
  // and no write is issued for it.
  if (x.typeId() == QMetaType::Bool || y.typeId() == QMetaType::Bool) return x.toBool() == y.toBool();
  return x == y;
}

// The SET list that moves the day fields named by bases one day from FromDay on. Every
// right-hand side reads the record as it was before the statement, so the assignments need no
// order.
QString shiftAssignments(const QStringList& bases, int FromDay, bool Insert) {
  // Example, FromDay 26 while inserting: "画面名称28" = "画面名称27", "画面名称27" = "画面名称26", "画面名称26" =
  // NULL, and the same for each base. While deleting from 26: 26 = 27, 27 = 28, 28 = NULL.
  QStringList sets;
  for (const QString& b : bases) {
    auto f = [&b](int d) { return q(b + QString::number(d)); };
    if (Insert) {
      for (int j = 28; j > FromDay; --j) sets << f(j) + QStringLiteral(" = ") + f(j - 1);
      sets << f(FromDay) + QStringLiteral(" = NULL");
    } else {
      for (int j = FromDay; j < 28; ++j) sets << f(j) + QStringLiteral(" = ") + f(j + 1);
      sets << f(28) + QStringLiteral(" = NULL");
    }
  }
  return sets.join(QStringLiteral(", "));
}

// The same move on values held in memory: Value(d) reads and Set(d, v) writes day d.
template <class Get, class Set>
void shiftInMemory(int FromDay, bool Insert, Get get, Set set) {
  // Unlike SQL, memory sees each write at once, so the loop order matters. Inserting walks down
  // from day 28, and deleting walks up from FromDay, so each day is read before it is overwritten.
  if (Insert) {
    for (int j = 28; j > FromDay; --j) set(j, get(j - 1));
    set(FromDay, QVariant());
  } else {
    for (int j = FromDay; j < 28; ++j) set(j, get(j + 1));
    set(28, QVariant());
  }
}

}  // namespace

// ---- rows -------------------------------------------------------------------------------------

TPlanRowsModel::TPlanRowsModel(db::Connection& Connection, QObject* parent)
    : QAbstractTableModel(parent), c_(Connection) {}

QString TPlanRowsModel::FieldName(int Column) {
  if (Column == PlanCol::Gyo) return QStringLiteral("行");
  if (Column == PlanCol::Komoku) return QStringLiteral("項目１");
  if (Column == PlanCol::Protect) return QStringLiteral("ProtectInput");
  // Returns an empty name for a negative column or one past the last day field.
  if (Column < PlanCol::FirstDay || Column >= PlanCol::Count) return {};
  static const char* const base[] = {"画面名称", "患者向", "職員向", "画像番号"};
  const int k = Column - PlanCol::FirstDay;
  // Four fields per day, in DayField order. Column 3 gives k 0, which is "画面名称1". Column 114 gives
  // k 111: 111 % 4 is 3 and 111 / 4 + 1 is 28, so the name is "画像番号28".
  return QString::fromUtf8(base[k % 4]) + QString::number(k / 4 + 1);
}

int TPlanRowsModel::Load() {
  QStringList cols;
  for (int c = 0; c < PlanCol::Count; ++c) cols << q(FieldName(c));
  beginResetModel();
  rowIds_.clear();
  rows_.clear();
  int rc = 0;
  try {
    // rowid comes first, so row.mid(1) lines each cached row up with the PlanCol column numbers.
    const db::Rows r =
        c_.query(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY \"行\"").arg(cols.join(QLatin1Char(',')), q(kWK)));
    rowIds_.reserve(r.size());
    rows_.reserve(r.size());
    for (const QVariantList& row : r.data) {
      rowIds_ << row[0].toLongLong();
      rows_ << row.mid(1);
    }
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    rowIds_.clear();
    rows_.clear();
    rc = -1;
  }
  endResetModel();
  return rc;
}

int TPlanRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TPlanRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : PlanCol::Count; }

QVariant TPlanRowsModel::Value(int Row, int Column) const {
  if (Row < 0 || Row >= rows_.size() || Column < 0 || Column >= PlanCol::Count) return {};
  return rows_[Row][Column];
}

bool TPlanRowsModel::IsProtected(int Row) const { return Value(Row, PlanCol::Protect).toBool(); }

bool TPlanRowsModel::SetValues(int Row, const QMap<int, QVariant>& Values) {
  if (Row < 0 || Row >= rows_.size()) return false;
  QStringList sets;
  QVariantList params;
  QList<int> cols;
  for (auto it = Values.constBegin(); it != Values.constEnd(); ++it) {
    const int c = it.key();
    // Skips 行 (the row key) and any column outside the model, without failing.
    if (c <= PlanCol::Gyo || c >= PlanCol::Count) continue;
    // ProtectInput is stored as a plain bool, and the other fields in normalised form.
    const QVariant v = c == PlanCol::Protect ? QVariant(it.value().toBool()) : normalised(it.value());
    if (same(rows_[Row][c], v)) continue;
    sets << q(FieldName(c)) + QStringLiteral(" = ?");
    params << v;
    cols << c;
  }
  if (sets.isEmpty()) return true;
  // The rowid goes last, to match the final "?" of the WHERE clause.
  params << rowIds_[Row];
  try {
    c_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(q(kWK), sets.join(QStringLiteral(", "))), params);
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    Q_EMIT storeFailed(ErrMsg);
    return false;
  }
  // params[i] belongs to cols[i], so the cache takes exactly the values that were stored.
  for (int i = 0; i < cols.size(); ++i) rows_[Row][cols[i]] = params[i];
  Q_EMIT dataChanged(index(Row, 0), index(Row, PlanCol::Count - 1));
  Q_EMIT stored();
  return true;
}

bool TPlanRowsModel::HasWeekData(int Row, int Week) const {
  if (Week < 1 || Week > 4 || Row < 0 || Row >= rows_.size()) return false;
  for (int n = 1; n <= 7; ++n) {
    // Example: week 2 checks days 8 … 14.
    const int d = DayOf(Week, n);
    for (auto f : {PlanCol::GamenMeisho, PlanCol::KanjaMuke, PlanCol::ShokuinMuke})
      if (!rows_[Row][PlanCol::Day(d, f)].toString().isEmpty()) return true;
  }
  return false;
}

int TPlanRowsModel::RowOfKey(double Key) const {
  // Linear scan with an exact double comparison; the first matching row wins.
  for (int r = 0; r < rows_.size(); ++r)
    if (rows_[r][PlanCol::Gyo].toDouble() == Key) return r;
  return -1;
}

int TPlanRowsModel::DeleteRow(int Row) {
  if (Row < 0 || Row >= rows_.size()) {
    ErrMsg = QStringLiteral("削除する行がありません");
    return -1;
  }
  try {
    // The record is deleted in the database before the view is told, so a refusal leaves the grid
    // unchanged.
    c_.exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(q(kWK)), {rowIds_[Row]});
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  beginRemoveRows({}, Row, Row);
  rowIds_.removeAt(Row);
  rows_.removeAt(Row);
  endRemoveRows();
  Q_EMIT stored();
  return 0;
}

int TPlanRowsModel::ShiftDays(int FromDay, bool Insert) {
  if (FromDay < 1 || FromDay > 28) {
    ErrMsg = QStringLiteral("列の指定が不正です（%1日目）").arg(FromDay);
    return -1;
  }
  static const QStringList bases = {QStringLiteral("画面名称"), QStringLiteral("患者向"), QStringLiteral("職員向"),
                                    QStringLiteral("画像番号")};
  try {
    // The UPDATE has no WHERE clause, so every record moves in this one statement.
    c_.exec(QStringLiteral("UPDATE %1 SET %2").arg(q(kWK), shiftAssignments(bases, FromDay, Insert)));
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  for (QVariantList& row : rows_)
    for (auto f : {PlanCol::GamenMeisho, PlanCol::KanjaMuke, PlanCol::ShokuinMuke, PlanCol::GazoNo})
      shiftInMemory(
          FromDay, Insert, [&](int d) { return row[PlanCol::Day(d, f)]; },
          [&](int d, const QVariant& v) { row[PlanCol::Day(d, f)] = v; });
  // The whole grid is reported as changed, because every row's day columns moved.
  if (!rows_.isEmpty()) Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, PlanCol::Count - 1));
  // One stored() per record, so that the editor counts each record as a change.
  for (int i = 0; i < rows_.size(); ++i) Q_EMIT stored();
  return 0;
}

QVariant TPlanRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const QVariant v = Value(index.row(), index.column());
  // The protection field is always handed out as a bool, even when the database returned another
  // type.
  if (index.column() == PlanCol::Protect) return v.toBool();
  return v;
}

bool TPlanRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // 行 is the row key and can't be edited; flags() leaves it without ItemIsEditable to match.
  if (role != Qt::EditRole || !index.isValid() || index.column() == PlanCol::Gyo) return false;
  const int r = index.row(), c = index.column();
  QVariant v = normalised(value);
  // The bool conversion uses the raw value, so empty text in this column becomes false.
  if (c == PlanCol::Protect) v = value.toBool();
  if (same(rows_[r][c], v)) return true;
  try {
    c_.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(q(kWK), q(FieldName(c))), {v, rowIds_[r]});
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    Q_EMIT storeFailed(ErrMsg);
    return false;
  }
  rows_[r][c] = v;
  Q_EMIT dataChanged(index, index);
  Q_EMIT stored();
  return true;
}

Qt::ItemFlags TPlanRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() != PlanCol::Gyo) f |= Qt::ItemIsEditable;
  return f;
}

QVariant TPlanRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return FieldName(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- header -----------------------------------------------------------------------------------

TPlanHeader::TPlanHeader(db::Connection& Connection, QObject* parent) : QObject(parent), c_(Connection) {}

int TPlanHeader::Load() {
  // Clearing first means a failed load leaves rowId_ at -1. ShiftDays and SetValues then refuse to
  // write.
  values_.clear();
  kanjaName_.clear();
  rowId_ = -1;
  try {
    const db::Rows h = c_.query(QStringLiteral("SELECT rowid, * FROM %1 LIMIT 1").arg(q(kWKH)));
    if (h.isEmpty()) {
      ErrMsg = QStringLiteral("看護計画のヘッダーがありません（%1）").arg(kWKH);
      return -1;
    }
    rowId_ = h.value(0, 0).toLongLong();
    // Column 0 is the rowid, so field names start at index 1.
    for (int i = 1; i < h.columns.size(); ++i) values_.insert(h.columns[i], h.value(0, i));
    const db::Rows info = c_.query(QStringLiteral("SELECT \"患者名\" FROM %1 LIMIT 1").arg(q(kWKI)));
    // A missing WK_INFO record is not an error: the patient name just stays empty.
    if (!info.isEmpty()) kanjaName_ = info.value(0, 0).toString();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TPlanHeader::ShiftDays(int FromDay, bool Insert) {
  if (FromDay < 1 || FromDay > 28) {
    ErrMsg = QStringLiteral("列の指定が不正です（%1日目）").arg(FromDay);
    return -1;
  }
  static const QStringList bases = {QStringLiteral("日付"), QStringLiteral("日付説明"), QStringLiteral("患者向メモ"),
                                    QStringLiteral("職員向メモ")};
  try {
    // Thrown inside the try so that the missing header takes the same ErrMsg path as an engine
    // error.
    if (rowId_ < 0) throw db::Error(QStringLiteral("看護計画のヘッダーがありません（%1）").arg(kWKH));
    c_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(q(kWKH), shiftAssignments(bases, FromDay, Insert)),
            {rowId_});
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  // The keys are rebuilt from base + day number, the same way shiftAssignments names the fields.
  for (const QString& b : bases)
    shiftInMemory(
        FromDay, Insert, [&](int d) { return values_.value(b + QString::number(d)); },
        [&](int d, const QVariant& v) { values_.insert(b + QString::number(d), v); });
  Q_EMIT stored();
  return 0;
}

QDate TPlanHeader::Date(const QString& Field) const {
  const QVariant v = values_.value(Field);
  if (v.isNull()) return {};
  // The field may come back as a QDate or as ISO text ("2024-04-01"). Unreadable text gives an
  // invalid date.
  return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
}

bool TPlanHeader::SetValue(const QString& Field, const QVariant& Value) { return SetValues({{Field, Value}}); }

bool TPlanHeader::SetValues(const QVariantMap& Values) {
  QStringList sets;
  QVariantList params;
  for (auto it = Values.constBegin(); it != Values.constEnd(); ++it) {
    // A field absent from the header reads as null, so an empty value for it is skipped as equal.
    if (same(values_.value(it.key()), it.value())) continue;
    sets << q(it.key()) + QStringLiteral(" = ?");
    params << normalised(it.value());
  }
  if (sets.isEmpty()) return true;
  try {
    if (rowId_ < 0) throw db::Error(QStringLiteral("看護計画のヘッダーがありません（%1）").arg(kWKH));
    params << rowId_;
    c_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(q(kWKH), sets.join(QStringLiteral(", "))), params);
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    Q_EMIT storeFailed(ErrMsg);
    return false;
  }
  // Keys skipped as equal are written again with their normalised values, which keeps the cache in
  // one form.
  for (auto it = Values.constBegin(); it != Values.constEnd(); ++it) values_.insert(it.key(), normalised(it.value()));
  Q_EMIT stored();
  return true;
}

}  // namespace lumera
