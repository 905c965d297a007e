/*
 * Writes care items and their details into the two item master tables in one transaction, and
 * reads a table back as one space-joined string. Tests can then compare a whole table with a
 * single EXPECT_EQ. The readers take a table name, so other tables with the same columns can be
 * read the same way.
 */
#pragma once
// Care item masters written straight into a test installation, and read back as text.
#include <QString>
#include <QStringList>

#include "platform/db/db.h"
#include "tests/support/picture_testing.h"
#include "tests/support/testenv.h"

namespace lumera::test {

// One detail row. The three texts default to empty, and an empty picture name is stored as NULL.
struct ShosaiRow {
  int no;
  int order;
  QString name;
  QString kanja = {};
  QString shokuin = {};
  QString gazo = {};
};

struct KomokuRow {
  int no;
  int order;
  QString name;
  QList<ShosaiRow> details = {};
};

// Every insert runs inside one transaction, which is committed only after the last row. An exec
// that throws never reaches the commit.
inline void addKomoku(db::Connection& m, const QList<KomokuRow>& items) {
  db::Transaction tx(m);
  for (const KomokuRow& k : items) {
    m.exec(QStringLiteral("INSERT INTO \"D_項目情報\" (\"項目番号\", \"表示順\", \"項目名称\") VALUES (?,?,?)"),
           {k.no, k.order, k.name});
    for (const ShosaiRow& d : k.details)
      m.exec(QStringLiteral("INSERT INTO \"D_項目詳細\" (\"項目番号\", \"詳細番号\", \"表示順\", \"詳細名称\", \"患者向\", "
                            "\"職員向\", \"画像番号1\") VALUES (?,?,?,?,?,?,?)"),
             {k.no, d.no, d.order, d.name, d.kanja, d.shokuin, d.gazo.isEmpty() ? QVariant() : QVariant(d.gazo)});
  }
  tx.commit();
}

// The item master as "number:order:name" in display order, and the detail master as
// "item/detail:order:name:picture" in key order: fingerprints to compare.
inline QString komokuTable(db::Connection& m, const QString& table = QStringLiteral("D_項目情報")) {
  QStringList out;
  const db::Rows r = m.query(QStringLiteral("SELECT \"項目番号\", \"表示順\", \"項目名称\" FROM \"%1\" ORDER BY \"表示順\"").arg(table));
  for (const QVariantList& row : r.data)
    out << QStringLiteral("%1:%2:%3").arg(row[0].toInt()).arg(row[1].toDouble()).arg(row[2].toString());
  return out.join(QLatin1Char(' '));
}

inline QString shosaiTable(db::Connection& m, const QString& table = QStringLiteral("D_項目詳細")) {
  QStringList out;
  const db::Rows r = m.query(QStringLiteral("SELECT \"項目番号\", \"詳細番号\", \"表示順\", \"詳細名称\", \"画像番号1\" FROM \"%1\" "
                                            "ORDER BY \"項目番号\", \"詳細番号\"").arg(table));
  // Rows are in item, then detail number order. A NULL picture prints as empty, leaving a trailing
  // colon, as in "1/1:1:name:".
  for (const QVariantList& row : r.data)
    out << QStringLiteral("%1/%2:%3:%4:%5")
               .arg(row[0].toInt())
               .arg(row[1].toInt())
               .arg(row[2].toDouble())
               .arg(row[3].toString(), row[4].toString());
  return out.join(QLatin1Char(' '));
}

}  // namespace lumera::test
