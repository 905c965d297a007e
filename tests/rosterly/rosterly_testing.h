#pragma once
// Patients written straight into a test installation's patient table, and read back from it.
#include <QDate>
#include <QString>

#include "platform/db/db.h"

namespace lumera::test {

struct Patient {
  QString cd, name, kana, sex;
  QDate birth;
  QString doctor, nurse;
};

inline void addPatient(db::Connection& c, const Patient& p) {
  c.exec(QStringLiteral("INSERT INTO \"M_患者情報\" (\"患者番号\", \"氏名\", \"カナ氏名\", \"性別\", \"生年月日\", "
                        "\"担当医師\", \"担当看護師\") VALUES (?, ?, ?, ?, ?, ?, ?)"),
         {p.cd, p.name, p.kana, p.sex, p.birth.isValid() ? QVariant(p.birth) : QVariant(), p.doctor, p.nurse});
}

// The whole patient table as text, one line per row in number order: a fingerprint to compare.
inline QString patientTable(db::Connection& c) {
  const db::Rows r = c.query(QStringLiteral("SELECT * FROM \"M_患者情報\" ORDER BY \"患者番号\""));
  QStringList lines;
  for (const QVariantList& row : r.data) {
    QStringList cells;
    for (const QVariant& v : row) cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    lines << cells.join(QLatin1Char('|'));
  }
  return lines.join(QLatin1Char('\n'));
}

inline db::Rows patientRow(db::Connection& c, const QString& cd) {
  return c.query(QStringLiteral("SELECT * FROM \"M_患者情報\" WHERE \"患者番号\" = ?"), {cd});
}

}  // namespace lumera::test
