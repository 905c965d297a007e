/*
 * Builds and parses the names of a care plan's four tables (kinds H, D, R and C, named
 * D_<id>_<kind>.db) and keeps row order through a floating-point key column. The name helpers turn
 * a plan id such as 123_4 into table names and back. FindIncompletePlans groups the tables found
 * under a location by that id, and RepairIncompletePlan then either adds the empty tables a plan
 * lacks or removes a plan that has no header. The row helpers insert, append and swap rows by key,
 * and the swaps can be limited to rows sharing one field value.
 */
#include "common/CommonFunc.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

#include "common/Schemas.h"

namespace lumera {

namespace {
QString planTable(const QString& id, const char* kind) {
  // For example, id "123_4" with kind "H" gives "D_123_4_H.db".
  return QStringLiteral("D_") + id + QLatin1Char('_') + QLatin1String(kind) + QStringLiteral(".db");
}
QString withoutExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 ? name.left(dot) : name;
}
// Wraps an identifier in double quotes and doubles any quote inside it, so table and column names
// can be placed in SQL text while values still go through ? parameters.
QString q(const QString& ident) { return QLatin1Char('"') + QString(ident).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

// The records a key orders: the whole table, or those whose scope field holds the scope value.
struct Scope {
  QString where;
  QVariantList params;
};
Scope scopeOf(const QString& field, const QVariant& value) {
  // An empty field name means no filter: the WHERE suffix stays empty and no parameter is added.
  if (field.isEmpty()) return {};
  return {QStringLiteral(" AND %1 = ?").arg(q(field)), {value}};
}

// Keys of the neighbours of a key in key order.
QVariant neighbour(db::Connection& c, const QString& t, const QString& k, double key, bool before,
                   const Scope& scope = {}) {
  // before picks the largest key below the given one, otherwise the smallest key above it; a null
  // result means there is no such row.
  const QString sql = before ? QStringLiteral("SELECT max(%2) FROM %1 WHERE %2 < ?")
                             : QStringLiteral("SELECT min(%2) FROM %1 WHERE %2 > ?");
  return c.query(sql.arg(q(t), q(k)) + scope.where, QVariantList{key} + scope.params).value(0, 0);
}

double move(db::Connection& c, const QString& t, const QString& k, double a, bool up, const Scope& scope) {
  const QVariant other = neighbour(c, t, k, a, up, scope);
  // No neighbour in that direction, so the row keeps its key.
  if (other.isNull()) return a;
  const double b = other.toDouble();
  // The transaction applies the three updates together.
  db::Transaction tx(c);
  const QString upd = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(q(t), q(k)) + scope.where;
  // Swaps the keys through -9999.0 so that both rows never hold the same key, which would make the
  // next WHERE match both. With a 3 and b 2: row 2 becomes -9999, row 3 becomes 2, then -9999
  // becomes 3.
  c.exec(upd, QVariantList{-9999.0, b} + scope.params);
  c.exec(upd, QVariantList{b, a} + scope.params);
  c.exec(upd, QVariantList{a, -9999.0} + scope.params);
  tx.commit();
  // Returns the key the moved row now holds.
  return b;
}
}  // namespace

QString MakeTableNameH(const QString& id) { return planTable(id, "H"); }
QString MakeTableNameD(const QString& id) { return planTable(id, "D"); }
QString MakeTableNameR(const QString& id) { return planTable(id, "R"); }
QString MakeTableNameC(const QString& id) { return planTable(id, "C"); }

QStringList PlanTableNames(const QString& id) {
  return {MakeTableNameH(id), MakeTableNameD(id), MakeTableNameR(id), MakeTableNameC(id)};
}

QString PlanIDOfTable(const QString& Name) {
  // Captures an id of two underscore-free parts between D_ and the kind letter; any other name
  // yields an empty id.
  static const QRegularExpression re(QStringLiteral("^D_([^_]+_[^_]+)_[HDRC]$"));
  const auto m = re.match(db::BaseName(Name));
  return m.hasMatch() ? m.captured(1) : QString();
}

QList<TIncompletePlan> FindIncompletePlans(const db::Location& Location) {
  QMap<QString, QSet<QString>> kinds;  // id → present table names
  for (const QString& t : Location.tablesWithPrefix(QStringLiteral("D_"))) {
    const QString id = PlanIDOfTable(t);
    if (!id.isEmpty()) kinds[id].insert(t);
  }
  QList<TIncompletePlan> out;
  for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
    // All four tables are present, so there is nothing to report.
    if (it->size() == 4) continue;
    TIncompletePlan p;
    p.TableID = it.key();
    for (const QString& t : PlanTableNames(it.key())) {
      const QString base = db::BaseName(t);
      bool found = false;
      // Matches the expected base name against the names found, ignoring case.
      for (const QString& have : *it) found = found || have.compare(base, Qt::CaseInsensitive) == 0;
      (found ? p.Present : p.Missing) << base;
    }
    if (!p.Missing.isEmpty()) out << p;
  }
  return out;
}

