#include "careplot/InputShosai.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

#include "careplot/CareplotWidgets.h"
#include "careplot/PlanWork.h"
#include "careplot/rizirerShared.h"
#include "common/PictureReader.h"
#include "common/Schemas.h"
#include "common/comDir.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/inputmethod.h"
#include "platform/ui/windows.h"

namespace lumera {

using careplot::TDBMemo;
using careplot::editor::readOnlyEdit;
using ui::Dialogs;

namespace {

constexpr int kMemoW = 129;
constexpr int kMemoH = 141;
// The open picture list is this much wider than the closed one, so that whole file names show.
constexpr int kDropExtra = 100;

const QColor kWindowColor(0xE9, 0xF2, 0xF8);
const QColor kDayColor(0x2B, 0x4C, 0x7E);
const QColor kCaptionColor(0x4A, 0x5A, 0x6A);
const QColor kErrorColor(0xC6, 0x28, 0x28);

// Width of a text field of the plan row table in Shift-JIS bytes (its schema is the authority).
int fieldWidth(const QString& field, int fallback) {
  if (const db::TableDef* t = Schemas::Find(QStringLiteral("WK_看護計画"))) {
    const int i = t->fieldIndex(field);
    if (i >= 0 && t->fields[i].size > 0) return t->fields[i].size;
  }
  return fallback;
}

QLabel* caption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  careplot::SetCaptionColor(l, kCaptionColor);
  return l;
}

}  // namespace

// ---- the picture list ---------------------------------------------------------------------------

