#pragma once
// The open plan as the editor sees it: the rows of WK_看護計画 as an item model for the row grid,
// and the one header record of WK_HEAD_看護計画. Both read and write the work tables through the
// plan storage module's connection; every write is one store, announced by stored() so that the
// editor can count unsaved changes.
#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "platform/db/db.h"

namespace lumera {

// The visible column n (1 … 7) of week w (1 … 4) shows day 7 × (w − 1) + n.
constexpr int DayOf(int Week, int Column) { return 7 * (Week - 1) + Column; }

// Columns of TPlanRowsModel: the row key, the item, the protection, then four per day.
namespace PlanCol {
enum DayField { GamenMeisho = 0, KanjaMuke = 1, ShokuinMuke = 2, GazoNo = 3 };
constexpr int Gyo = 0;
constexpr int Komoku = 1;
constexpr int Protect = 2;
constexpr int FirstDay = 3;
constexpr int Count = FirstDay + 28 * 4;
constexpr int Day(int d, DayField f) { return FirstDay + (d - 1) * 4 + int(f); }
}  // namespace PlanCol

class TPlanRowsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TPlanRowsModel(db::Connection& Connection, QObject* parent = nullptr);

  // Reads every record in 行 order. 0, or -1 with ErrMsg (the model is then empty).
  int Load();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Stores the field of that record at once. An equal value is no store; a refused one leaves
  // the record as it was and reports storeFailed.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The field name of a column ("画面名称19").
  static QString FieldName(int Column);
  QVariant Value(int Row, int Column) const;
  bool IsProtected(int Row) const;

  // Several fields of one record in one store (column → value); equal values are left out. False
  // with ErrMsg (and storeFailed) when the engine refuses; the record then stays as it was.
  bool SetValues(int Row, const QMap<int, QVariant>& Values);
  // The record holds a screen label or a text on one of the seven days of week w (a picture name
  // alone does not count); false for a week outside 1 … 4.
  bool HasWeekData(int Row, int Week) const;
  // The row whose key is Key, -1 when there is none.
  int RowOfKey(double Key) const;
  double Key(int Row) const { return Value(Row, PlanCol::Gyo).toDouble(); }
  // Deletes the record (one store). 0, or -1 with ErrMsg.
  int DeleteRow(int Row);
  // Moves the day fields of every record by one day from day FromDay on: deleting, days
  // FromDay + 1 … 28 move down by one and day 28 empties; inserting, days FromDay … 27 move up by
  // one, the old day 28 is lost and day FromDay empties. All records move in one statement, so a
  // failure leaves the plan as it was; each record counts as a store. 0, or -1 with ErrMsg.
  int ShiftDays(int FromDay, bool Insert);

  QString ErrMsg;

 Q_SIGNALS:
  void stored();
  void storeFailed(const QString& message);

 private:
  db::Connection& c_;
  QList<qlonglong> rowIds_;
  QList<QVariantList> rows_;
};

class TPlanHeader : public QObject {
  Q_OBJECT
 public:
  TPlanHeader(db::Connection& Connection, QObject* parent = nullptr);

  // Reads the header record and the patient's name. 0, or -1 with ErrMsg.
  int Load();

  QVariant Value(const QString& Field) const { return values_.value(Field); }
  QString Text(const QString& Field) const { return values_.value(Field).toString(); }
  // Every field of the record: field name → value.
  const QVariantMap& Values() const { return values_; }
  // A date field: an invalid QDate when the field is empty.
  QDate Date(const QString& Field) const;
  // Stores one field, or several in one store. Equal values are no store. False with ErrMsg
  // (and storeFailed) when the engine refuses; the record then stays as it was.
  bool SetValue(const QString& Field, const QVariant& Value);
  bool SetValues(const QVariantMap& Values);

  // The header's day fields (date, date explanation, both memos) shifted like the rows' (see
  // TPlanRowsModel::ShiftDays); one store. 0, or -1 with ErrMsg.
  int ShiftDays(int FromDay, bool Insert);

  // 患者名 of WK_INFO_看護計画, empty without a record.
  QString KanjaName() const { return kanjaName_; }

  QString ErrMsg;

 Q_SIGNALS:
  void stored();
  void storeFailed(const QString& message);

 private:
  db::Connection& c_;
  qlonglong rowId_ = -1;
  QVariantMap values_;
  QString kanjaName_;
};

}  // namespace lumera
