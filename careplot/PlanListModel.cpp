/*
 * Table model for the plan list. SetRows takes a query result and maps each fixed display column
 * to its source column by field name, and data reads cells through that map. The "InUse" column is
 * filled instead from two hashes keyed by the row's TableName, which SetInUse replaces. Field and
 * FindTableName look values up by field name for callers.
 */
#include "careplot/PlanListModel.h"

#include <QColor>
#include <QDate>

namespace lumera {

// The order of this list is the view's column order, and headerData takes its titles from it.
const QList<TPlanListModel::Column>& TPlanListModel::Columns() {
  static const QList<Column> c = {
      {"Path", "パス名", 300},         {"KanjaName", "患者名", 150},   {"InUse", "使用中", 170},
      {"Doctor", "医師名", 100},
      {"Nurse", "看護師名", 100},      {"KoshinSha", "更新者", 100},   {"KoshinBi", "更新日", 0},
      {"SakuseiSha", "作成者", 100},   {"SakuseiBi", "作成日", 0},     {"KanjaCD", "患者番号", 80},
      {"NyuinBi", "入院日", 0},        {"TaiinYoteiBi", "退院予定日", 0}, {"TaiinBi", "退院日", 0},
      {"TableName", "ID", 150},
  };
  return c;
}

TPlanListModel::TPlanListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TPlanListModel::SetInUse(const QHash<QString, QString>& ByTableName, const QHash<QString, QString>& TipsByTableName) {
  // When neither hash has changed, no dataChanged signal is sent.
  if (ByTableName == inUse_ && TipsByTableName == inUseTips_) return;
  inUse_ = ByTableName;
  inUseTips_ = TipsByTableName;
  const int c = int(Columns().size());
  // The InUse column is found by its field name, and all of its rows are repainted; nothing is
  // emitted while the model is empty.
  for (int i = 0; i < c; ++i)
    if (QLatin1String(Columns()[i].field) == QLatin1String("InUse") && rows_.size() > 0)
      Q_EMIT dataChanged(index(0, i), index(int(rows_.size()) - 1, i));
}

void TPlanListModel::SetRows(const db::Rows& Rows) {
  beginResetModel();
  rows_ = Rows;
  sourceColumn_.clear();
  // sourceColumn_ runs parallel to Columns() and gets a negative entry when the result lacks that
  // field.
  for (const Column& c : Columns()) sourceColumn_ << rows_.column(QString::fromUtf8(c.field));
  endResetModel();
}

QVariant TPlanListModel::Field(int Row, const QString& Name) const {
  const int c = rows_.column(Name);
  if (Row < 0 || Row >= rows_.size() || c < 0) return {};
  return rows_.value(Row, c);
}

// Returns the first row whose TableName starts with Prefix, so "P01" matches "P01_2". It returns
// -1 for an empty prefix, a missing column or no match.
int TPlanListModel::FindTableName(const QString& Prefix) const {
  const int c = rows_.column(QStringLiteral("TableName"));
  if (c < 0 || Prefix.isEmpty()) return -1;
  for (int r = 0; r < rows_.size(); ++r)
    if (rows_.value(r, c).toString().startsWith(Prefix)) return r;
  return -1;
}

int TPlanListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

int TPlanListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(Columns().size());
}

QVariant TPlanListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const int src = sourceColumn_.value(index.column(), -1);
  // InUse is handled before the source check because it is read from the hashes, not from the
  // result.
  if (QLatin1String(Columns()[index.column()].field) == QLatin1String("InUse")) {
    const QString table = Field(index.row(), QStringLiteral("TableName")).toString();
    const QString who = inUse_.value(table);
    if (role == Qt::DisplayRole) return who;
    if (role == Qt::ToolTipRole) return inUseTips_.value(table, who);
    if (role == Qt::BackgroundRole && !who.isEmpty()) return QColor(255, 228, 196);
    return {};
  }
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    if (src < 0) return {};
    const QVariant v = rows_.value(index.row(), src);
    // Date values are formatted, so a date shows as "2024/04/01".
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    return v.toString();
  }
  return {};
}

QVariant TPlanListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Columns().size())
    return QString::fromUtf8(Columns()[section].title);
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace lumera
