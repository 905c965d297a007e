#pragma once
// An editable view of one work table as the windows' grids use it: the rows a statement selects,
// in its order, one column per field (found by the field's name), a current record that every
// grid showing the table shares, edits written to the table at once, and a tick column whose
// three states are the logical field's true, false and empty.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "platform/db/db.h"

namespace lumera {

class WorkTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Table: the table the rows come from and edits go to, on Connection's location.
  WorkTableModel(db::Connection& Connection, const QString& Table, QObject* parent = nullptr);

  QString Table() const { return table_; }

  // Which rows, in which order: the condition after WHERE (empty: every row) with its parameters
  // (":name" or "?"), and the fields after ORDER BY (empty: the table's own order). Takes effect
  // at the next Open.
  void SetQuery(const QString& Where, const QString& OrderBy, const QVariantList& Params = {});
  void SetParams(const QVariantList& Params) { params_ = Params; }
  QVariantList Params() const { return params_; }

  // Reads the rows afresh and stands on the first one (none when empty); the current record is
  // announced even when its row number stays. The row count, or -1 with ErrMsg (the view is then
  // empty).
  int Open();
  // Shows no rows, as a closed table would.
  void Close();
  bool IsOpen() const { return open_; }

  // The logical field shown as a tick: checked for true, unchecked for false, partly checked for
  // empty. The user's tick stores true or false.
  void SetCheckField(const QString& Field);
  QString CheckField() const { return checkField_; }

  int FieldColumn(const QString& Field) const;  // -1 when absent
  QString FieldName(int Column) const;
  QVariant Value(int Row, const QString& Field) const;
  // Value of the current record (null when there is none).
  QVariant CurrentValue(const QString& Field) const { return Value(current_, Field); }

  // The current record: -1 exactly when there are no rows.
  int CurrentRow() const { return current_; }
  // Moves the current record (a row outside the rows is ignored).
  void SetCurrentRow(int Row);
  void First() { SetCurrentRow(0); }
  void Last() { SetCurrentRow(rowCount() - 1); }
  // Makes the first row whose fields equal Values current. False (the current record stays) when
  // no row does.
  bool Locate(const QVariantMap& Values);
  bool Locate(const QString& Field, const QVariant& Value) { return Locate(QVariantMap{{Field, Value}}); }
  // True from the start of an Open until the view shows the new rows.
  bool InReset() const { return resetting_; }

  // Writes fields of one record to the table at once; equal values are left out. False with
  // ErrMsg (and storeFailed) when the engine refuses: the record then stays as it was.
  bool SetValues(int Row, const QVariantMap& Values);
  bool SetValue(int Row, const QString& Field, const QVariant& Value) { return SetValues(Row, {{Field, Value}}); }
  // The tick of a record: true, false or null.
  QVariant Checked(int Row) const;
  bool SetChecked(int Row, const QVariant& Value);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  QString ErrMsg;

 Q_SIGNALS:
  // After the current record moved, and after every Open (the data set's "after scroll").
  void currentRowChanged(int current, int previous);
  void stored();
  void storeFailed(const QString& message);

 private:
  // Around a change of the rows: the view empties, then shows what the model holds.
  void beginReset();
  void endReset();

  db::Connection& c_;
  QString table_;
  QString where_, orderBy_;
  QVariantList params_;
  QString checkField_;
  QStringList fields_;       // shown columns (rowid left out)
  QList<qlonglong> rowIds_;  // per row
  QList<QVariantList> rows_;
  int current_ = -1;
  bool open_ = false;
  bool resetting_ = false;
};

}  // namespace lumera
