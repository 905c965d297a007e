#pragma once
// Date explanation masters written straight into a test installation, and read back as text.
#include <QString>
#include <QStringList>

#include "platform/db/db.h"
#include "tests/support/testenv.h"

namespace lumera::test {

struct HizukeSRow {
  int code;
  int order;
  QString text;
};

inline void addHizukeS(db::Connection& m, const QList<HizukeSRow>& rows) {
  db::Transaction tx(m);
  for (const HizukeSRow& r : rows)
    m.exec(QStringLiteral("INSERT INTO \"S_日付説明\" (\"説明コード\", \"表示順\", \"説明\") VALUES (?,?,?)"),
           {QString::number(r.code), r.order, r.text});
  tx.commit();
}

// A date explanation table as "code:order:text" in display order (ties by code): a fingerprint to
// compare.
inline QString hizukeSTable(db::Connection& m, const QString& table = QStringLiteral("S_日付説明")) {
  QStringList out;
  const db::Rows r = m.query(QStringLiteral("SELECT \"説明コード\", \"表示順\", \"説明\" FROM \"%1\" "
                                            "ORDER BY \"表示順\", CAST(\"説明コード\" AS INTEGER)").arg(table));
  for (const QVariantList& row : r.data)
    out << QStringLiteral("%1:%2:%3").arg(row[0].toString()).arg(row[1].toDouble()).arg(row[2].toString());
  return out.join(QLatin1Char(' '));
}

}  // namespace lumera::test
