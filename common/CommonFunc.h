#pragma once
// Plan table names and their reverses, and the row-key functions of tables kept in the order of
// a floating key (the plan rows, the date explanations' display order).
#include <QString>
#include <QVariant>

#include "platform/db/db.h"

namespace lumera {

// "D_" + TableID + "_H.db" (header), "_D.db" (days), "_R.db" (rows), "_C.db" (cells).
QString MakeTableNameH(const QString& TableID);
QString MakeTableNameD(const QString& TableID);
QString MakeTableNameR(const QString& TableID);
QString MakeTableNameC(const QString& TableID);

// The four tables of a plan in the order in which they are locked and saved: header, days,
// rows, cells.
QStringList PlanTableNames(const QString& TableID);
// The plan a table belongs to ("D_0000012_3_R" → "0000012_3"), empty for any other table.
QString PlanIDOfTable(const QString& Name);

// A plan whose tables are not all there: what a killed save or restore of older versions left.
struct TIncompletePlan {
  QString TableID;
  QStringList Present;  // table names without extension
  QStringList Missing;
};
// The incomplete plans of a location, by identity.
QList<TIncompletePlan> FindIncompletePlans(const db::Location& Location);
// Completes a plan that has its header with empty tables, or removes the remnants of one
// without a header (it was never listed). Returns a line saying which; throws db::Error.
QString RepairIncompletePlan(const db::Location& Location, const TIncompletePlan& Plan);

// "D_0000012_3_H" and "D_0000012_3_H.DB" give "0000012_3"; any failure gives an empty text.
QString TableIDFromName(const QString& Name);
QString KanjaCDFromName(const QString& Name);
QString TableNoFromName(const QString& Name);
QString KanjaCDFromTableID(const QString& ID);
// True when the name without its extension ends with "_H" (exact case).
bool IsHeaderTable(const QString& Name);
QString MakeTableID(const QString& KanjaCD, const QString& SerialText);

// Row keys. The caller stores its pending edit before calling and reloads its view afterwards;
// each function works in one transaction and returns the key of the record to make current.
//
// A new record above the current one gets the midpoint of the current key and the previous one
// (0 when the current record is the first): above key 1 → 0.5, above 3 after 2 → 2.5.
double InsertRowAbove(db::Connection& Table, const QString& TableName, const QString& KeyField,
                      double CurrentKey);
// A new record after the last one with the integer part of the last key + 1 (1 when empty).
double AppendRow(db::Connection& Table, const QString& TableName, const QString& KeyField);
// Swaps the keys of the current and the previous (next) record through -9999; returns the key the
// moved record now has. On the first (last) record nothing changes. With a scope field, only the
// records holding ScopeValue in it count (the details of one care item).
double MoveRowUp(db::Connection& Table, const QString& TableName, const QString& KeyField, double CurrentKey,
                 const QString& ScopeField = {}, const QVariant& ScopeValue = {});
double MoveRowDown(db::Connection& Table, const QString& TableName, const QString& KeyField, double CurrentKey,
                   const QString& ScopeField = {}, const QVariant& ScopeValue = {});

}  // namespace lumera
