/*
 * Holds one table's selected rows in memory, each row paired with the engine's rowid, so that an
 * edit made in a grid becomes an UPDATE keyed by that rowid. Open builds the SELECT from the
 * stored condition, order and parameters, and resets the view around the reload. SetValues writes
 * only the fields whose value differs, then reads them back so that the cached row matches what
 * the table holds. The current record lives here and is announced through currentRowChanged.
 * Locate and SetValues compare values with sameValue, and the tick field reaches views only
 * through the check-state role.
 */
#include "common/WorkTableModel.h"

namespace lumera {

namespace {

// Doubles each embedded double quote and wraps the result in double quotes, so a"b becomes "a""b"
// and stands as a single SQL identifier.
QString quoted(const QString& ident) {
  QString q = ident;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// Alias under which Open selects rowid as the first column; Open later takes that column off each
// row by its position, not by this name.
const QString kRowId = QStringLiteral("__rowid");

// Only these integer and floating kinds count as numbers; numeric text is not one of them and
// falls to the later comparisons in sameValue.
bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
  }
}

// Values as the table gives them back, compared as the engine stores them: numbers by value
// whatever their kind (an item number 3 finds 3.0), everything else by its text or bytes.
bool sameValue(const QVariant& a, const QVariant& b) {
  // Null equals only null, so a null field differs from an empty text or from zero.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  if (isNumber(a) && isNumber(b)) return a.toDouble() == b.toDouble();
  if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray) return a.toByteArray() == b.toByteArray();
  // A Bool equals only another Bool of the same truth, so true does not match the number 1.
  if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool) return a.toBool() == b.toBool() && a.typeId() == b.typeId();
  return a.toString() == b.toString();
}

}  // namespace

WorkTableModel::WorkTableModel(db::Connection& Connection, const QString& Table, QObject* parent)
    : QAbstractTableModel(parent), c_(Connection), table_(db::BaseName(Table)) {}

// The values are only stored here; nothing is read until Open.
void WorkTableModel::SetQuery(const QString& Where, const QString& OrderBy, const QVariantList& Params) {
  where_ = Where;
  orderBy_ = OrderBy;
  params_ = Params;
}

