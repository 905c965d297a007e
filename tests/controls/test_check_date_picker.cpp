// The date picker with a check box.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/CheckDatePicker.h"
#include "platform/ui/fields.h"
#include "tests/support/testenv.h"

using lumera::ui::CheckDatePicker;

// An unchecked picker has a null value() while date() still holds a shown date, so callers must
// read value() to learn whether a date was given.
TEST(CheckDatePicker, UncheckedMeansNoDate) {
  const lumera::test::DaySpan days;
  CheckDatePicker p;
  EXPECT_FALSE(p.isChecked());
  EXPECT_TRUE(p.value().isNull());
  EXPECT_TRUE(days.covers(p.date())) << "an empty picker still shows today";

  // A leap day is used so that the date must be kept exactly through setValue, unchecking and
  // checking again.
  const QDate d(2004, 2, 29);
  p.setValue(d);
  EXPECT_TRUE(p.isChecked());
  EXPECT_EQ(p.value(), d);

  // Unchecking keeps the shown date but gives no value; checking again gives that date.
  p.setChecked(false);
  EXPECT_TRUE(p.value().isNull());
  EXPECT_EQ(p.date(), d);
  p.setChecked(true);
  EXPECT_EQ(p.value(), d);

  // Setting a null value unchecks the picker but leaves the shown date at d rather than resetting
  // it to today.
  p.setValue(QDate());
  EXPECT_FALSE(p.isChecked());
  EXPECT_EQ(p.date(), d);
}

TEST(CheckDatePicker, DateSetByCodeStaysUncheckedButAUserDateChecks) {
  CheckDatePicker p;
  QSignalSpy edited(&p, &CheckDatePicker::dateEdited);
  QSignalSpy values(&p, &CheckDatePicker::valueChanged);
  // A date set by code moves only the shown date: the box stays unchecked, and neither dateEdited
  // nor valueChanged fires.
  p.setDate(QDate(2004, 4, 1));
  EXPECT_FALSE(p.isChecked());
  EXPECT_EQ(edited.count(), 0);
  EXPECT_EQ(values.count(), 0);

  // As the user typing or choosing in the calendar.
  p.dateEdit()->setDate(QDate(2004, 4, 2));
  // A change made through the inner edit counts as the user's: it checks the box and fires each
  // signal once.
  EXPECT_TRUE(p.isChecked());
  EXPECT_EQ(p.value(), QDate(2004, 4, 2));
  ASSERT_EQ(edited.count(), 1);
  ASSERT_EQ(values.count(), 1);
  // valueChanged carries the new date as its first argument.
  EXPECT_EQ(values.at(0).at(0).toDate(), QDate(2004, 4, 2));
}

TEST(CheckDatePicker, ClickOnTheCheckBoxTogglesAndReports) {
  const lumera::test::DaySpan days;
  CheckDatePicker p;
  p.show();
  QSignalSpy clicked(&p, &CheckDatePicker::clicked);
  QSignalSpy values(&p, &CheckDatePicker::valueChanged);
  // The first click checks the box and reports the date an empty picker shows, today. The second
  // click unchecks it and fires valueChanged again, leaving a null value.
  QTest::mouseClick(p.checkBox(), Qt::LeftButton);
  EXPECT_TRUE(p.isChecked());
  EXPECT_EQ(clicked.count(), 1);
  ASSERT_EQ(values.count(), 1);
  EXPECT_TRUE(days.covers(values.at(0).at(0).toDate()));
  QTest::mouseClick(p.checkBox(), Qt::LeftButton);
  EXPECT_TRUE(p.value().isNull());
  EXPECT_EQ(values.count(), 2);
}

TEST(CheckDatePicker, ShowsTheGivenFormat) {
  CheckDatePicker p;
  p.setDate(QDate(2004, 3, 7));
  // yy gives a two-digit year, M and d drop leading zeros and MM and dd keep them, so 2004-03-07
  // shows as "04/3/7", "2004/3/7" and "2004/03/07".
  const std::pair<QString, QString> formats[] = {
      {QStringLiteral("yy/M/d"), QStringLiteral("04/3/7")},
      {QStringLiteral("yyyy/M/d"), QStringLiteral("2004/3/7")},
      {QStringLiteral("yyyy/MM/dd"), QStringLiteral("2004/03/07")},
  };
  for (const auto& [f, text] : formats) {
    p.setDisplayFormat(f);
    EXPECT_EQ(p.dateEdit()->text(), text) << f.toStdString();
  }
  // The zero date of the data can be shown.
  p.setValue(QDate(1899, 12, 30));
  EXPECT_EQ(p.value(), QDate(1899, 12, 30));
}

TEST(CheckDatePicker, OnlyTheDateOfAnUncheckedPickerIsGreyed) {
  CheckDatePicker p;
  p.show();
  // The greying is read from the date edit's own line edit, a direct child, not from the picker.
  auto* text = p.dateEdit()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(text, nullptr);
  const QColor normal = p.palette().color(QPalette::Active, QPalette::Text);
  const QColor greyed = p.palette().color(QPalette::Disabled, QPalette::Text);
  // If the style used one colour for both groups, the checks below could not tell a greyed date
  // from a normal one.
  ASSERT_NE(normal, greyed);
  EXPECT_EQ(text->palette().color(QPalette::Active, QPalette::Text), greyed);
  // Its calendar shows the days as choosable, as they are.
  QCalendarWidget* calendar = p.dateEdit()->calendarWidget();
  // The calendar keeps the normal text colour in both the Active and Inactive groups, so its days
  // are not shown as disabled.
  EXPECT_EQ(calendar->palette().color(QPalette::Active, QPalette::Text), normal);
  EXPECT_EQ(calendar->palette().color(QPalette::Inactive, QPalette::Text), normal);
  p.setChecked(true);
  EXPECT_EQ(text->palette().color(QPalette::Active, QPalette::Text), normal);
}

TEST(CheckDatePicker, TakesNoInputMethodAndReadsPastedFullWidthDigits) {
  CheckDatePicker p;
  p.show();
  EXPECT_FALSE(lumera::ui::TakesInputMethod(p.dateEdit()));
  auto* line = p.dateEdit()->findChild<QLineEdit*>();
  ASSERT_TRUE(line);
  EXPECT_FALSE(lumera::ui::TakesInputMethod(line));
  p.dateEdit()->setFocus();
  // Full-width digits from the clipboard are read as ordinary ones, and pasting counts as a user
  // edit, so the picker checks itself.
  QApplication::clipboard()->setText(QStringLiteral("２０２６/０３/０５"));
  line->selectAll();
  line->paste();
  EXPECT_EQ(p.date(), QDate(2026, 3, 5)) << line->text().toStdString();
  EXPECT_TRUE(p.isChecked());
}
