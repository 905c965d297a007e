#pragma once
// All 28 dates of a plan from one base date: the day column the base date falls on (the
// admission or the operation day) and the consecutive calendar days around it, with day labels
// counted from that day. The plan editor's "日付一括設定" and "lumeractl plan dates" both set a
// plan's dates through this piece, so that a plan moved by either reads the same.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace lumera {

// What the date explanations of the days are filled with.
enum class DayLabels {
  None,       // left as they are
  Surgery,    // "術前n日" before the base day, the base day's own label, "術後n日目" after it
  Admission,  // "入院n日目", day 1 being 入院1日目
};

struct PlanDateSetting {
  QDate Base;            // the date of day BaseDay
  int BaseDay = 1;       // the day column 1 … 28 the base date falls on
  bool OnlyEmpty = false;  // keep the dates (and explanations) already set; fill only the others
  DayLabels Labels = DayLabels::None;
  QString BaseLabel;     // the base day's own label with Surgery ("手術日")
};

// The base day's label a nurse expects for an operation.
QString DefaultSurgeryLabel();

// A Japanese message saying what is wrong with the setting, or an empty text when it can be
// applied: a base date missing or before 1900, a day outside 1 … 28, a first or last day that
// would fall outside the dates a plan can hold, an empty base-day label with Surgery.
QString CheckPlanDateSetting(const PlanDateSetting& Setting);

// The date of day d (1 … 28) under the setting.
QDate PlanDayDate(const PlanDateSetting& Setting, int d);
// The label of day d under the setting, cut to the width of the field; empty with None.
QString PlanDayLabel(const PlanDateSetting& Setting, int d);

// The header fields 日付d and 日付説明d to store, from the header's current values (field →
// value, as the plan header holds them). With OnlyEmpty a day keeps a date already set (one after
// the zero date) and a non-empty explanation. Empty when the setting is refused.
QVariantMap PlanDateValues(const PlanDateSetting& Setting, const QVariantMap& Header);

// The day whose explanation is the given label (the first of them), 0 when none has it.
int DayLabelled(const QVariantMap& Header, const QString& Label);
// The day column a base date is on when nobody says otherwise: the operation day when the plan
// has one (its explanation is the surgery label), else day 1.
int DefaultBaseDay(const QVariantMap& Header);
// The base date offered for that day: the date the plan already has on it; else, counting day 1
// as the admission day, the admission date moved to that day; else today.
QDate DefaultBaseDate(const QVariantMap& Header, int BaseDay);

// "2026/12/24(木)": how the dialog and the command show a day's date.
QString PlanDayText(const QDate& Date);

}  // namespace lumera
