/*
 * A modal dialog that shows one patient through a TLMCKanja object and writes the patient back
 * through it. The constructor builds every widget first and then creates the patient object,
 * keeping a failure as text instead of throwing. FormShow runs once, on the first show: it picks
 * new or edit mode and fills the fields from the loaded row. The birthday is entered as an era
 * radio button plus two-digit year, month and day boxes. Validate turns these into a hidden
 * "yyyy/MM/dd" field, which the update button passes to the patient object with the other fields.
 * One event filter on every child makes Enter move the focus and applies the date boxes' leave
 * rules.
 */
#include "rosterly/KanjaInp.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>

#include "common/LM_Kanja.h"
#include "common/Schemas.h"
#include "common/dbKanaedit.h"
#include "platform/text/sjis.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fields.h"
#include "rosterly/RosterArt.h"
#include "rosterly/Wareki.h"

namespace lumera {

using ui::Answer;
using ui::Dialogs;

namespace {

// Prefix of the message shown for an std::exception that escapes a handler.
const QString kException = QStringLiteral("例外発生：");

// The size of a patient field in bytes, as the patient table declares it.
int fieldSize(const QString& field, int fallback) {
  // The fallback is used when the table definition is not found, the field is not in it, or its
  // declared size is not positive.
  if (const db::TableDef* t = Schemas::Find(QStringLiteral("M_患者情報"))) {
    const int i = t->fieldIndex(field);
    if (i >= 0 && t->fields.at(i).size > 0) return t->fields.at(i).size;
  }
  return fallback;
}

// Keeps an edit within maxBytes Shift-JIS bytes as the user types, pastes or commits a
// conversion: what does not fit of the newly inserted text is dropped, the rest of the text
// stays as it was.
void limitBytes(QLineEdit* e, int maxBytes) {
  // Shared by both lambdas: the last text that fitted. A text over the limit never replaces it, so
  // it still holds the text from before the edit when textEdited runs, whichever of the two
  // signals comes first.
  auto good = std::make_shared<QString>(e->text());
  QObject::connect(e, &QLineEdit::textChanged, e, [good, maxBytes](const QString& t) {
    if (text::sjisLength(t) <= maxBytes) *good = t;
  });
  // setText below emits textChanged but not textEdited, so this handler does not run again on its
  // own correction, and the corrected text becomes the new good text.
  QObject::connect(e, &QLineEdit::textEdited, e, [e, good, maxBytes] {
    // The text as it stands: an edit may have converted what was typed before this runs.
    const QString t = e->text();
    if (text::sjisLength(t) <= maxBytes) return;
    const QString old = *good;
    // The inserted part is what remains after stripping the longest common prefix and then a
    // common suffix that does not overlap it. Example, maxBytes 2, good text "12", "3" typed
    // between the digits: t is "132", prefix 1, suffix 1, so head "1", tail "2", inserted "3".
    // Head and tail already use both bytes, nothing of "3" fits, the text goes back to "12" and
    // the cursor sits at 1.
    int prefix = 0;
    while (prefix < old.size() && prefix < t.size() && old[prefix] == t[prefix]) ++prefix;
    int suffix = 0;
    while (suffix < old.size() - prefix && suffix < t.size() - prefix &&
           old[old.size() - 1 - suffix] == t[t.size() - 1 - suffix])
      ++suffix;
    const QString head = t.left(prefix);
    const QString tail = t.right(suffix);
    const QString inserted = t.mid(prefix, t.size() - prefix - suffix);
    // The inserted text gets only the bytes that the unchanged head and tail leave free.
    const QString fits = text::sjisLeft(inserted, maxBytes - text::sjisLength(head + tail));
    e->setText(head + fits + tail);
    e->setCursorPosition(int(head.size() + fits.size()));
  });
}

// True for the empty string, which callers reject separately.
bool allDigits(const QString& s) {
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// Right-aligned so every label lines up against the field column.
QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  roster::setTextColor(l, QColor(0x33, 0x3D, 0x4A));
  return l;
}

// A leave rule of the month and day boxes: one character gets a leading zero; a text that sorts
// after the highest allowed value, or "00", is cleared.
QString padAndBound(QString t, const QString& highest) {
  // The comparison is on strings, which follows numeric order once both sides have two digits: "7"
  // becomes "07" and stays, "13" sorts after "12" and is cleared.
  if (t.size() == 1) t.prepend(QLatin1Char('0'));
  if (t > highest) t.clear();
  if (t == QLatin1String("00")) t.clear();
  return t;
}

}  // namespace

TFormKanjaInput::TFormKanjaInput(QWidget* parent, const QString& KanjaCD)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      kanjaCD_(KanjaCD) {
  setObjectName(QStringLiteral("FormKanjaInput"));
  setModal(true);
  buildWindow();
  // The patient object is created after the window is built, so a failure still leaves a usable
  // window. The message is kept in createError_, and FormShow and the buttons check kanja_ for
  // null and show it.
  try {
    kanja_ = std::make_unique<TLMCKanja>();
  } catch (const db::Error& e) {
    createError_ = e.message();
  } catch (const std::exception& e) {
    createError_ = QString::fromUtf8(e.what());
  }
}

TFormKanjaInput::~TFormKanjaInput() = default;

void TFormKanjaInput::buildWindow() {
  setFont(roster::windowFont());
  setWindowTitle(QStringLiteral("患者照会・変更"));
  setWindowIcon(roster::programIcon());
  roster::setWindowColor(this, QColor(0xF6, 0xF7, 0xF9));

  // Title band.
  const roster::TitleBand tb = roster::makeTitleBand(this, QStringLiteral("患者情報"), 32);
  band_ = tb.band;
  LabelTitle = tb.title;

  // Fields.
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("PanelFields"));
  roster::setWindowColor(card, Qt::white);
  auto* grid = new QGridLayout(card);
  grid->setContentsMargins(22, 18, 26, 18);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(12);

