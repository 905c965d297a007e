#pragma once
// Dates of the Japanese calendar (和暦): the eras a patient's birthday can fall in, the short
// list form "平07/03/05" and the conversion of an era date typed in the input window.
#include <QDate>
#include <QList>
#include <QString>

namespace lumera::wareki {

struct EraInfo {
  QString name;   // "平成"
  QDate start;    // first day of era year 1
};

// 明治, 大正, 昭和, 平成, 令和 in calendar order. An era lasts until the day before the next one
// starts; 令和 has no end. 明治 counts from 1868-01-25, the first day of the year to which the
// era was applied retroactively, so 1868 is 明治 1 from that day on.
const QList<EraInfo>& Eras();

// Index into Eras() of the era d falls in; -1 for an invalid date or one before 明治.
int EraIndexOf(const QDate& d);
// The year within its era (1 for the first year); 0 when the date has no era.
int EraYearOf(const QDate& d);

// "gee/mm/dd": era initial, two-digit era year, month and day (1995-03-05 → "平07/03/05").
// A date before 明治 keeps its Western form "yyyy/mm/dd"; a date that is not set gives "".
QString FormatShort(const QDate& d);

// The day given by era, era year, month and day, when that day exists and lies within the era
// (平成 31/04/30 is a day, 平成 31/05/01 is not: it is 令和 1). An invalid QDate otherwise.
QDate ToDate(int eraIndex, int eraYear, int month, int day);
// The same from the input boxes' texts, which must be plain digits; the era by its name.
QDate ToDate(const QString& eraName, const QString& eraYear, const QString& month, const QString& day);

}  // namespace lumera::wareki