QString RepairIncompletePlan(const db::Location& Location, const TIncompletePlan& Plan) {
  const QStringList names = PlanTableNames(Plan.TableID);
  if (Location.exists(names.first())) {
    // The header is what the plan list shows: keep what was saved and give the plan the empty
    // tables it lacks, so that it opens and prints.
    const QList<const db::TableDef*> defs = {&Schemas::PlanHeader(), &Schemas::PlanDays(), &Schemas::PlanRows(),
                                             &Schemas::PlanCells()};
    QStringList made;
    // Starts at 1 because names[0] is the header, which exists in this branch; defs lists the
    // schemas in the same order as names.
    for (int i = 1; i < names.size(); ++i) {
      if (Location.exists(names[i])) continue;
      db::TableDef def = *defs[i];
      def.name = db::BaseName(names[i]);
      Location.create(def);
      made << def.name;
    }
    return QStringLiteral("計画 %1 に空のテーブルを補いました: %2").arg(Plan.TableID, made.join(QStringLiteral(", ")));
  }
  // Without a header, the plan's remaining tables are deleted.
  Location.remove(names);
  return QStringLiteral("見出しのない計画 %1 の残りを削除しました: %2").arg(Plan.TableID, Plan.Present.join(QStringLiteral(", ")));
}

QString TableIDFromName(const QString& Name) {
  const QString n = withoutExtension(Name);
  if (n.size() < 4) return {};
  // Drops the leading "D_" and the trailing kind suffix: "D_123_4_H.db" becomes "D_123_4_H" and
  // then "123_4". Names shorter than four characters yield an empty id.
  return n.mid(2, n.size() - 4);
}

QString KanjaCDFromTableID(const QString& ID) {
  const qsizetype u = ID.indexOf(QLatin1Char('_'));
  // Returns the part before the first underscore, e.g. "123" from "123_4", or an empty string when
  // there is no underscore.
  return u < 0 ? QString() : ID.left(u);
}

QString KanjaCDFromName(const QString& Name) { return KanjaCDFromTableID(TableIDFromName(Name)); }

QString TableNoFromName(const QString& Name) {
  const QString id = TableIDFromName(Name);
  const qsizetype u = id.indexOf(QLatin1Char('_'));
  // Returns the part after the first underscore, e.g. "4" from "123_4".
  return u < 0 ? QString() : id.mid(u + 1);
}

bool IsHeaderTable(const QString& Name) { return withoutExtension(Name).endsWith(QLatin1String("_H")); }

QString MakeTableID(const QString& KanjaCD, const QString& SerialText) {
  return KanjaCD + QLatin1Char('_') + SerialText;
}

double InsertRowAbove(db::Connection& c, const QString& t, const QString& k, double current) {
  const QVariant count = c.query(QStringLiteral("SELECT count(*) FROM %1").arg(q(t))).value(0, 0);
  // On an empty table the requested row stands alone.
  double key = 1;
  if (count.toLongLong() > 0) {
    const QVariant prev = neighbour(c, t, k, current, true);
    // Takes the midpoint with the key below, so the new row sorts just before current: current 3
    // with 2 below gives 2.5, and current 1 with nothing below gives 0.5.
    key = (current + (prev.isNull() ? 0.0 : prev.toDouble())) / 2;
  }
  c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(q(t), q(k)), {key});
  return key;
}

double AppendRow(db::Connection& c, const QString& t, const QString& k) {
  const QVariant last = c.query(QStringLiteral("SELECT max(%2) FROM %1").arg(q(t), q(k))).value(0, 0);
  // Flooring before adding 1 returns to whole numbers after midpoint inserts: a last key of 2.5
  // gives 3.
  const double key = last.isNull() ? 1 : std::floor(last.toDouble()) + 1;
  c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(q(t), q(k)), {key});
  return key;
}

double MoveRowUp(db::Connection& c, const QString& t, const QString& k, double current, const QString& scopeField,
                 const QVariant& scopeValue) {
  // up moves the row toward smaller keys by swapping it with the next key below.
  return move(c, t, k, current, true, scopeOf(scopeField, scopeValue));
}

double MoveRowDown(db::Connection& c, const QString& t, const QString& k, double current, const QString& scopeField,
                   const QVariant& scopeValue) {
  return move(c, t, k, current, false, scopeOf(scopeField, scopeValue));
}

}  // namespace lumera