  // The width of one wide character, so field widths follow the window font: the number box is 8
  // of them wide, the date boxes 3.
  const int em = fontMetrics().horizontalAdvance(QStringLiteral("患"));
  DBEditKanjaCD = new QLineEdit(card);
  DBEditKanjaCD->setObjectName(QStringLiteral("DBEditKanjaCD"));
  ui::MakeAsciiField(DBEditKanjaCD);
  DBEditKanjaCD->setFixedWidth(em * 8);
  // At most 10 Shift-JIS bytes; digits take one byte each, so this allows ten digits.
  limitBytes(DBEditKanjaCD, 10);

  DBEditKana = new TDBKanaedit(card);
  DBEditKana->setObjectName(QStringLiteral("DBEditKana"));
  // The limit follows the declared size of the kana column, or 50 bytes when the definition gives
  // none.
  limitBytes(DBEditKana, fieldSize(QStringLiteral("カナ氏名"), 50));

  DBEditShimei = new QLineEdit(card);
  DBEditShimei->setObjectName(QStringLiteral("DBEditShimei"));
  limitBytes(DBEditShimei, 50);

  DBComboSeibetsu = new QComboBox(card);
  DBComboSeibetsu->setObjectName(QStringLiteral("DBComboSeibetsu"));
  // Filled with the fixed choices at once, so the combo is never empty before FormShow runs.
  fillSeibetsu(QString());

  // Era, year, month and day.
  RadioGroup1 = new QGroupBox(card);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->setFlat(false);
  // The button group, not the group box, keeps the radio buttons exclusive and numbers each one by
  // its index in wareki::Eras(); EraIndex returns that number.
  eras_ = new QButtonGroup(this);
  auto* eraGrid = new QGridLayout(RadioGroup1);
  eraGrid->setContentsMargins(12, 6, 12, 6);
  eraGrid->setHorizontalSpacing(18);
  eraGrid->setVerticalSpacing(2);
  const QList<wareki::EraInfo>& eras = wareki::Eras();
  // The eras are split over two columns, the first taking the odd one. With five eras perColumn is
  // 3, so indexes 0–2 go down column 0 and 3–4 down column 1.
  const int perColumn = int((eras.size() + 1) / 2);
  for (int i = 0; i < eras.size(); ++i) {
    auto* rb = new QRadioButton(eras[i].name, RadioGroup1);
    rb->setObjectName(QStringLiteral("RadioEra%1").arg(i));
    eras_->addButton(rb, i);
    eraGrid->addWidget(rb, i % perColumn, i / perColumn);
  }
  SetEraIndex(2);  // 昭和

