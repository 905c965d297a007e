#pragma once
// Date picker with a check box: unchecked means "no date".
#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

namespace lumera::ui {

// The box shows a date at all times (today's, for a fresh picker) and the check box says
// whether that date counts. Choosing or typing a date checks the box.
class CheckDatePicker : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateChanged)
  Q_PROPERTY(bool checked READ isChecked WRITE setChecked NOTIFY checkedChanged)
  // The date when checked, a null date when not: what a record stores. Writing a null date
  // unchecks and keeps the shown date; writing a valid date shows and checks it.
  Q_PROPERTY(QDate value READ value WRITE setValue NOTIFY valueChanged USER true)
  Q_PROPERTY(QString displayFormat READ displayFormat WRITE setDisplayFormat)

 public:
  explicit CheckDatePicker(QWidget* parent = nullptr);

  QDate date() const;
  void setDate(const QDate& d);
  bool isChecked() const;
  void setChecked(bool on);
  QDate value() const;
  void setValue(const QDate& d);
  QString displayFormat() const;
  void setDisplayFormat(const QString& format);

  QCheckBox* checkBox() const { return check_; }
  QDateEdit* dateEdit() const { return edit_; }

 Q_SIGNALS:
  // The shown date changed (by the user or by code).
  void dateChanged(const QDate& date);
  // The check box changed (by the user or by code).
  void checkedChanged(bool checked);
  void valueChanged(const QDate& value);
  // The user changed the date (typing or the calendar); the box is checked by then.
  void dateEdited(const QDate& date);
  // The user clicked the check box or the date field.
  void clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void updateLook();
  void emitValueIfChanged();

  QCheckBox* check_;
  QDateEdit* edit_;
  QDate lastValue_;
  int quiet_ = 0;  // > 0 while code changes the date, so that it does not check the box
};

}  // namespace lumera::ui
