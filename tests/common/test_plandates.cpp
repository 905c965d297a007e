// A plan's 28 dates and day labels from one base date: the arithmetic across month, year and
// leap days, the labels around the base day, the days kept with only-empty, and the settings
// refused.
#include <gtest/gtest.h>

#include <QDate>
#include <QVariantMap>

#include "common/PlanDates.h"
#include "platform/db/db.h"
#include "platform/text/sjis.h"

using namespace lumera;

namespace {

QString f(const char* base, int d) { return QString::fromUtf8(base) + QString::number(d); }

PlanDateSetting setting(QDate base, int day, DayLabels labels = DayLabels::None, bool onlyEmpty = false) {
  PlanDateSetting s;
  s.Base = base;
  s.BaseDay = day;
  s.Labels = labels;
  s.OnlyEmpty = onlyEmpty;
  s.BaseLabel = DefaultSurgeryLabel();
  return s;
}

}  // namespace

TEST(PlanDates, ConsecutiveDaysAroundTheBaseDay) {
  const struct {
    QDate base;
    int baseDay, day;
    QDate expected;
  } cases[] = {
      // Base on day 5 across the turn of the year.
      {QDate(2026, 12, 28), 5, 1, QDate(2026, 12, 24)},
      {QDate(2026, 12, 28), 5, 5, QDate(2026, 12, 28)},
      {QDate(2026, 12, 28), 5, 8, QDate(2026, 12, 31)},
      {QDate(2026, 12, 28), 5, 9, QDate(2027, 1, 1)},
      {QDate(2026, 12, 28), 5, 28, QDate(2027, 1, 20)},
      // The leap day of a leap year is a day of its own; a common year goes on to March.
      {QDate(2028, 2, 27), 1, 3, QDate(2028, 2, 29)},
      {QDate(2028, 2, 27), 1, 4, QDate(2028, 3, 1)},
      {QDate(2027, 2, 27), 1, 3, QDate(2027, 3, 1)},
      // A base on the last day counts backwards, over the leap day too.
      {QDate(2028, 3, 10), 28, 1, QDate(2028, 2, 12)},
      {QDate(2028, 3, 10), 28, 18, QDate(2028, 2, 29)},
  };
  for (const auto& c : cases) {
    const PlanDateSetting s = setting(c.base, c.baseDay);
    ASSERT_TRUE(CheckPlanDateSetting(s).isEmpty());
    EXPECT_EQ(PlanDayDate(s, c.day), c.expected) << c.base.toString(Qt::ISODate).toStdString() << " day " << c.baseDay
                                                  << " → day " << c.day;
    EXPECT_EQ(PlanDateValues(s, {}).value(f("日付", c.day)).toDate(), c.expected);
  }
}

TEST(PlanDates, LabelsCountFromTheBaseDayOrFromAdmission) {
  const QDate base(2026, 12, 28);
  const struct {
    DayLabels kind;
    int baseDay, day;
    const char* expected;
  } cases[] = {
      {DayLabels::Surgery, 3, 1, "術前2日"},   {DayLabels::Surgery, 3, 2, "術前1日"},
      {DayLabels::Surgery, 3, 3, "手術日"},    {DayLabels::Surgery, 3, 4, "術後1日目"},
      {DayLabels::Surgery, 3, 28, "術後25日目"}, {DayLabels::Surgery, 28, 1, "術前27日"},
      {DayLabels::Surgery, 1, 1, "手術日"},    {DayLabels::Admission, 3, 1, "入院1日目"},
      {DayLabels::Admission, 3, 28, "入院28日目"}, {DayLabels::None, 3, 3, ""},
  };
  for (const auto& c : cases) {
    const PlanDateSetting s = setting(base, c.baseDay, c.kind);
    EXPECT_EQ(PlanDayLabel(s, c.day), QString::fromUtf8(c.expected)) << c.baseDay << "/" << c.day;
    const QVariantMap v = PlanDateValues(s, {});
    if (c.kind == DayLabels::None) {
      EXPECT_FALSE(v.contains(f("日付説明", c.day)));  // left as they are
    } else {
      EXPECT_EQ(v.value(f("日付説明", c.day)).toString(), QString::fromUtf8(c.expected));
    }
  }
}

TEST(PlanDates, ABaseDayLabelOverTheFieldIsCutWithoutSplittingACharacter) {
  const struct {
    const char* label;
    const char* expected;
  } cases[] = {
      {"手術日", "手術日"},
      // 20 bytes exactly stays whole.
      {"ＡＢＣＤＥＦＧＨＩＪ", "ＡＢＣＤＥＦＧＨＩＪ"},
      {"人工膝関節置換術の手術の日", "人工膝関節置換術の手"},
      // 19 one-byte characters leave no room for a two-byte one.
      {"Operation-day-19chr手術", "Operation-day-19chr"},
      {"ｵﾍﾟ日ｵﾍﾟ日ｵﾍﾟ日ｵﾍﾟ日ｵﾍﾟ日", "ｵﾍﾟ日ｵﾍﾟ日ｵﾍﾟ日ｵﾍﾟ日"},
  };
  for (const auto& c : cases) {
    PlanDateSetting s = setting(QDate(2026, 5, 1), 2, DayLabels::Surgery);
    s.BaseLabel = QString::fromUtf8(c.label);
    const QString got = PlanDateValues(s, {}).value(f("日付説明", 2)).toString();
    EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.label;
    EXPECT_LE(text::sjisLength(got), 20);
  }
}