  auto dateBox = [&](const QString& name) {
    auto* e = new QLineEdit(card);
    e->setObjectName(name);
    ui::MakeAsciiField(e);
    e->setAlignment(Qt::AlignCenter);
    e->setFixedWidth(em * 3);
    // Two bytes, for two-digit values.
    limitBytes(e, 2);
    // The filter gives each date box its leave rule through the FocusOut branch of eventFilter.
    e->installEventFilter(this);
    return e;
  };
  nen = dateBox(QStringLiteral("nen"));
  tuki = dateBox(QStringLiteral("tuki"));
  hi = dateBox(QStringLiteral("hi"));
  auto* dateRow = new QHBoxLayout;
  dateRow->setSpacing(6);
  dateRow->addWidget(nen);
  dateRow->addWidget(new QLabel(QStringLiteral("年"), card));
  dateRow->addSpacing(6);
  dateRow->addWidget(tuki);
  dateRow->addWidget(new QLabel(QStringLiteral("月"), card));
  dateRow->addSpacing(6);
  dateRow->addWidget(hi);
  dateRow->addWidget(new QLabel(QStringLiteral("日"), card));
  dateRow->addStretch();
  auto* birthRow = new QHBoxLayout;
  birthRow->setSpacing(16);
  birthRow->addWidget(RadioGroup1);
  birthRow->addLayout(dateRow, 1);

  DBEditBirthDay = new QLineEdit(card);
  DBEditBirthDay->setObjectName(QStringLiteral("DBEditBirthDay"));
  // Hidden: it carries the birthday as "yyyy/MM/dd" from fillBirthDay and Validate to SetBirthDay
  // in BitBtnUpdateClick.
  DBEditBirthDay->setVisible(false);

  DBEditDoctor = new QLineEdit(card);
  DBEditDoctor->setObjectName(QStringLiteral("DBEditDoctor"));
  limitBytes(DBEditDoctor, 50);
  DBEditNurse = new QLineEdit(card);
  DBEditNurse->setObjectName(QStringLiteral("DBEditNurse"));
  limitBytes(DBEditNurse, 50);
  for (QLineEdit* e : {static_cast<QLineEdit*>(DBEditKana), DBEditShimei, DBEditDoctor, DBEditNurse})
    e->setMinimumWidth(em * 22);

  int row = 0;
  grid->addWidget(fieldLabel(QStringLiteral("患者番号"), card), row, 0);
  grid->addWidget(DBEditKanjaCD, row++, 1, Qt::AlignLeft);
  grid->addWidget(fieldLabel(QStringLiteral("カナ氏名"), card), row, 0);
  grid->addWidget(DBEditKana, row++, 1);
  grid->addWidget(fieldLabel(QStringLiteral("氏名"), card), row, 0);
  grid->addWidget(DBEditShimei, row++, 1);
  grid->addWidget(fieldLabel(QStringLiteral("性別"), card), row, 0);
  grid->addWidget(DBComboSeibetsu, row++, 1, Qt::AlignLeft);
  auto* birthLabel = fieldLabel(QStringLiteral("生年月日"), card);
  grid->addWidget(birthLabel, row, 0);
  grid->addLayout(birthRow, row++, 1);
  grid->addWidget(fieldLabel(QStringLiteral("主治医"), card), row, 0);
  grid->addWidget(DBEditDoctor, row++, 1);
  grid->addWidget(fieldLabel(QStringLiteral("看護師"), card), row, 0);
  grid->addWidget(DBEditNurse, row++, 1);
  grid->setColumnStretch(1, 1);

  // Buttons.
  auto makeButton = [this](const QString& name, const QString& caption, roster::Glyph g) {
    auto* b = new QPushButton(roster::glyphIcon(g), caption, this);
    b->setObjectName(name);
    b->setIconSize(QSize(20, 20));
    b->setMinimumSize(QSize(132, 38));
    // A button that has the focus does not become the default, so Enter over it reaches the
    // filter's move-on rule.
    b->setAutoDefault(false);
    return b;
  };
  BitBtnUpdate = makeButton(QStringLiteral("BitBtnUpdate"), QStringLiteral("更新して終了"), roster::Glyph::Save);
  BitBtnDel = makeButton(QStringLiteral("BitBtnDel"), QStringLiteral("削除"), roster::Glyph::Delete);
  BitBtn3 = makeButton(QStringLiteral("BitBtn3"), QStringLiteral("キャンセル"), roster::Glyph::Cancel);
  BitBtnUpdate->setDefault(true);
  connect(BitBtnUpdate, &QPushButton::clicked, this, &TFormKanjaInput::BitBtnUpdateClick);
  connect(BitBtnDel, &QPushButton::clicked, this, &TFormKanjaInput::BitBtnDelClick);
  connect(BitBtn3, &QPushButton::clicked, this, &TFormKanjaInput::BitBtn3Click);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(22, 12, 22, 16);
  buttons->setSpacing(10);
  buttons->addStretch();
  buttons->addWidget(BitBtnUpdate);
  buttons->addWidget(BitBtnDel);
  buttons->addWidget(BitBtn3);

