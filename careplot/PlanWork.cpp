#include "careplot/PlanWork.h"

#include <QDate>

namespace lumera {

namespace {

const QString kWK = QStringLiteral("WK_看護計画");
const QString kWKH = QStringLiteral("WK_HEAD_看護計画");
const QString kWKI = QStringLiteral("WK_INFO_看護計画");

QString q(const QString& ident) { return QLatin1Char('"') + ident + QLatin1Char('"'); }

// What a field holds: an empty text or an invalid date is an empty field.
QVariant normalised(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QVariant();
  if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) return QVariant();
  if (v.typeId() == QMetaType::QDate && !v.toDate().isValid()) return QVariant();
  return v;
}

bool same(const QVariant& a, const QVariant& b) {
  const QVariant x = normalised(a), y = normalised(b);
  if (x.isNull() || y.isNull()) return x.isNull() == y.isNull();
  if (x.typeId() == QMetaType::Bool || y.typeId() == QMetaType::Bool) return x.toBool() == y.toBool();
  return x == y;
}

}  // namespace

// ---- rows -------------------------------------------------------------------------------------

TPlanRowsModel::TPlanRowsModel(db::Connection& Connection, QObject* parent)
    : QAbstractTableModel(parent), c_(Connection) {}

QString TPlanRowsModel::FieldName(int Column) {
  if (Column == PlanCol::Gyo) return QStringLiteral("行");
  if (Column == PlanCol::Komoku) return QStringLiteral("項目１");
  if (Column == PlanCol::Protect) return QStringLiteral("ProtectInput");
  if (Column < PlanCol::FirstDay || Column >= PlanCol::Count) return {};
  static const char* const base[] = {"画面名称", "患者向", "職員向", "画像番号"};
  const int k = Column - PlanCol::FirstDay;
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

QVariant TPlanRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const QVariant v = Value(index.row(), index.column());
  if (index.column() == PlanCol::Protect) return v.toBool();
  return v;
}

bool TPlanRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() == PlanCol::Gyo) return false;
  const int r = index.row(), c = index.column();
  QVariant v = normalised(value);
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
    for (int i = 1; i < h.columns.size(); ++i) values_.insert(h.columns[i], h.value(0, i));
    const db::Rows info = c_.query(QStringLiteral("SELECT \"患者名\" FROM %1 LIMIT 1").arg(q(kWKI)));
    if (!info.isEmpty()) kanjaName_ = info.value(0, 0).toString();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

QDate TPlanHeader::Date(const QString& Field) const {
  const QVariant v = values_.value(Field);
  if (v.isNull()) return {};
  return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
}

bool TPlanHeader::SetValue(const QString& Field, const QVariant& Value) { return SetValues({{Field, Value}}); }

bool TPlanHeader::SetValues(const QVariantMap& Values) {
  QStringList sets;
  QVariantList params;
  for (auto it = Values.constBegin(); it != Values.constEnd(); ++it) {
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
  for (auto it = Values.constBegin(); it != Values.constEnd(); ++it) values_.insert(it.key(), normalised(it.value()));
  Q_EMIT stored();
  return true;
}

}  // namespace lumera
