/*
 * Builds and runs the admission / update dialog. The editor passes a TUpdateInfo through SetInfo.
 * Each time the dialog is shown, FormShow copies those values into the date pickers and edits and
 * switches the updater fields on or off by plan mode. After OK, HeaderValues reads the controls
 * back as header field → value, turning any unset date into the zero date.
 */
#include "careplot/UpdateInfoInput.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "careplot/CareplotWidgets.h"
#include "platform/db/db.h"
#include "platform/ui/CheckDatePicker.h"
#include "platform/ui/windows.h"

namespace lumera {

namespace {

const QString kTitle = QStringLiteral("看護計画表 入退院・更新情報");
const QString kFormat = QStringLiteral("yyyy/MM/dd");

// The zero date marks "no date": only a valid date after it counts as set.
bool isSet(const QDate& d) { return d.isValid() && d > db::ZeroDate(); }

// A date typed as "YYYY/MM/DD"; the zero date when empty or unreadable.
QDate readDate(const QString& text) {
  const QDate d = QDate::fromString(text.trimmed(), kFormat);
  // Empty or unreadable text gives the zero date rather than an invalid QDate, the same "not set"
  // form the pickers report.
  return d.isValid() ? d : db::ZeroDate();
}

// Flat: no frame, no tab stop, the window's colour, read only.
void makeFlat(QLineEdit* e, bool flat) {
  e->setFrame(!flat);
  e->setReadOnly(flat);
  e->setFocusPolicy(flat ? Qt::NoFocus : Qt::StrongFocus);
  QPalette p = e->palette();
  // The flat colour is read from the edit's current parent, so the edit must already sit in its
  // layout's frame.
  p.setColor(QPalette::Base, flat ? e->parentWidget()->palette().color(QPalette::Window) : QColor(Qt::white));
  e->setPalette(p);
}

QLabel* label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

}  // namespace

TFormUpdateInfoInput::TFormUpdateInfoInput(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormUpdateInfoInput"));
  auto* title = careplot::SmallDialogLook(this, kTitle);

  const QString hint = QStringLiteral("日付を入力/有効にする時はチェックボックスをチェックします");
  auto picker = [&](const char* name) {
    auto* p = new ui::CheckDatePicker(this);
    p->setObjectName(QString::fromUtf8(name));
    p->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    p->setToolTip(hint);
    p->setMinimumWidth(150);
    return p;
  };
  DTPNyuinBI = picker("DTPNyuinBI");
  DTPTaiinYoteiBi = picker("DTPTaiinYoteiBi");
  DTPTaiinBi = picker("DTPTaiinBi");

  auto edit = [&](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromUtf8(name));
    e->setMinimumWidth(170);
    return e;
  };
  EditSakuseiSha = edit("EditSakuseiSha");
  // The creator and updater names are capped at 20 bytes.
  careplot::LimitBytes(EditSakuseiSha, 20);
  EditSakuseiBi = edit("EditSakuseiBi");
  EditKoshinSha = edit("EditKoshinSha");
  careplot::LimitBytes(EditKoshinSha, 20);
  EditKoshinBi = edit("EditKoshinBi");

  auto* dates = new QFrame(this);
  dates->setFrameShape(QFrame::StyledPanel);
  auto* dg = new QGridLayout(dates);
  dg->setContentsMargins(14, 10, 14, 10);
  dg->setHorizontalSpacing(10);
  dg->setVerticalSpacing(8);
  dg->addWidget(label(QStringLiteral("入院日"), dates), 0, 0);
  dg->addWidget(DTPNyuinBI, 0, 1);
  dg->addWidget(label(QStringLiteral("退院予定日"), dates), 1, 0);
  dg->addWidget(DTPTaiinYoteiBi, 1, 1);
  dg->addWidget(label(QStringLiteral("退院日"), dates), 2, 0);
  dg->addWidget(DTPTaiinBi, 2, 1);
  dg->setColumnStretch(2, 1);