TComboBoxExGazo::TComboBoxExGazo(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // A list-style popup: styles that open the list as a menu would ignore the visible count
  // (and would have hidden the list's scroll bar already).
  setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setIconSize(QSize(PictureReader::kIconSize, PictureReader::kIconSize));
  setMaxVisibleItems(12);
  connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

void TComboBoxExGazo::paintEvent(QPaintEvent*) {
  // The closed list is as narrow as a day column, too narrow for a picture and its name side by
  // side: it shows the chosen picture, whose whole name stands in the image number field below
  // it (and in the tool tip), never a name cut short.
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  if (opt.currentIcon.isNull()) return;
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  QRect r(QPoint(0, 0), opt.iconSize.boundedTo(field.size()));
  r.moveCenter(field.center());
  p.drawPixmap(r, opt.currentIcon.pixmap(r.size(), devicePixelRatio(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

void TComboBoxExGazo::showPopup() {
  Q_EMIT droppedDown();
  QComboBox::showPopup();
  QWidget* popup = view()->window();
  if (droppedWidth_ <= 0 || !popup || popup == window()) return;
  QRect g = popup->geometry();
  g.setWidth(droppedWidth_);
  // Near the screen's right edge the list opens to the left instead of running off it.
  if (const QScreen* s = screen()) {
    const QRect avail = s->availableGeometry();
    if (g.right() > avail.right()) g.moveRight(avail.right());
    if (g.left() < avail.left()) g.moveLeft(avail.left());
  }
  popup->setGeometry(g);
}

void TComboBoxExGazo::hidePopup() {
  QComboBox::hidePopup();
  Q_EMIT closedUp();
}

// ---- the window ---------------------------------------------------------------------------------

TFormInputShosai::TFormInputShosai(TPlanRowsModel* Rows, int Row, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      rows_(Rows),
      row_(Row) {
  setObjectName(QStringLiteral("FormInputShosai"));
  setWindowTitle(QStringLiteral("Lumera ") + QStringLiteral("看護計画表  項目詳細入力"));
  setFont(careplot::ProportionalFont());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kWindowColor);
  setPalette(pal);
  setAutoFillBackground(true);

  // ---- the item ----
  DBEditKomoku = readOnlyEdit(QStringLiteral("DBEditKomoku"), this);
  QFont bold = DBEditKomoku->font();
  bold.setBold(true);
  DBEditKomoku->setFont(bold);
  DBEditKomoku->setFixedWidth(2 * kMemoW + 8);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  auto* komokuLabel = new QLabel(QStringLiteral("項目"), this);
  komokuLabel->setFont(bold);
  top->addWidget(komokuLabel);
  top->addWidget(DBEditKomoku);
  top->addStretch();

  // ---- the seven day columns, in a white card ----
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("PanelDays"));
  card->setFrameShape(QFrame::StyledPanel);
  QPalette cardPal = card->palette();
  cardPal.setColor(QPalette::Window, Qt::white);
  card->setPalette(cardPal);
  card->setAutoFillBackground(true);

  auto* grid = new QGridLayout(card);
  grid->setContentsMargins(10, 8, 10, 10);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->addWidget(caption(QStringLiteral("画面名称"), card), 1, 0);
  grid->addWidget(caption(QStringLiteral("患者向け"), card), 2, 0);
  grid->addWidget(caption(QStringLiteral("職員向け"), card), 3, 0);

  QFont numberFont(QStringLiteral("Noto Sans Mono CJK JP"));
  numberFont.setStyleHint(QFont::TypeWriter);
  numberFont.setPixelSize(11);
  const int kanjaBytes = fieldWidth(QStringLiteral("患者向1"), 160);
  const int shokuinBytes = fieldWidth(QStringLiteral("職員向1"), 160);
  for (int n = 1; n <= 7; ++n) {
    const int i = n - 1;
    const int col = n;

    auto* dayLabel = new QLabel(card);
    dayLabel->setObjectName(QStringLiteral("LabelDay%1").arg(n));
    dayLabel->setAlignment(Qt::AlignCenter);
    QFont df = dayLabel->font();
    df.setBold(true);
    dayLabel->setFont(df);
    careplot::SetCaptionColor(dayLabel, kDayColor);
    LabelDay[i] = dayLabel;
    grid->addWidget(dayLabel, 0, col);

    DBEdit[i] = readOnlyEdit(QStringLiteral("DBEdit%1").arg(n), card);
    DBEdit[i]->setFixedWidth(kMemoW);
    grid->addWidget(DBEdit[i], 1, col);

    auto* km = new TDBMemo(card);
    km->setObjectName(QStringLiteral("DBMemoK%1").arg(n));
    km->setMaxBytes(kanjaBytes);
    km->setToolTip(QStringLiteral("患者向け"));
    auto* sm = new TDBMemo(card);
    sm->setObjectName(QStringLiteral("DBMemoS%1").arg(n));
    sm->setMaxBytes(shokuinBytes);
    sm->setToolTip(QStringLiteral("職員向け"));
    for (TDBMemo* m : {km, sm}) {
      m->setFixedSize(kMemoW, kMemoH);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    DBMemoK[i] = km;
    DBMemoS[i] = sm;
    grid->addWidget(km, 2, col);
    grid->addWidget(sm, 3, col);
    connect(km, &TDBMemo::editingFinished, this, [this, n] { storeMemo(n, true); });
    connect(sm, &TDBMemo::editingFinished, this, [this, n] { storeMemo(n, false); });

    auto* box = new QGroupBox(QStringLiteral("画像"), card);
    box->setObjectName(QStringLiteral("GroupBoxGazo%1").arg(n));
    box->setFixedWidth(kMemoW);
    auto* boxLay = new QVBoxLayout(box);
    boxLay->setContentsMargins(3, 4, 3, 4);
    boxLay->setSpacing(4);
    auto* radios = new QHBoxLayout;
    radios->setSpacing(10);
    RadioButtonNashi[i] = new QRadioButton(QStringLiteral("なし"), box);
    RadioButtonNashi[i]->setObjectName(QStringLiteral("RadioButtonNashi%1").arg(n));
    RadioButtonAri[i] = new QRadioButton(QStringLiteral("あり"), box);
    RadioButtonAri[i]->setObjectName(QStringLiteral("RadioButtonAri%1").arg(n));
    RadioButtonNashi[i]->setChecked(true);
    radios->addWidget(RadioButtonNashi[i]);
    radios->addWidget(RadioButtonAri[i]);
    radios->addStretch();
    boxLay->addLayout(radios);

    auto* combo = new TComboBoxExGazo(box);
    combo->setObjectName(QStringLiteral("ComboBoxExGazo%1").arg(n));
    combo->setEnabled(false);
    ComboBoxExGazo[i] = combo;
    boxLay->addWidget(combo);

    DBEditGazoNo[i] = readOnlyEdit(QStringLiteral("DBEditGazoNo%1").arg(n), box);
    DBEditGazoNo[i]->setEnabled(false);
    // In a fixed-pitch face a name takes room in proportion to its bytes, so the longest name
    // the field holds still fits the column.
    DBEditGazoNo[i]->setFont(numberFont);
    boxLay->addWidget(DBEditGazoNo[i]);

    auto* err = new QLabel(QStringLiteral("画像ファイルなし"), box);
    err->setObjectName(QStringLiteral("LabelGazoError%1").arg(n));
    careplot::SetCaptionColor(err, kErrorColor);
    // The label keeps its room when hidden, so that the columns do not jump.
    QSizePolicy sp = err->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    err->setSizePolicy(sp);
    err->hide();
    LabelGazoError[i] = err;
    boxLay->addWidget(err);
    grid->addWidget(box, 4, col);

    // Both buttons of a pair toggle together; one handler call per click is enough.
    connect(RadioButtonAri[i], &QRadioButton::toggled, this, [this, n] { RadioButtonChange(n); });
    connect(combo, &QComboBox::activated, this, [this, n](int index) { ComboBoxExGazoChange(n, index); });
    connect(combo, &TComboBoxExGazo::droppedDown, this, [this, n] { ComboBoxExGazoDropDown(n); });
    connect(combo, &TComboBoxExGazo::closedUp, this, [this, n] { ComboBoxExGazoExit(n); });
  }

  // ---- the button ----
  BitBtnEnd = new QPushButton(QStringLiteral("閉じる"), this);
  BitBtnEnd->setObjectName(QStringLiteral("BitBtnEnd"));
  BitBtnEnd->setMinimumSize(96, 30);
  // Enter in the lists must not close the window: only Esc and the button do.
  BitBtnEnd->setAutoDefault(false);
  BitBtnEnd->setToolTip(QStringLiteral("閉じる (Esc)"));
  connect(BitBtnEnd, &QPushButton::clicked, this, [this] { BitBtnEndClick(); });
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BitBtnEnd);

  QLabel* title = careplot::TitleBanner(QStringLiteral("看護計画表  項目詳細入力"), this);
  title->setFixedHeight(41);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 10, 12, 10);
  outer->setSpacing(8);
  outer->addWidget(title);
  outer->addLayout(top);
  outer->addWidget(card);
  outer->addLayout(bottom);
  outer->setSizeConstraint(QLayout::SetFixedSize);

  for (int i = 0; i + 1 < 7; ++i) setTabOrder(DBMemoK[i], DBMemoK[i + 1]);
  setTabOrder(DBMemoK[6], DBMemoS[0]);
  for (int i = 0; i + 1 < 7; ++i) setTabOrder(DBMemoS[i], DBMemoS[i + 1]);
}

TFormInputShosai::~TFormInputShosai() = default;

int TFormInputShosai::day(int n) const { return DayOf(week_, n); }

// ---- binding ------------------------------------------------------------------------------------

int TFormInputShosai::SetWeek(int w) {
  if (!rows_ || row_ < 0 || row_ >= rows_->rowCount()) {
    Dialogs::error(this, QStringLiteral("編集する行がありません"));
    return -1;
  }
  // Typed texts of the days shown so far belong to them, not to the days that come.
  if (bound_) {
    for (int n = 1; n <= 7; ++n) {
      storeMemo(n, true);
      storeMemo(n, false);
    }
  }
  if (w >= 1 && w <= 4) week_ = w;
  for (int n = 1; n <= 7; ++n) {
    const int d = DayOf(w, n);
    if (d < 1 || d > 28) {
      Dialogs::error(this, QStringLiteral("フィールド %1 がありません").arg(QStringLiteral("画面名称") + QString::number(d)));
      return -1;
    }
  }

  DBEditKomoku->setText(rows_->Value(row_, PlanCol::Komoku).toString());
  DBEditKomoku->setCursorPosition(0);
  for (int n = 1; n <= 7; ++n) {
    const int i = n - 1, d = DayOf(w, n);
    LabelDay[i]->setText(QStringLiteral("第%1日").arg(d));
    DBEdit[i]->setText(rows_->Value(row_, PlanCol::Day(d, PlanCol::GamenMeisho)).toString());
    DBEdit[i]->setCursorPosition(0);
    DBMemoK[i]->setMaxBytes(fieldWidth(TPlanRowsModel::FieldName(PlanCol::Day(d, PlanCol::KanjaMuke)), 160));
    DBMemoS[i]->setMaxBytes(fieldWidth(TPlanRowsModel::FieldName(PlanCol::Day(d, PlanCol::ShokuinMuke)), 160));
    DBMemoK[i]->setText(rows_->Value(row_, PlanCol::Day(d, PlanCol::KanjaMuke)).toString());
    DBMemoS[i]->setText(rows_->Value(row_, PlanCol::Day(d, PlanCol::ShokuinMuke)).toString());
    DBEditGazoNo[i]->setText(rows_->Value(row_, PlanCol::Day(d, PlanCol::GazoNo)).toString());
    DBEditGazoNo[i]->setCursorPosition(0);
  }
  bound_ = true;
  if (shownOnce_)
    for (int n = 1; n <= 7; ++n) showPictureState(n);
  return 0;
}

bool TFormInputShosai::store(int Column, const QVariant& Value, bool Report, QString* Error) {
  if (rows_->setData(rows_->index(row_, Column), Value)) return true;
  if (Error && Error->isEmpty()) *Error = rows_->ErrMsg;
  if (Report) Dialogs::error(this, rows_->ErrMsg);
  return false;
}

void TFormInputShosai::storeMemo(int n, bool Kanja) {
  // After the close the memos lose the focus once more; what they hold has been dealt with.
  if (!bound_ || closed_) return;
  TDBMemo* m = Kanja ? DBMemoK[n - 1] : DBMemoS[n - 1];
  store(PlanCol::Day(day(n), Kanja ? PlanCol::KanjaMuke : PlanCol::ShokuinMuke), m->toPlainText(), true);
}

// ---- show ---------------------------------------------------------------------------------------

void TFormInputShosai::loadPictures() {
  // The name is what the cell stores: one the field cannot hold is not offered.
  const PictureReader::IconList list =
      PictureReader(imageDir_).Icons(fieldWidth(QStringLiteral("画像番号1"), PictureReader::kNameBytes));
  files_ = list.names;
  icons_ = list.icons;
  for (TComboBoxExGazo* combo : ComboBoxExGazo) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (int k = 0; k < files_.size(); ++k) combo->addItem(icons_[k], files_[k]);
    combo->setCurrentIndex(-1);
  }
}

void TFormInputShosai::showPictureState(int n) {
  const int i = n - 1;
  const QString no = rows_->Value(row_, PlanCol::Day(day(n), PlanCol::GazoNo)).toString();
  TComboBoxExGazo* combo = ComboBoxExGazo[i];
  {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(no.isEmpty() ? -1 : PictureReader::IndexOf(files_, no));
  }
  DBEditGazoNo[i]->setText(no);
  DBEditGazoNo[i]->setCursorPosition(0);
  if (no.isEmpty())
    RadioButtonNashi[i]->setChecked(true);
  else
    RadioButtonAri[i]->setChecked(true);
  RadioButtonChange(n);
}

void TFormInputShosai::FormShow() {
  // Without the image folder the lists stay empty; the cells still show whether they have a
  // picture, so that closing the window keeps their numbers.
  TLCDir dir;
  if (dir.GetImageDir(imageDir_) != 0) {
    imageDir_.clear();
    files_.clear();
    icons_.clear();
    Dialogs::error(this, dir.ErrMsg);
  } else {
    loadPictures();
  }
  if (bound_)
    for (int n = 1; n <= 7; ++n) showPictureState(n);
  if (layout()) layout()->activate();
  normalGazoWidth_ = ComboBoxExGazo[0]->width();
  for (TComboBoxExGazo* combo : ComboBoxExGazo) combo->setDroppedWidth(normalGazoWidth_);
}

void TFormInputShosai::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  closed_ = false;
  if (shownOnce_) return;
  shownOnce_ = true;
  FormShow();
  if (parentWidget()) ui::CenterOver(this, parentWidget());
}

// ---- pictures -----------------------------------------------------------------------------------

void TFormInputShosai::RadioButtonChange(int n) {
  if (n < 1 || n > 7) return;
  const int i = n - 1;
  const bool ari = RadioButtonAri[i]->isChecked();
  ComboBoxExGazo[i]->setEnabled(ari);
  DBEditGazoNo[i]->setEnabled(ari);
  // "なし" keeps the stored number until the window closes; the warning only belongs to "あり".
  const bool missing = ari && ComboBoxExGazo[i]->currentIndex() < 0 && !DBEditGazoNo[i]->text().isEmpty();
  LabelGazoError[i]->setVisible(missing);
}

void TFormInputShosai::ComboBoxExGazoChange(int n, int Index) {
  if (n < 1 || n > 7 || !bound_) return;
  const int i = n - 1;
  ComboBoxExGazoExit(n);
  TComboBoxExGazo* combo = ComboBoxExGazo[i];
  const QString name = Index >= 0 && Index < combo->count() ? combo->itemText(Index) : QString();
  if (!store(PlanCol::Day(day(n), PlanCol::GazoNo), name, true)) {
    // The cell keeps its picture: the list shows that one again.
    showPictureState(n);
    return;
  }
  DBEditGazoNo[i]->setText(name);
  DBEditGazoNo[i]->setCursorPosition(0);
  RadioButtonChange(n);
}

void TFormInputShosai::ComboBoxExGazoDropDown(int n) {
  if (n < 1 || n > 7) return;
  ComboBoxExGazo[n - 1]->setDroppedWidth(normalGazoWidth_ + kDropExtra);
}

void TFormInputShosai::ComboBoxExGazoExit(int n) {
  if (n < 1 || n > 7) return;
  ComboBoxExGazo[n - 1]->setDroppedWidth(normalGazoWidth_);
}

// ---- close --------------------------------------------------------------------------------------

void TFormInputShosai::BitBtnEndClick() { close(); }

bool TFormInputShosai::FormClose() {
  if (!bound_ || !rows_ || row_ < 0 || row_ >= rows_->rowCount()) return true;
  QString error;
  bool ok = true;
  for (int n = 1; n <= 7; ++n) {
    const int i = n - 1;
    if (!RadioButtonNashi[i]->isChecked()) continue;
    if (store(PlanCol::Day(day(n), PlanCol::GazoNo), QVariant(), false, &error)) {
      DBEditGazoNo[i]->clear();
      const QSignalBlocker block(ComboBoxExGazo[i]);
      ComboBoxExGazo[i]->setCurrentIndex(-1);
    } else {
      ok = false;
    }
  }
  for (int n = 1; n <= 7; ++n) {
    const int d = day(n);
    if (!store(PlanCol::Day(d, PlanCol::KanjaMuke), DBMemoK[n - 1]->toPlainText(), false, &error)) ok = false;
    if (!store(PlanCol::Day(d, PlanCol::ShokuinMuke), DBMemoS[n - 1]->toPlainText(), false, &error)) ok = false;
  }
  if (ok) return true;
  Dialogs::error(this, error);
  return Dialogs::confirm(this, QStringLiteral("このまま閉じますか？")) == ui::Answer::Yes;
}

void TFormInputShosai::reject() {
  if (closing_) return;
  closing_ = true;
  // What the nurse still composes in a field is what she sees there: it belongs to the store.
  ui::CommitOpenComposition();
  const bool mayClose = FormClose();
  closing_ = false;
  if (!mayClose) return;
  closed_ = true;
  QDialog::reject();
}

}  // namespace lumera