TEST(PlanDates, OnlyEmptyKeepsWhatIsSetAndFillsTheRest) {
  QVariantMap header;
  header.insert(f("日付", 3), QDate(2026, 1, 9));
  header.insert(f("日付説明", 3), QStringLiteral("手術日"));
  header.insert(f("日付", 4), db::ZeroDate());  // the zero date is no date
  header.insert(f("日付説明", 5), QString());
  const PlanDateSetting s = setting(QDate(2026, 2, 1), 1, DayLabels::Admission, true);
  const QVariantMap v = PlanDateValues(s, header);
  EXPECT_FALSE(v.contains(f("日付", 3)));
  EXPECT_FALSE(v.contains(f("日付説明", 3)));
  EXPECT_EQ(v.value(f("日付", 4)).toDate(), QDate(2026, 2, 4));
  EXPECT_EQ(v.value(f("日付説明", 5)).toString(), QStringLiteral("入院5日目"));
  EXPECT_EQ(v.value(f("日付", 28)).toDate(), QDate(2026, 2, 28));
  EXPECT_EQ(v.size(), 27 * 2);

  // Overwriting replaces them all.
  const QVariantMap all = PlanDateValues(setting(QDate(2026, 2, 1), 1, DayLabels::Admission), header);
  EXPECT_EQ(all.value(f("日付", 3)).toDate(), QDate(2026, 2, 3));
  EXPECT_EQ(all.value(f("日付説明", 3)).toString(), QStringLiteral("入院3日目"));
}

TEST(PlanDates, SettingsThatCannotBeAppliedAreRefusedInJapanese) {
  const struct {
    QDate base;
    int day;
    DayLabels labels;
    const char* label;
    const char* message;
  } cases[] = {
      {QDate(1899, 12, 31), 1, DayLabels::None, "", "基準日は1900/1/1以降の日付を指定してください（1899/12/31）"},
      // The base is a real date, but day 1 would fall on the zero date.
      {QDate(1900, 1, 3), 5, DayLabels::None, "", "第1日が1899/12/30になり、1900/1/1より前になります。基準日か列を見直してください"},
      {QDate(2026, 12, 28), 0, DayLabels::None, "", "基準日の列は1～28の数字で指定してください"},
      {QDate(2026, 12, 28), 29, DayLabels::None, "", "基準日の列は1～28の数字で指定してください"},
      {QDate(), 1, DayLabels::None, "", "基準日を指定してください"},
      {QDate(9999, 12, 20), 1, DayLabels::None, "", "第28日が9999/12/31を過ぎます。基準日か列を見直してください"},
      {QDate(2026, 12, 28), 3, DayLabels::Surgery, "  ", "基準日の日付説明を選択してください"},
  };
  for (const auto& c : cases) {
    PlanDateSetting s = setting(c.base, c.day, c.labels);
    s.BaseLabel = QString::fromUtf8(c.label);
    EXPECT_EQ(CheckPlanDateSetting(s), QString::fromUtf8(c.message));
    EXPECT_TRUE(PlanDateValues(s, {}).isEmpty());
  }
  // The first base day 1 can take.
  EXPECT_TRUE(CheckPlanDateSetting(setting(QDate(1900, 1, 1), 1)).isEmpty());
}

TEST(PlanDates, DefaultsFollowTheOperationDayThenTheAdmission) {
  const QDate today = QDate::currentDate();
  QVariantMap none;
  EXPECT_EQ(DefaultBaseDay(none), 1);
  EXPECT_EQ(DefaultBaseDate(none, 1), today);

  QVariantMap admitted;
  admitted.insert("入院日", QDate(2026, 4, 6));
  EXPECT_EQ(DefaultBaseDay(admitted), 1);
  EXPECT_EQ(DefaultBaseDate(admitted, 1), QDate(2026, 4, 6));
  // A zero admission date is no admission date.
  admitted.insert("入院日", db::ZeroDate());
  EXPECT_EQ(DefaultBaseDate(admitted, 1), today);

  // The operation day: its column, and the date it has; without one, day 1 is the admission.
  QVariantMap operated;
  operated.insert("入院日", QDate(2026, 4, 6));
  operated.insert(f("日付説明", 3), QStringLiteral("手術日"));
  EXPECT_EQ(DefaultBaseDay(operated), 3);
  EXPECT_EQ(DefaultBaseDate(operated, 3), QDate(2026, 4, 8));
  operated.insert(f("日付", 3), QDate(2026, 4, 10));
  EXPECT_EQ(DefaultBaseDate(operated, 3), QDate(2026, 4, 10));
}
