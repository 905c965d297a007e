#include "platform/ui/CheckDatePicker.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>

#include "platform/text/kana.h"
#include "platform/ui/fields.h"

namespace lumera::ui {

namespace {

// Full-width digits pasted into the box are read as the digits they are.
class AsciiDateEdit : public QDateEdit {
 public:
  using QDateEdit::QDateEdit;
  QValidator::State validate(QString& input, int& pos) const override {
    input = text::fullWidthToAscii(input);
    return QDateEdit::validate(input, pos);
  }
  void fixup(QString& input) const override {
    input = text::fullWidthToAscii(input);
    QDateEdit::fixup(input);
  }
};

}  // namespace

CheckDatePicker::CheckDatePicker(QWidget* parent) : QWidget(parent) {
  check_ = new QCheckBox(this);
  check_->setObjectName(QStringLiteral("check"));
  edit_ = new AsciiDateEdit(QDate::currentDate(), this);
  edit_->setObjectName(QStringLiteral("edit"));
  edit_->setCalendarPopup(true);
  edit_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  // The zero date of the data (30 December 1899) must be showable.
  edit_->setMinimumDate(QDate(1899, 12, 30));
  edit_->calendarWidget()->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  edit_->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  MakeAsciiField(edit_);

  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  lay->addWidget(check_);
  lay->addWidget(edit_, 1);
  setFocusProxy(edit_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  connect(check_, &QCheckBox::toggled, this, [this](bool on) {
    updateLook();
    Q_EMIT checkedChanged(on);
    emitValueIfChanged();
  });
  connect(check_, &QCheckBox::clicked, this, &CheckDatePicker::clicked);
  connect(edit_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    // A date the user chooses is a date the user means.
    const bool byUser = quiet_ == 0;
    if (byUser && !check_->isChecked()) check_->setChecked(true);
    Q_EMIT dateChanged(d);
    emitValueIfChanged();
    if (byUser) Q_EMIT dateEdited(d);
  });
  edit_->installEventFilter(this);
  for (QObject* c : edit_->children())
    if (c->isWidgetType()) c->installEventFilter(this);
  lastValue_ = value();
  updateLook();
}

QDate CheckDatePicker::date() const { return edit_->date(); }

void CheckDatePicker::setDate(const QDate& d) {
  if (!d.isValid()) return;
  ++quiet_;
  edit_->setDate(d);
  --quiet_;
}

bool CheckDatePicker::isChecked() const { return check_->isChecked(); }

void CheckDatePicker::setChecked(bool on) { check_->setChecked(on); }

QDate CheckDatePicker::value() const { return check_->isChecked() ? edit_->date() : QDate(); }

void CheckDatePicker::setValue(const QDate& d) {
  if (d.isValid()) {
    setDate(d);
    setChecked(true);
  } else {
    setChecked(false);
  }
}

QString CheckDatePicker::displayFormat() const { return edit_->displayFormat(); }

void CheckDatePicker::setDisplayFormat(const QString& format) { edit_->setDisplayFormat(format); }

void CheckDatePicker::emitValueIfChanged() {
  const QDate v = value();
  if (v == lastValue_) return;
  lastValue_ = v;
  Q_EMIT valueChanged(v);
}

void CheckDatePicker::updateLook() {
  // An unchecked date is shown greyed, like a disabled one, but stays editable: typing a date
  // is one way of checking the box. Only the date's text is greyed: the calendar it opens
  // shows its days as usual, since choosing one is the other way of checking the box.
  QLineEdit* text = edit_->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
  if (!text) return;
  QPalette pal = palette();
  if (!check_->isChecked()) {
    pal.setColor(QPalette::Active, QPalette::Text, pal.color(QPalette::Disabled, QPalette::Text));
    pal.setColor(QPalette::Inactive, QPalette::Text, pal.color(QPalette::Disabled, QPalette::Text));
  }
  text->setPalette(pal);
}

void CheckDatePicker::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) updateLook();
}

bool CheckDatePicker::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
    Q_EMIT clicked();
  return QWidget::eventFilter(watched, e);
}

}  // namespace lumera::ui
