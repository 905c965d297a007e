/*
 * Computes and validates the 28 dates and date labels of a plan from one PlanDateSetting, and
 * proposes defaults from a plan header held as a field-to-value map. CheckPlanDateSetting guards
 * PlanDateValues, which walks days 1 to 28 and fills 日付d and 日付説明d through PlanDayDate and
 * PlanDayLabel. DefaultBaseDay and DefaultBaseDate read the same header map through DayLabelled
 * and dateOf. No state is shared between calls.
 */
#include "common/PlanDates.h"

#include <QLocale>

#include "platform/db/db.h"
#include "platform/text/sjis.h"

namespace lumera {

namespace {

// Number of day columns in a plan: the range of BaseDay and the bound of every day loop here.
constexpr int kDays = 28;
// Width of 日付説明 in the plan's header and day tables.
constexpr int kLabelBytes = 20;
// The first date the date pickers and the plan list take for a real date; the zero date of the
// data lies just before it.
const QDate kFirstDate(1900, 1, 1);
const QDate kLastDate(9999, 12, 31);

// field("日付", 3) gives "日付3", the name of a header column.
QString field(const char* base, int d) { return QString::fromUtf8(base) + QString::number(d); }

// An unset date gives an invalid QDate, as does text that is not an ISO date; callers treat both
// as absent.
QDate dateOf(const QVariant& v) {
  if (!db::IsDateSet(v)) return {};
  return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
}

QString slash(const QDate& d) { return d.toString(QStringLiteral("yyyy/M/d")); }

}  // namespace

QString DefaultSurgeryLabel() { return QStringLiteral("手術日"); }

QString CheckPlanDateSetting(const PlanDateSetting& s) {
  if (s.BaseDay < 1 || s.BaseDay > kDays)
    return QStringLiteral("基準日の列は1～28の数字で指定してください");
  if (!s.Base.isValid()) return QStringLiteral("基準日を指定してください");
  if (s.Base < kFirstDate)
    return QStringLiteral("基準日は%1以降の日付を指定してください（%2）").arg(slash(kFirstDate), slash(s.Base));
  if (s.Base > kLastDate)
    return QStringLiteral("基準日は%1以前の日付を指定してください（%2）").arg(slash(kLastDate), slash(s.Base));
  // Every day set must be a real date: day 1 of a base on day 5 lies four days earlier.
  const QDate first = s.Base.addDays(1 - s.BaseDay), last = s.Base.addDays(kDays - s.BaseDay);
  // Base 1900-01-03 on day 5 gives first = Base - 4 days = 1899-12-30, which is refused.
  if (first < kFirstDate)
    return QStringLiteral("第1日が%1になり、%2より前になります。基準日か列を見直してください")
        .arg(slash(first), slash(kFirstDate));
  // last = Base + (28 - BaseDay) days; Base 9999-12-31 on day 1 would end 27 days past it.
  if (last > kLastDate)
    return QStringLiteral("第28日が%1を過ぎます。基準日か列を見直してください").arg(slash(kLastDate));
  if (s.Labels == DayLabels::Surgery && s.BaseLabel.trimmed().isEmpty())
    return QStringLiteral("基準日の日付説明を選択してください");
  return {};
}

// BaseDay 5 and Base March 10 give day 1 = March 6 and day 28 = April 2.
QDate PlanDayDate(const PlanDateSetting& s, int d) { return s.Base.addDays(d - s.BaseDay); }

QString PlanDayLabel(const PlanDateSetting& s, int d) {
  QString label;
  switch (s.Labels) {
    case DayLabels::None:
      return {};
    case DayLabels::Surgery:
      // With BaseDay 5, day 2 reads 術前3日 and day 7 reads 術後2日目.
      if (d < s.BaseDay)
        label = QStringLiteral("術前%1日").arg(s.BaseDay - d);
      else if (d == s.BaseDay)
        label = s.BaseLabel.trimmed();
      else
        label = QStringLiteral("術後%1日目").arg(d - s.BaseDay);
      break;
    case DayLabels::Admission:
      label = QStringLiteral("入院%1日目").arg(d);
      break;
  }
  // Cut to 20 Shift-JIS bytes.
  return text::sjisLeft(label, kLabelBytes);
}

QVariantMap PlanDateValues(const PlanDateSetting& s, const QVariantMap& Header) {
  QVariantMap out;
  if (!CheckPlanDateSetting(s).isEmpty()) return out;
  for (int d = 1; d <= kDays; ++d) {
    const QString df = field("日付", d), lf = field("日付説明", d);
    // The explanation test does not trim, so an explanation of blanks counts as set and is kept.
    if (!s.OnlyEmpty || !db::IsDateSet(Header.value(df))) out.insert(df, PlanDayDate(s, d));
    if (s.Labels != DayLabels::None && (!s.OnlyEmpty || Header.value(lf).toString().isEmpty()))
      out.insert(lf, PlanDayLabel(s, d));
  }
  return out;
}

// The stored text is trimmed, the Label is not; the lowest matching day wins.
int DayLabelled(const QVariantMap& Header, const QString& Label) {
  for (int d = 1; d <= kDays; ++d)
    if (Header.value(field("日付説明", d)).toString().trimmed() == Label) return d;
  return 0;
}

int DefaultBaseDay(const QVariantMap& Header) {
  const int d = DayLabelled(Header, DefaultSurgeryLabel());
  return d > 0 ? d : 1;
}

QDate DefaultBaseDate(const QVariantMap& Header, int BaseDay) {
  if (BaseDay >= 1 && BaseDay <= kDays) {
    const QDate own = dateOf(Header.value(field("日付", BaseDay)));
    if (own.isValid()) return own;
  }
  const QDate admission = dateOf(Header.value(QStringLiteral("入院日")));
  if (admission.isValid()) {
    // qBound keeps an out-of-range BaseDay within 1 to 28; admission April 1 with day 5 gives
    // April 5.
    const QDate d = admission.addDays(qBound(1, BaseDay, kDays) - 1);
    if (d <= kLastDate) return d;
  }
  // Neither the day's own date nor a usable admission date exists.
  return QDate::currentDate();
}

QString PlanDayText(const QDate& Date) {
  // The Japanese locale makes ddd the one-kanji weekday.
  return QLocale(QLocale::Japanese, QLocale::Japan).toString(Date, QStringLiteral("yyyy/MM/dd(ddd)"));
}

}  // namespace lumera
