/*
 * Dialog that gathers how a 28-day plan's dates are to be filled in one go: a base date and the
 * day column it falls on, whether dates already set are replaced, and which kind of day
 * explanations to write. SetPlan loads defaults from a plan header and a list of explanations.
 * Setting reads the controls into a PlanDateSetting. Every edit reruns updatePreview, which passes
 * that setting to CheckPlanDateSetting and shows either the returned message or the first and last
 * dates with sample labels. OK runs the same check again and accepts only when the message is
 * empty.
 */
#include "careplot/DateBatch.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "careplot/CareplotWidgets.h"
#include "platform/db/db.h"
#include "platform/ui/CheckDatePicker.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fields.h"
#include "platform/ui/windows.h"

namespace lumera {

namespace {

// Used both as the window caption (after the prefix SmallDialogLook adds) and as the banner text.
const QString kTitle = QStringLiteral("日付一括設定");

QLabel* label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

QFrame* box(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setFrameShape(QFrame::StyledPanel);
  return f;
}

// Adds db::IsDateSet over the header's keys 日付1 to 日付28; a header whose first five date fields are
// set gives 5. Missing keys yield an empty QVariant.
int datesSet(const QVariantMap& header) {
  int n = 0;
  for (int d = 1; d <= 28; ++d) n += db::IsDateSet(header.value(QStringLiteral("日付%1").arg(d)));
  return n;
}

}  // namespace

// Only the title hint is given under CustomizeWindowHint, so the title bar offers no close or
// min/max buttons where the platform honours hints; the buttons or Esc close the dialog.
TFormDateBatch::TFormDateBatch(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormDateBatch"));
  auto* title = careplot::SmallDialogLook(this, kTitle);

  // ---- the base: a date and the day column it falls on ----
  auto* base = box(this);
  DTPKijunBi = new ui::CheckDatePicker(base);
  DTPKijunBi->setObjectName(QStringLiteral("DTPKijunBi"));
  DTPKijunBi->setDisplayFormat(QStringLiteral("yyyy/M/d"));
  // A base date is always given: the box that would say "no date" is not offered.
  DTPKijunBi->setChecked(true);
  DTPKijunBi->checkBox()->hide();
  DTPKijunBi->setMinimumWidth(130);
  // Two ASCII characters cap the column at two digits. No range check is made here; the value
  // reaches CheckPlanDateSetting only through Setting.
  EditKijunDay = new QLineEdit(base);
  EditKijunDay->setObjectName(QStringLiteral("EditKijunDay"));
  EditKijunDay->setMaxLength(2);
  EditKijunDay->setFixedWidth(44);
  EditKijunDay->setAlignment(Qt::AlignRight);
  ui::MakeAsciiField(EditKijunDay);
  auto* dayNote = new QLabel(QStringLiteral("（1～28。第1日＝1週目の1列目）"), base);
  careplot::SetCaptionColor(dayNote, QColor(0x5B, 0x67, 0x75));
  auto* bg = new QGridLayout(base);
  bg->setContentsMargins(14, 10, 14, 10);
  bg->setHorizontalSpacing(8);
  bg->setVerticalSpacing(8);
  bg->addWidget(label(QStringLiteral("基準日"), base), 0, 0);
  bg->addWidget(DTPKijunBi, 0, 1, 1, 3, Qt::AlignLeft);
  bg->addWidget(label(QStringLiteral("基準日の列"), base), 1, 0);
  auto* dayRow = new QHBoxLayout;
  dayRow->setSpacing(4);
  dayRow->addWidget(new QLabel(QStringLiteral("第"), base));
  dayRow->addWidget(EditKijunDay);
  dayRow->addWidget(new QLabel(QStringLiteral("日"), base));
  dayRow->addSpacing(6);
  dayRow->addWidget(dayNote);
  dayRow->addStretch();
  bg->addLayout(dayRow, 1, 1, 1, 3);
  bg->setColumnStretch(3, 1);

  // ---- dates already set ----
  auto* kept = box(this);
  RadioButtonOverwrite = new QRadioButton(QStringLiteral("設定済みの日付も置き換える"), kept);
  RadioButtonOverwrite->setObjectName(QStringLiteral("RadioButtonOverwrite"));
  RadioButtonOnlyEmpty = new QRadioButton(QStringLiteral("未設定の日付だけ設定する"), kept);
  RadioButtonOnlyEmpty->setObjectName(QStringLiteral("RadioButtonOnlyEmpty"));
  RadioButtonOverwrite->setChecked(true);
  // Each choice gets its own group, so the two "dates" buttons and the three "explanations"
  // buttons are exclusive only among themselves.
  auto* keptGroup = new QButtonGroup(kept);
  keptGroup->addButton(RadioButtonOverwrite);
  keptGroup->addButton(RadioButtonOnlyEmpty);
  auto* kg = new QGridLayout(kept);
  kg->setContentsMargins(14, 10, 14, 10);
  kg->setHorizontalSpacing(8);
  kg->setVerticalSpacing(6);
  kg->addWidget(label(QStringLiteral("日付"), kept), 0, 0);
  kg->addWidget(RadioButtonOverwrite, 0, 1);
  kg->addWidget(RadioButtonOnlyEmpty, 1, 1);
  kg->setColumnStretch(2, 1);

  // ---- date explanations ----
  auto* labels = box(this);
  RadioButtonLabelNone = new QRadioButton(QStringLiteral("変更しない"), labels);
  RadioButtonLabelNone->setObjectName(QStringLiteral("RadioButtonLabelNone"));
  RadioButtonLabelSurgery = new QRadioButton(QStringLiteral("術前n日 ／ 基準日："), labels);
  RadioButtonLabelSurgery->setObjectName(QStringLiteral("RadioButtonLabelSurgery"));
  RadioButtonLabelAdmission = new QRadioButton(QStringLiteral("入院n日目（第1日が入院1日目）"), labels);
  RadioButtonLabelAdmission->setObjectName(QStringLiteral("RadioButtonLabelAdmission"));
  RadioButtonLabelNone->setChecked(true);
  auto* labelGroup = new QButtonGroup(labels);
  for (QRadioButton* r : {RadioButtonLabelNone, RadioButtonLabelSurgery, RadioButtonLabelAdmission}) labelGroup->addButton(r);
  // The combo is editable but NoInsert, so typed text is not added to the list and currentText
  // returns the edited text. The typed text is limited to 20 bytes.
  ComboKijunLabel = new QComboBox(labels);
  ComboKijunLabel->setObjectName(QStringLiteral("ComboKijunLabel"));
  ComboKijunLabel->setEditable(true);
  ComboKijunLabel->setInsertPolicy(QComboBox::NoInsert);
  ComboKijunLabel->setMinimumWidth(140);
  careplot::LimitBytes(ComboKijunLabel->lineEdit(), 20);
  careplot::RoomyListRows(ComboKijunLabel);
  auto* surgeryRow = new QHBoxLayout;
  surgeryRow->setSpacing(4);
  surgeryRow->addWidget(RadioButtonLabelSurgery);
  surgeryRow->addWidget(ComboKijunLabel);
  surgeryRow->addWidget(new QLabel(QStringLiteral("／ 術後n日目"), labels));
  surgeryRow->addStretch();
  auto* lg = new QGridLayout(labels);
  lg->setContentsMargins(14, 10, 14, 10);
  lg->setHorizontalSpacing(8);
  lg->setVerticalSpacing(6);
  lg->addWidget(label(QStringLiteral("日付説明"), labels), 0, 0);
  lg->addWidget(RadioButtonLabelNone, 0, 1);
  lg->addLayout(surgeryRow, 1, 1);
  lg->addWidget(RadioButtonLabelAdmission, 2, 1);
  lg->setColumnStretch(2, 1);
  // The three boxes' labels in one column.
  const int labelW = fontMetrics().horizontalAdvance(QStringLiteral("基準日の列")) + 4;
  for (QGridLayout* g : {bg, kg, lg}) g->setColumnMinimumWidth(0, labelW);

  // ---- what OK will set ----
  LabelPreview = new QLabel(this);
  LabelPreview->setObjectName(QStringLiteral("LabelPreview"));
  LabelPreview->setWordWrap(true);
  LabelPreview->setMinimumHeight(3 * LabelPreview->fontMetrics().lineSpacing() + 8);
  LabelPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LabelPreview->setTextFormat(Qt::PlainText);

  BitBtnOK = new QPushButton(QStringLiteral("設定"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnOK->setDefault(true);
  BitBtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
  for (QPushButton* b : {BitBtnOK, BitBtnCancel}) b->setMinimumSize(100, 30);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  outer->setSpacing(10);
  outer->addWidget(title);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(14, 0, 14, 0);
  body->setSpacing(10);
  body->addWidget(base);
  body->addWidget(kept);
  body->addWidget(labels);
  body->addWidget(LabelPreview);
  body->addLayout(buttons);
  outer->addLayout(body);
  // The dialog takes the layout's size and cannot be resized, but is never narrower than 460.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  setMinimumWidth(460);

  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Every control that feeds Setting reruns the preview. textChanged and dateChanged also fire on
  // programmatic changes, so the setters in SetPlan refresh it as well.
  connect(DTPKijunBi, &ui::CheckDatePicker::dateChanged, this, [this] { updatePreview(); });
  connect(EditKijunDay, &QLineEdit::textChanged, this, [this] { updatePreview(); });
  connect(ComboKijunLabel, &QComboBox::currentTextChanged, this, [this] { updatePreview(); });
  for (QRadioButton* r : {RadioButtonOverwrite, RadioButtonOnlyEmpty, RadioButtonLabelNone, RadioButtonLabelSurgery,
                          RadioButtonLabelAdmission})
    connect(r, &QRadioButton::toggled, this, [this] { updatePreview(); });
  // Choosing the operation day's label is choosing that kind of labels.
  connect(ComboKijunLabel, &QComboBox::activated, this, [this] { RadioButtonLabelSurgery->setChecked(true); });
  // textEdited fires only for typing, not for setEditText in SetPlan, so loading a plan does not
  // switch the choice to the surgery labels.
  connect(ComboKijunLabel->lineEdit(), &QLineEdit::textEdited, this,
          [this] { RadioButtonLabelSurgery->setChecked(true); });
  // Fills the preview before SetPlan is ever called.
  updatePreview();
}

// The base day is computed first because the default base date is derived from it. findText needs
// an exact match. When the default label is missing, index −1 clears the selection and setEditText
// still puts the label in the field.
void TFormDateBatch::SetPlan(const QVariantMap& Header, const QStringList& Explanations) {
  header_ = Header;
  const int day = DefaultBaseDay(Header);
  DTPKijunBi->setDate(DefaultBaseDate(Header, day));
  DTPKijunBi->setChecked(true);
  EditKijunDay->setText(QString::number(day));
  ComboKijunLabel->clear();
  ComboKijunLabel->addItems(Explanations);
  const QString surgery = DefaultSurgeryLabel();
  const int i = ComboKijunLabel->findText(surgery);
  ComboKijunLabel->setCurrentIndex(i);
  if (i < 0) ComboKijunLabel->setEditText(surgery);
  // With five dates set, the option reads "…（設定済み 5 日はそのまま）".
  RadioButtonOnlyEmpty->setText(QStringLiteral("未設定の日付だけ設定する（設定済み %1 日はそのまま）").arg(datesSet(Header)));
  updatePreview();
}

// Empty or non-numeric day text gives 0; " 7 " trims to 7, while "3a" gives 0. The surgery choice
// wins over admission, and None is the fallback. BaseLabel is read even when the surgery labels
// are not chosen.
PlanDateSetting TFormDateBatch::Setting() const {
  PlanDateSetting s;
  s.Base = DTPKijunBi->date();
  bool ok = false;
  s.BaseDay = EditKijunDay->text().trimmed().toInt(&ok);
  if (!ok) s.BaseDay = 0;
  s.OnlyEmpty = RadioButtonOnlyEmpty->isChecked();
  s.Labels = RadioButtonLabelSurgery->isChecked()     ? DayLabels::Surgery
             : RadioButtonLabelAdmission->isChecked() ? DayLabels::Admission
                                                      : DayLabels::None;
  s.BaseLabel = ComboKijunLabel->currentText().trimmed();
  return s;
}

// A non-empty message from the check is shown in dark red in place of the preview; otherwise navy
// text shows the dates of days 1 and 28.
void TFormDateBatch::updatePreview() {
  const PlanDateSetting s = Setting();
  const QString wrong = CheckPlanDateSetting(s);
  careplot::SetCaptionColor(LabelPreview, wrong.isEmpty() ? QColor(0x1F, 0x3A, 0x68) : QColor(0xA0, 0x1E, 0x1E));
  if (!wrong.isEmpty()) {
    LabelPreview->setText(wrong);
    return;
  }
  QString text = QStringLiteral("第1日 %1 ～ 第28日 %2")
                     .arg(PlanDayText(PlanDayDate(s, 1)), PlanDayText(PlanDayDate(s, 28)));
  if (s.Labels != DayLabels::None) {
    // Sample days are 1, the base day and 28, without repeats: base day 1 or 28 gives {1, 28}, and
    // base day 10 gives {1, 10, 28}.
    QList<int> days{1};
    if (s.BaseDay != 1) days << s.BaseDay;
    if (s.BaseDay != 28) days << 28;
    QStringList shown;
    for (int d : days) shown << QStringLiteral("第%1日「%2」").arg(d).arg(PlanDayLabel(s, d));
    text += QStringLiteral("\n日付説明：") + shown.join(QStringLiteral(" … "));
  }
  LabelPreview->setText(text);
}

// The check runs again here rather than trusting the preview; a failure shows an error box and
// leaves the dialog open.
void TFormDateBatch::BitBtnOKClick() {
  // Taking the focus ends the edit of whatever field was being typed in.
  BitBtnOK->setFocus();
  const QString wrong = CheckPlanDateSetting(Setting());
  if (!wrong.isEmpty()) {
    ui::Dialogs::error(this, wrong);
    return;
  }
  accept();
}

// Centring happens after the base show, on every show. The day field gets focus with its text
// selected, so typing replaces the default.
void TFormDateBatch::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (parentWidget()) ui::CenterOver(this, parentWidget());
  EditKijunDay->setFocus();
  EditKijunDay->selectAll();
}

}  // namespace lumera
