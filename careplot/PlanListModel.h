#pragma once
// The plan list as the list window's grid shows it: the columns in the window's order with their
// titles, dates as "YYYY/MM/DD".
#include <QAbstractTableModel>
#include <QHash>

#include "platform/db/db.h"

namespace lumera {

class TPlanListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Column {
    const char* field;
    const char* title;
    int width;  // pixels; 0 for the grid's default
  };
  static const QList<Column>& Columns();

  explicit TPlanListModel(QObject* parent = nullptr);

  // Shows these rows (a result of the list table with all its fields).
  void SetRows(const db::Rows& Rows);
  // Who else has each plan open ("端末 ns-pc2 の …（10:32 から）"), by its TableName; shown in the
  // 使用中 column.
  // The column shows the short text, its tip the whole.
  void SetInUse(const QHash<QString, QString>& ByTableName, const QHash<QString, QString>& TipsByTableName = {});
  // A field of a shown row; empty outside the list.
  QVariant Field(int Row, const QString& Name) const;
  // The first row whose TableName begins with Prefix, -1 when none.
  int FindTableName(const QString& Prefix) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  db::Rows rows_;
  QHash<QString, QString> inUse_;
  QHash<QString, QString> inUseTips_;
  QList<int> sourceColumn_;  // per shown column, the column of rows_ (-1 when absent)
};

}  // namespace lumera