  auto* line = new QWidget(this);
  line->setFixedHeight(1);
  roster::setWindowColor(line, QColor(0xD5, 0xDA, 0xE0));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(band_);
  outer->addWidget(card, 1);
  outer->addWidget(line);
  outer->addLayout(buttons);

  setTabOrder(DBEditKanjaCD, DBEditKana);
  setTabOrder(DBEditKana, DBEditShimei);
  setTabOrder(DBEditShimei, DBComboSeibetsu);
  // The era buttons sit between the combo and the year box: Tab goes from the combo to the first
  // era and from the last era to the year.
  setTabOrder(DBComboSeibetsu, EraButton(0));
  setTabOrder(EraButton(eras.size() - 1), nen);
  setTabOrder(nen, tuki);
  setTabOrder(tuki, hi);
  setTabOrder(hi, DBEditDoctor);
  setTabOrder(DBEditDoctor, DBEditNurse);
  setTabOrder(DBEditNurse, BitBtnUpdate);
  setTabOrder(BitBtnUpdate, BitBtnDel);
  setTabOrder(BitBtnDel, BitBtn3);

  // Enter moves on from anywhere in the window.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// checkedId gives -1 when no button is checked, as after SetEraIndex with an index that has no
// button.
int TFormKanjaInput::EraIndex() const { return eras_->checkedId(); }

void TFormKanjaInput::SetEraIndex(int index) {
  if (QAbstractButton* b = eras_->button(index)) {
    b->setChecked(true);
    return;
  }
  // No era: the group must let go of its checked button.
  eras_->setExclusive(false);
  // A checked button in an exclusive group cannot be unchecked, so exclusivity is lifted while all
  // buttons are cleared and restored afterwards.
  for (QAbstractButton* b : eras_->buttons()) b->setChecked(false);
  eras_->setExclusive(true);
}

QRadioButton* TFormKanjaInput::EraButton(int index) const {
  // Null when the index has no button.
  return qobject_cast<QRadioButton*>(eras_->button(index));
}

void TFormKanjaInput::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show fills and resets the fields; showing the window again after hiding it
  // keeps what the user typed.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TFormKanjaInput::FormShow() {
  try {
    // Reset for ErrorText(), which then holds this run's failure or nothing.
    errText_.clear();
    nen->clear();
    tuki->clear();
    hi->clear();
    // A non-empty number handed to the constructor means edit mode.
    if (!kanjaCD_.isEmpty()) {
      LabelTitle->setText(QStringLiteral("患者情報 修正・削除"));
      setWindowTitle(QStringLiteral("Lumera 患者情報 修正・削除"));
      BitBtnDel->setVisible(true);
      DBEditKanjaCD->setReadOnly(true);
      DBEditKanjaCD->setFrame(false);
      DBEditKanjaCD->setFocusPolicy(Qt::NoFocus);
      QPalette pal = DBEditKanjaCD->palette();
      // The read-only number box takes the card's background colour, so it reads like a label.
      pal.setColor(QPalette::Base, DBEditKanjaCD->parentWidget()->palette().color(QPalette::Window));
      DBEditKanjaCD->setPalette(pal);
      DBEditKanjaCD->setText(kanjaCD_);
      DBEditKana->setFocus();
      if (!kanja_) {
        // Creating the patient object failed in the constructor.
        errText_ = QStringLiteral("患者 ロードエラー：") + createError_;
      } else if (kanja_->LoadKanja(kanjaCD_) != 0) {
        errText_ = QStringLiteral("患者 ロードエラー：") + kanja_->ErrMsg;
      } else {
        const QVariantMap b = kanja_->Buffer();
        // The box is refilled with the number as stored, replacing the one handed in.
        DBEditKanjaCD->setText(b.value(QStringLiteral("患者番号")).toString());
        DBEditKana->setText(b.value(QStringLiteral("カナ氏名")).toString());
        DBEditShimei->setText(b.value(QStringLiteral("氏名")).toString());
        DBEditDoctor->setText(b.value(QStringLiteral("担当医師")).toString());
        DBEditNurse->setText(b.value(QStringLiteral("担当看護師")).toString());
        fillSeibetsu(b.value(QStringLiteral("性別")).toString());
        const QVariant birth = b.value(QStringLiteral("生年月日"));
        // A date that db::IsDateSet rejects goes in as an empty text, which does not parse, so the
        // date boxes stay empty.
        fillBirthDay(db::IsDateSet(birth) ? birth.toDate().toString(QStringLiteral("yyyy/MM/dd")) : QString());
      }
    } else {
      LabelTitle->setText(QStringLiteral("患者情報 新規"));
      setWindowTitle(QStringLiteral("Lumera 患者情報 新規"));
      BitBtnDel->setVisible(false);
      DBEditKanjaCD->setReadOnly(false);
      DBEditKanjaCD->setFrame(true);
      DBEditKanjaCD->setFocusPolicy(Qt::StrongFocus);
      // An empty palette undoes the background change that edit mode makes.
      DBEditKanjaCD->setPalette(QPalette());
      DBEditKanjaCD->setFocus();
      if (!kanja_)
        errText_ = QStringLiteral("患者 新規エラー：") + createError_;
      else if (kanja_->NewKanja() != 0)
        errText_ = QStringLiteral("患者 新規エラー：") + kanja_->ErrMsg;
    }
    // The error is shown only after either mode has set up the window, and the window stays open.
    if (!errText_.isEmpty()) Dialogs::error(this, errText_);
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + QString::fromUtf8(e.what()));
  }
}

