/*
 * Converts between Gregorian dates and Japanese era dates using one static table of era start
 * days. EraIndexOf finds a date's era, and EraYearOf, FormatShort and the integer ToDate all build
 * on that index. The string ToDate reads the input boxes as plain digits and then hands the
 * numbers to the integer ToDate, so both overloads follow the same era-boundary rule.
 */
#include "rosterly/Wareki.h"

namespace lumera::wareki {

const QList<EraInfo>& Eras() {
  static const QList<EraInfo> eras{
      {QStringLiteral("明治"), QDate(1868, 1, 25)},
      {QStringLiteral("大正"), QDate(1912, 7, 30)},
      {QStringLiteral("昭和"), QDate(1926, 12, 25)},
      {QStringLiteral("平成"), QDate(1989, 1, 8)},
      {QStringLiteral("令和"), QDate(2019, 5, 1)},
  };
  return eras;
}

int EraIndexOf(const QDate& d) {
  if (!d.isValid()) return -1;
  const QList<EraInfo>& eras = Eras();
  // The scan runs from the newest era back to the oldest, so the first start day not after d is
  // its era: for 2019-04-30, 令和 (2019-05-01) is skipped and 平成 matches.
  for (int i = int(eras.size()) - 1; i >= 0; --i)
    if (d >= eras[i].start) return i;
  return -1;
}

int EraYearOf(const QDate& d) {
  const int i = EraIndexOf(d);
  // Counts from the era's start year, so 1995 in 平成 gives 1995 - 1989 + 1 = 7.
  return i < 0 ? 0 : d.year() - Eras()[i].start.year() + 1;
}

QString FormatShort(const QDate& d) {
  if (!d.isValid()) return {};
  const int i = EraIndexOf(d);
  if (i < 0) return d.toString(QStringLiteral("yyyy/MM/dd"));
  return Eras()[i].name.left(1) + QStringLiteral("%1/%2/%3")
                                      .arg(EraYearOf(d), 2, 10, QLatin1Char('0'))
                                      .arg(d.month(), 2, 10, QLatin1Char('0'))
                                      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QDate ToDate(int eraIndex, int eraYear, int month, int day) {
  const QList<EraInfo>& eras = Eras();
  if (eraIndex < 0 || eraIndex >= eras.size() || eraYear < 1) return {};
  // The Gregorian year is the era's start year plus the era year minus one, so 平成 31 becomes 1989
  // + 31 - 1 = 2019.
  const QDate d(eras[eraIndex].start.year() + eraYear - 1, month, day);
  // The date must fall back into the same era: 平成 31/05/01 becomes 2019-05-01, which is index 令和,
  // so it is refused, and 令和 1/04/01 (2019-04-01, still 平成) is refused as well.
  if (!d.isValid() || EraIndexOf(d) != eraIndex) return {};
  return d;
}

namespace {
// A non-negative number written with the digits 0-9 only; -1 otherwise.
int plainNumber(const QString& s) {
  // Four characters at most, so the value always fits in an int. An empty text gives -1, which the
  // integer ToDate then rejects as an era year below 1 or as an invalid month or day.
  if (s.isEmpty() || s.size() > 4) return -1;
  int v = 0;
  for (QChar c : s) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    v = v * 10 + (c.unicode() - '0');
  }
  return v;
}
}  // namespace

QDate ToDate(const QString& eraName, const QString& eraYear, const QString& month, const QString& day) {
  const QList<EraInfo>& eras = Eras();
  for (int i = 0; i < eras.size(); ++i)
    if (eras[i].name == eraName) return ToDate(i, plainNumber(eraYear), plainNumber(month), plainNumber(day));
  return {};
}

}  // namespace lumera::wareki