  auto* people = new QFrame(this);
  people->setFrameShape(QFrame::StyledPanel);
  auto* pg = new QGridLayout(people);
  pg->setContentsMargins(14, 10, 14, 10);
  pg->setHorizontalSpacing(10);
  pg->setVerticalSpacing(8);
  LabelKoshinSha = label(QStringLiteral("更新者"), people);
  LabelKoshinSha->setObjectName(QStringLiteral("LabelKoshinSha"));
  LabelKoshinBi = label(QStringLiteral("更新日"), people);
  LabelKoshinBi->setObjectName(QStringLiteral("LabelKoshinBi"));
  pg->addWidget(label(QStringLiteral("作成者"), people), 0, 0);
  pg->addWidget(EditSakuseiSha, 0, 1);
  pg->addWidget(label(QStringLiteral("作成日"), people), 0, 2);
  pg->addWidget(EditSakuseiBi, 0, 3);
  pg->addWidget(LabelKoshinSha, 1, 0);
  pg->addWidget(EditKoshinSha, 1, 1);
  pg->addWidget(LabelKoshinBi, 1, 2);
  pg->addWidget(EditKoshinBi, 1, 3);
  EditSakuseiBi->setFixedWidth(100);
  EditKoshinBi->setFixedWidth(100);

  BitBtnOK = new QPushButton(QStringLiteral("更新"), this);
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
  body->addWidget(dates);
  body->addWidget(people);
  body->addLayout(buttons);
  outer->addLayout(body);
  // The dialog takes the size of its layout and can't be resized.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormUpdateInfoInput::SetInfo(const TUpdateInfo& Info) { info_ = Info; }

void TFormUpdateInfoInput::showEvent(QShowEvent* e) {
  // The controls are filled before the base class shows the dialog, so the old values never
  // appear.
  FormShow();
  QDialog::showEvent(e);
  if (parentWidget()) ui::CenterOver(this, parentWidget());
}

void TFormUpdateInfoInput::FormShow() {
  const QDate today = QDate::currentDate();
  const struct {
    ui::CheckDatePicker* picker;
    QDate value;
  } dates[] = {{DTPNyuinBI, info_.NyuinBi}, {DTPTaiinYoteiBi, info_.TaiinYoteiBi}, {DTPTaiinBi, info_.TaiinBi}};
  for (const auto& d : dates) {
    // An unset date shows today in an unchecked picker, so checking it starts from today.
    if (isSet(d.value)) {
      d.picker->setDate(d.value);
      d.picker->setChecked(true);
    } else {
      d.picker->setDate(today);
      d.picker->setChecked(false);
    }
  }
  EditSakuseiSha->setText(info_.SakuseiSha);
  EditSakuseiBi->setText(isSet(info_.SakuseiBi) ? info_.SakuseiBi.toString(kFormat) : QString());
  EditKoshinSha->setText(info_.KoshinSha);
  // The update date always shows today, whatever date the header held.
  EditKoshinBi->setText(today.toString(kFormat));

  // Mode "1" is an existing plan: the creator becomes read-only, the updater row appears and takes
  // the focus. Otherwise the creator is editable and focused.
  const bool existing = info_.PlanMode == QLatin1String("1");
  makeFlat(EditSakuseiSha, existing);
  // Both date edits are always flat; the dates are shown, not typed.
  makeFlat(EditSakuseiBi, true);
  makeFlat(EditKoshinBi, true);
  for (QWidget* w : {static_cast<QWidget*>(EditKoshinSha), static_cast<QWidget*>(EditKoshinBi),
                     static_cast<QWidget*>(LabelKoshinSha), static_cast<QWidget*>(LabelKoshinBi)})
    w->setVisible(existing);
  (existing ? EditKoshinSha : EditSakuseiSha)->setFocus();
}

void TFormUpdateInfoInput::BitBtnOKClick() {
  // Taking the focus ends the edit of whatever field was being typed in.
  BitBtnOK->setFocus();
  // Closes the dialog with the accepted result; HeaderValues is then read by the caller.
  accept();
}

QVariantMap TFormUpdateInfoInput::HeaderValues() const {
  QVariantMap v;
  if (info_.PlanMode == QLatin1String("1")) {
    v.insert(QStringLiteral("更新者名"), EditKoshinSha->text());
    // For an existing plan this is today's date, from the text FormShow wrote.
    v.insert(QStringLiteral("更新日"), readDate(EditKoshinBi->text()));
  }
  v.insert(QStringLiteral("作成者名"), EditSakuseiSha->text());
  v.insert(QStringLiteral("作成日"), readDate(EditSakuseiBi->text()));
  // An unchecked picker yields the zero date, whatever date it shows.
  auto picked = [](const ui::CheckDatePicker* p) { return p->isChecked() ? p->date() : db::ZeroDate(); };
  v.insert(QStringLiteral("入院日"), picked(DTPNyuinBI));
  v.insert(QStringLiteral("退院予定日"), picked(DTPTaiinYoteiBi));
  v.insert(QStringLiteral("退院日"), picked(DTPTaiinBi));
  return v;
}

}  // namespace lumera