void TFormKanjaInput::fillBirthDay(const QString& text) {
  DBEditBirthDay->setText(text);
  // Parsed with the same format that FormShow and Validate write.
  const QDate d = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
  if (!d.isValid()) return;  // no birthday yet: the boxes stay empty for the user to fill
  const int era = wareki::EraIndexOf(d);
  SetEraIndex(era);
  if (era < 0) return;  // before 明治: no era to show it in
  // Each part gets two digits with a leading zero: month 4 becomes "04".
  nen->setText(QStringLiteral("%1").arg(wareki::EraYearOf(d), 2, 10, QLatin1Char('0')));
  tuki->setText(QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')));
  hi->setText(QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')));
}

void TFormKanjaInput::fillSeibetsu(const QString& value) {
  DBComboSeibetsu->clear();
  DBComboSeibetsu->addItem(QStringLiteral("未設定"), QString());
  DBComboSeibetsu->addItem(QStringLiteral("男"), QStringLiteral("男"));
  DBComboSeibetsu->addItem(QStringLiteral("女"), QStringLiteral("女"));
  // A value written in another form (by hand, or by an older program) is shown and kept as it is.
  if (!value.isEmpty() && DBComboSeibetsu->findData(value) < 0) DBComboSeibetsu->addItem(value, value);
  // After the append above, findData always finds a non-empty value. For example, a stored "M"
  // becomes the fourth item, index 3, and is selected.
  DBComboSeibetsu->setCurrentIndex(value.isEmpty() ? 0 : DBComboSeibetsu->findData(value));
}

void TFormKanjaInput::nenExit() {
  // Only padded: the year is bounded later, when Validate builds the date from the era.
  if (nen->text().size() == 1) nen->setText(QLatin1Char('0') + nen->text());
}

// Example: "1" becomes "01", "13" is cleared.
void TFormKanjaInput::tukiExit() { tuki->setText(padAndBound(tuki->text(), QStringLiteral("12"))); }

void TFormKanjaInput::hiExit() { hi->setText(padAndBound(hi->text(), QStringLiteral("31"))); }

bool TFormKanjaInput::fail(const QString& message, QWidget* focus, bool birthday) {
  // For a birthday failure the hidden field is cleared, so it never keeps a date from an earlier
  // successful check.
  if (birthday) DBEditBirthDay->clear();
  Dialogs::error(this, message);
  if (focus) focus->setFocus();
  // Always false, so a check can return fail(...) directly.
  return false;
}

bool TFormKanjaInput::Validate() {
  try {
    const QString cd = DBEditKanjaCD->text();
    if (cd.isEmpty()) return fail(QStringLiteral("患者番号を入力してください"), DBEditKanjaCD, false);
    // Digits only, all ten of them (the number becomes part of every plan's file names).
    if (!allDigits(cd)) return fail(QStringLiteral("患者番号は数字のみ入力可能です"), DBEditKanjaCD, false);
    if (DBEditShimei->text().isEmpty()) return fail(QStringLiteral("患者氏名を入力してください"), DBEditShimei, false);
    if (DBEditKana->text().isEmpty()) return fail(QStringLiteral("カナ氏名を入力してください"), DBEditKana, false);
    // Checked before the date is built, so Eras().at() below only gets a valid index.
    if (EraIndex() < 0) return fail(QStringLiteral("生年月日：正しい年号を入力してください"), EraButton(0), true);
    if (nen->text().isEmpty()) return fail(QStringLiteral("生年月日：正しい年を入力してください"), nen, true);
    if (tuki->text().isEmpty()) return fail(QStringLiteral("生年月日：正しい月を入力してください"), tuki, true);
    if (hi->text().isEmpty()) return fail(QStringLiteral("生年月日：正しい日を入力してください"), hi, true);
    // When ToDate gives an invalid date, the year box gets the focus, whichever part was wrong.
    const QDate d = wareki::ToDate(wareki::Eras().at(EraIndex()).name, nen->text(), tuki->text(), hi->text());
    if (!d.isValid()) return fail(QStringLiteral("正しい日付を入力してください"), nen, true);
    DBEditBirthDay->setText(d.toString(QStringLiteral("yyyy/MM/dd")));
    return true;
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + QString::fromUtf8(e.what()));
    return false;
  }
}

void TFormKanjaInput::BitBtnUpdateClick() {
  try {
    // Validate must run first: it writes the hidden birthday field that SetBirthDay reads below.
    if (!Validate()) return;
    // Only Answer::No stops here.
    if (Dialogs::confirm(this, QStringLiteral("この患者データを更新してもよろしいですか？")) == Answer::No) return;
    if (!kanja_) {
      Dialogs::error(this, QStringLiteral("更新エラー：") + createError_);
      return;
    }
    kanja_->SetKanjaCD(DBEditKanjaCD->text());
    kanja_->SetShimei(DBEditShimei->text());
    kanja_->SetKana(DBEditKana->text());
    kanja_->SetBirthDay(DBEditBirthDay->text());
    kanja_->SetDoctor(DBEditDoctor->text());
    kanja_->SetNurse(DBEditNurse->text());
    // The item data is saved, not the shown text: empty for 未設定.
    kanja_->SetSeibetsu(DBComboSeibetsu->currentData().toString());
    if (kanja_->SaveKanja() != 0) {
      Dialogs::error(this, QStringLiteral("更新エラー：") + kanja_->ErrMsg);
      return;
    }
    Dialogs::information(this, QStringLiteral("更新しました"));
    // From now on KanjaCD() reports the number the patient object holds after saving.
    kanjaCD_ = kanja_->GetKanjaCD();
    accept();
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + QString::fromUtf8(e.what()));
  }
}