void WorkTableModel::SetCheckField(const QString& Field) {
  checkField_ = Field;
  // The tick field changes how every cell of its column is shown, so the whole grid is announced
  // as changed.
  if (!rows_.isEmpty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int WorkTableModel::Open() {
  // The current row is kept before beginReset clears it, so that the signal can carry the old
  // value.
  const int previous = current_;
  beginReset();
  int result = -1;
  try {
    // rowid comes first so that the loop below can take it off each row by position and keep it
    // for later UPDATEs.
    QString sql = QStringLiteral("SELECT rowid AS %1, * FROM %2").arg(kRowId, quoted(table_));
    if (!where_.isEmpty()) sql += QStringLiteral(" WHERE ") + where_;
    if (!orderBy_.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy_;
    // When this throws, the rows stay empty, current_ stays -1 and Open returns -1 with ErrMsg
    // set.
    db::Rows r = c_.query(sql, params_);
    // The field order is the order that "*" yields, without the rowid column.
    fields_ = r.columns.mid(1);
    rowIds_.reserve(r.size());
    rows_.reserve(r.size());
    // Rows are moved rather than copied; after takeFirst each row lines up with fields_.
    for (QVariantList& row : r.data) {
      rowIds_ << row.takeFirst().toLongLong();
      rows_ << std::move(row);
    }
    open_ = true;
    current_ = rows_.isEmpty() ? -1 : 0;
    result = int(rows_.size());
  } catch (const db::Error& e) {
    ErrMsg = e.message();
  }
  endReset();
  // This is emitted even when the row number stays the same, for example 0 before and 0 after a
  // reopen, so that listeners pick up the new data.
  Q_EMIT currentRowChanged(current_, previous);
  return result;
}

void WorkTableModel::Close() {
  const int previous = current_;
  beginReset();
  endReset();
  // Nothing is announced when no record was current.
  if (previous >= 0) Q_EMIT currentRowChanged(-1, previous);
}

void WorkTableModel::beginReset() {
  // The flag is set before beginResetModel so that InReset is already true in handlers of
  // modelAboutToBeReset.
  resetting_ = true;
  beginResetModel();
  rowIds_.clear();
  rows_.clear();
  current_ = -1;
  open_ = false;
}

void WorkTableModel::endReset() {
  endResetModel();
  // The flag is cleared only after endResetModel, so it is still true while modelReset handlers
  // run.
  resetting_ = false;
}

int WorkTableModel::FieldColumn(const QString& Field) const { return int(fields_.indexOf(Field)); }

QString WorkTableModel::FieldName(int Column) const { return fields_.value(Column); }

QVariant WorkTableModel::Value(int Row, const QString& Field) const {
  const int col = FieldColumn(Field);
  // Rows out of range, including -1 when there is no current record, and unknown fields both give
  // an invalid QVariant.
  if (Row < 0 || Row >= rows_.size() || col < 0) return {};
  return rows_[Row].at(col);
}

void WorkTableModel::SetCurrentRow(int Row) {
  // Moving to the row that is already current emits nothing.
  if (Row < 0 || Row >= rows_.size() || Row == current_) return;
  const int previous = current_;
  current_ = Row;
  Q_EMIT currentRowChanged(current_, previous);
}

bool WorkTableModel::Locate(const QVariantMap& Values) {
  QList<int> cols;
  for (auto it = Values.constBegin(); it != Values.constEnd(); ++it) {
    const int col = FieldColumn(it.key());
    // Every field named in Values must exist; otherwise the call returns false before any row is
    // examined.
    if (col < 0) return false;
    cols << col;
  }
  // Rows are checked in view order and the first full match wins; an empty Values matches the
  // first row at once.
  for (int r = 0; r < rows_.size(); ++r) {
    bool all = true;
    int i = 0;
    // cols[i] and the i-th entry line up because both loops walk the same QVariantMap in its key
    // order.
    for (auto it = Values.constBegin(); it != Values.constEnd() && all; ++it, ++i)
      all = sameValue(rows_[r].at(cols[i]), it.value());
    if (all) {
      SetCurrentRow(r);
      return true;
    }
  }
  return false;
}

bool WorkTableModel::SetValues(int Row, const QVariantMap& Values) {
  if (Row < 0 || Row >= rows_.size()) {
    ErrMsg = QStringLiteral("テーブル %1: 書き込む行がありません").arg(table_);
    Q_EMIT storeFailed(ErrMsg);
    return false;
  }
  QStringList sets;
  QVariantList params;
  QList<int> cols;
  for (auto it = Values.constBegin(); it != Values.constEnd(); ++it) {
    const int col = FieldColumn(it.key());
    if (col < 0) {
      ErrMsg = QStringLiteral("テーブル %1 に項目 %2 がありません").arg(table_, it.key());
      Q_EMIT storeFailed(ErrMsg);
      return false;
    }
    // Equal values are left out: writing 3 over a stored 3.0 adds nothing to the UPDATE.
    if (sameValue(rows_[Row].at(col), it.value())) continue;
    sets << quoted(it.key()) + QStringLiteral(" = ?");
    params << it.value();
    cols << col;
  }
  // When nothing differed, the call succeeds without touching the table and without emitting
  // stored.
  if (sets.isEmpty()) return true;
  // The rowid goes last, matching the trailing "WHERE rowid = ?".
  params << rowIds_[Row];
  try {
    c_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(quoted(table_), sets.join(QStringLiteral(", "))),
            params);
    // What the table holds now, in the kinds it gives back.
    QStringList names;
    // Only the written columns are read back, in the order of cols, so column i of the result
    // belongs to cols[i].
    for (int col : cols) names << quoted(fields_[col]);
    const db::Rows back = c_.query(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(names.join(QStringLiteral(", ")), quoted(table_)),
        {rowIds_[Row]});
    for (int i = 0; i < cols.size(); ++i)
      rows_[Row][cols[i]] = back.isEmpty() ? QVariant() : back.value(0, i);
  } catch (const db::Error& e) {
    // An engine error leaves rows_ as it was before this call.
    ErrMsg = e.message();
    Q_EMIT storeFailed(ErrMsg);
    return false;
  }
  // One dataChanged is sent per written cell, after the cache holds the values read back.
  for (int col : cols) Q_EMIT dataChanged(index(Row, col), index(Row, col));
  Q_EMIT stored();
  return true;
}

QVariant WorkTableModel::Checked(int Row) const {
  const QVariant v = Value(Row, checkField_);
  // Any non-null value is reduced to a bool; null stays null, which is the third tick state.
  return v.isNull() ? QVariant() : QVariant(v.toBool());
}

bool WorkTableModel::SetChecked(int Row, const QVariant& Value) {
  return SetValues(Row, {{checkField_, Value.isNull() ? QVariant() : QVariant(Value.toBool())}});
}

// The model is flat, so a valid parent has no rows.
int WorkTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int WorkTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(fields_.size()); }

QVariant WorkTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size() || index.column() >= fields_.size()) return {};
  const QVariant& v = rows_[index.row()].at(index.column());
  const bool tick = !checkField_.isEmpty() && fields_[index.column()] == checkField_;
  if (tick) {
    // The tick column shows no text; only the check-state role answers for it.
    if (role != Qt::CheckStateRole) return {};
    if (v.isNull()) return Qt::PartiallyChecked;
    return v.toBool() ? Qt::Checked : Qt::Unchecked;
  }
  switch (role) {
    case Qt::DisplayRole:
      // Pictures are drawn by the windows.
      if (v.typeId() == QMetaType::QByteArray) return {};
      return v;
    // The edit role gives the raw value, byte arrays included.
    case Qt::EditRole: return v;
    default: return {};
  }
}

bool WorkTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rows_.size()) return false;
  const QString field = fields_.value(index.column());
  if (!checkField_.isEmpty() && field == checkField_) {
    if (role != Qt::CheckStateRole) return false;
    // Partially checked becomes null, checked becomes true, and any other state becomes false.
    const auto state = Qt::CheckState(value.toInt());
    return SetChecked(index.row(), state == Qt::PartiallyChecked ? QVariant() : QVariant(state == Qt::Checked));
  }
  // Ordinary cells refuse every role except the edit role.
  if (role != Qt::EditRole) return false;
  return SetValues(index.row(), {{field, value}});
}

Qt::ItemFlags WorkTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Tick cells are checkable but not editable; all other cells are editable.
  if (!checkField_.isEmpty() && fields_.value(index.column()) == checkField_)
    f |= Qt::ItemIsUserCheckable;
  else
    f |= Qt::ItemIsEditable;
  return f;
}

QVariant WorkTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return fields_.value(section);
  // The vertical header numbers rows from 1.
  return section + 1;
}

}  // namespace lumera
