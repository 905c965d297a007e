#pragma once
// Small helpers of the backup tests: reading tables and folders the way a person checking a
// backup would.
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>

#include "platform/db/db.h"
#include "tests/support/testenv.h"

namespace lumera::test {

inline QStringList column(const QString& dir, const QString& sql, const QVariantList& params = {}) {
  db::Connection c{test::LocationOf(dir)};
  const db::Rows r = c.query(sql, params);
  QStringList out;
  for (int i = 0; i < r.size(); ++i) out << r.value(i, 0).toString();
  return out;
}

inline int rowCount(const QString& dir, const QString& table) {
  return column(dir, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(db::BaseName(table))).value(0).toInt();
}

inline void exec(const QString& dir, const QString& sql, const QVariantList& params = {}) {
  db::Connection c{test::LocationOf(dir)};
  c.exec(sql, params);
}

// Fields and indexes as text, so that two structures compare in one assertion.
inline QStringList describe(const db::TableDef& d) {
  QStringList out;
  for (const db::Field& f : d.fields) out << f.name + QLatin1Char(' ') + db::DeclaredType(f) + (f.required ? " NOT NULL" : "");
  for (const db::Index& i : d.indexes)
    out << QStringLiteral("INDEX %1 (%2)%3").arg(i.name, i.fields.join(','), i.unique ? " UNIQUE" : "");
  return out;
}

// The files directly inside a folder, hidden ones included, sorted.
inline QStringList filesIn(const QString& dir) {
  QStringList f = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
  std::sort(f.begin(), f.end());
  return f;
}

// The files of a folder whose names begin with one of the prefixes, sorted.
inline QStringList filesWithPrefix(const QString& dir, const QStringList& prefixes) {
  QStringList out;
  for (const QString& f : filesIn(dir))
    for (const QString& p : prefixes)
      if (f.startsWith(p)) out << f;
  std::sort(out.begin(), out.end());
  return out;
}

// A row with a value for every required field, so that any work table can be filled.
inline void addRow(const QString& dir, const QString& table) {
  const db::Location loc = test::LocationOf(dir);
  const db::TableDef def = loc.structure(table);
  QStringList cols, marks;
  QVariantList vals;
  for (const db::Field& f : def.fields) {
    if (!f.required) continue;
    cols << QLatin1Char('"') + f.name + QLatin1Char('"');
    marks << QStringLiteral("?");
    switch (f.kind) {
      case db::Kind::Text:
      case db::Kind::Memo: vals << QStringLiteral("x"); break;
      case db::Kind::Date: vals << QDate(2004, 2, 13); break;
      case db::Kind::Logical: vals << true; break;
      default: vals << 1; break;
    }
  }
  db::Connection c(loc);
  if (cols.isEmpty())
    c.exec(QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(def.name));
  else
    c.exec(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(def.name, cols.join(','), marks.join(',')), vals);
}

}  // namespace lumera::test