void TFormKanjaInput::BitBtnDelClick() {
  try {
    // The button is shown only in edit mode; KanjaCD() keeps the number that was handed in.
    if (Dialogs::confirm(this, QStringLiteral("この患者のデータを削除してもよろしいですか？")) == Answer::No) return;
    if (!kanja_) {
      Dialogs::error(this, QStringLiteral("削除エラー：") + createError_);
      return;
    }
    if (kanja_->DeleteKanja() != 0) {
      Dialogs::error(this, QStringLiteral("削除エラー：") + kanja_->ErrMsg);
      return;
    }
    Dialogs::information(this, QStringLiteral("削除しました"));
    accept();
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + QString::fromUtf8(e.what()));
  }
}

// Closes the window without touching the patient.
void TFormKanjaInput::BitBtn3Click() { reject(); }

bool TFormKanjaInput::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Only widgets inside this window count. The key is consumed, so Enter moves the focus instead
    // of reaching QDialog's own handling.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
      focusNextPrevChild(true);
      return true;
    }
  } else if (e->type() == QEvent::FocusOut) {
    // Leaving the box, not the window: a message box or another window taking the focus away
    // leaves the text as the user typed it.
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason) {
      if (watched == nen) nenExit();
      else if (watched == tuki) tukiExit();
      else if (watched == hi) hiExit();
    }
  }
  // The focus-out event itself is still passed on after the rule has run.
  return QDialog::eventFilter(watched, e);
}

void TFormKanjaInput::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter that reaches the dialog itself also moves the focus on.
    focusNextPrevChild(true);
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace lumera
