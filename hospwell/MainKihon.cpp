/*
 * Builds the basic-information window on TMasterWindow and moves the record between its three line
 * edits and the work record of a TLMCKihonInfo. FormShow loads the work copy and fills the edits,
 * and it locks them when the master could not be read or is held read-only. Each edit's
 * editingFinished posts all three texts into work row 0. The two buttons set closeMark_ and call
 * close; BeforeCloseData reads and clears that mark, asks about unsaved changes when no button set
 * it, checks that no field is empty, posts the edits and leaves the write to SaveOnClose, with
 * SaveData and SaveErrorQuestion as the hooks that reach the master.
 */
#include "hospwell/MainKihon.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

#include "common/LimitedInput.h"
#include "common/WorkTableModel.h"
#include "hospwell/LM_KihonInfo.h"
#include "platform/db/db.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fields.h"

// Resources of a static library are linked only when something asks for them by name.
static void initHospwellResources() { Q_INIT_RESOURCE(hospwell); }

namespace lumera {

using ui::Answer;
using ui::Dialogs;

namespace {

const QString kTitle = QStringLiteral("基本情報マスタメンテナンス");
// Prefixes errors thrown from the input check and from field posts.
const QString kException = QStringLiteral("例外発生：");
const QString kCloseQuestion = QStringLiteral("処理を終了し画面を閉じますか？");
// The suite's question for a window closed with changes that no button decided on.
const QString kUnsavedQuestion = QStringLiteral("文書は更新されています。保存しますか？");

// The sizes of the fields in bytes; the master holds no more.
constexpr int kByoinNameBytes = 60;
constexpr int kTelNOBytes = 20;
constexpr int kNaisenNOBytes = 10;

const QColor kWindowColor(0xEE, 0xF2, 0xF7);

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A db::Error shows its own message; any other exception shows what() read as UTF-8.
QString exceptionText(const std::exception& e) {
  if (const auto* dbe = dynamic_cast<const db::Error*>(&e)) return dbe->message();
  return QString::fromUtf8(e.what());
}

// A smaller grey label at 90 percent of the inherited point size, used for the limit notes and the
// usage line.
QLabel* note(const QString& Text, QWidget* Parent) {
  auto* l = new QLabel(Text, Parent);
  QFont f = l->font();
  f.setPointSizeF(f.pointSizeF() * 0.9);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, QColor(0x55, 0x60, 0x6E));
  l->setPalette(pal);
  return l;
}

}  // namespace

TFormKihonInfoMainte::TFormKihonInfoMainte(const QStringList& Arguments, QWidget* parent)
    : TMasterWindow(TProgram::Hospwell, Arguments, parent) {
  setObjectName(QStringLiteral("FormKihonInfoMainte"));
  // The window ends through its two buttons only.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  dm_ = new TLMCKihonInfo(this);
  buildWindow();
}

TFormKihonInfoMainte::~TFormKihonInfoMainte() = default;

void TFormKihonInfoMainte::buildWindow() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kWindowColor);
  setPalette(pal);
  setAutoFillBackground(true);
  SetTitle(kTitle);
  // Registered before the icon path below is read, since the resource is linked only when asked
  // for.
  initHospwellResources();
  SetProgramIcon(QIcon(QStringLiteral(":/hospwell/hospwell.png")));
  LabelDebug->hide();
  // The kit's end button has no place here: this window ends by saving or by cancelling.
  BitBtnEnd->hide();

  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("PanelFields"));
  card->setFrameShape(QFrame::StyledPanel);
  card->setAutoFillBackground(true);
  QPalette white = card->palette();
  white.setColor(QPalette::Window, Qt::white);
  card->setPalette(white);

  // Field widths are counted in these units: em for the name, digit width for the two ASCII
  // fields.
  const int em = fontMetrics().horizontalAdvance(QChar(0x75C5));  // 病: one full-width character
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));

  DBEditByoinName = new QLineEdit(card);
  DBEditByoinName->setObjectName(QStringLiteral("DBEditByoinName"));
  // The name is typed in Japanese: the input method stays on (its mode is the user's choice
  // on this desktop).
  LimitBytes(DBEditByoinName, kByoinNameBytes);
  // 31 full-width characters wide, one more than the 30 that the 60-byte limit admits, so a full
  // name fits.
  DBEditByoinName->setMinimumWidth(em * 31);

  DBEditTelNO = new QLineEdit(card);
  DBEditTelNO->setObjectName(QStringLiteral("DBEditTelNO"));
  ui::MakeAsciiField(DBEditTelNO);
  LimitBytes(DBEditTelNO, kTelNOBytes);
  // 23 digits wide for a 20-byte field, which leaves three digits of room past the limit; the
  // extension gets 13 for its 10.
  DBEditTelNO->setFixedWidth(digit * (kTelNOBytes + 3));

  DBEditNaisenNO = new QLineEdit(card);
  DBEditNaisenNO->setObjectName(QStringLiteral("DBEditNaisenNO"));
  ui::MakeAsciiField(DBEditNaisenNO);
  LimitBytes(DBEditNaisenNO, kNaisenNOBytes);
  DBEditNaisenNO->setFixedWidth(digit * (kNaisenNOBytes + 3));

  auto* grid = new QGridLayout(card);
  grid->setContentsMargins(22, 16, 22, 16);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  // One row per field: object name, bold caption, edit and the grey note of its limit, laid out in
  // grid rows 0 to 2.
  const struct {
    const char* name;
    const char* caption;
    QLineEdit* edit;
    const char* limit;
  } rows[] = {{"LabelByoinName", "病院名", DBEditByoinName, "全角30文字（半角60文字）まで"},
              {"LabelTelNO", "電話番号", DBEditTelNO, "半角20文字まで"},
              {"LabelNaisenNO", "内線番号", DBEditNaisenNO, "半角10文字まで"}};
  int r = 0;
  for (const auto& row : rows) {
    auto* label = new QLabel(QString::fromUtf8(row.caption), card);
    label->setObjectName(QString::fromUtf8(row.name));
    // The buddy lets the caption hand the focus to its edit.
    label->setBuddy(row.edit);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    grid->addWidget(label, r, 0);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(row.edit);
    line->addWidget(note(QString::fromUtf8(row.limit), card));
    line->addStretch();
    grid->addLayout(line, r, 1);
    ++r;
  }
  grid->setColumnStretch(1, 1);

  BitBtnSaveEnd = new QPushButton(QStringLiteral("  保存して終了"), this);
  BitBtnSaveEnd->setObjectName(QStringLiteral("BitBtnSaveEnd"));
  // Enter in a field presses save; cancel is kept from becoming the default when it has the focus.
  BitBtnSaveEnd->setDefault(true);
  BitBtnSaveEnd->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  BitBtnCancelEnd = new QPushButton(QStringLiteral("  キャンセル"), this);
  BitBtnCancelEnd->setObjectName(QStringLiteral("BitBtnCancelEnd"));
  BitBtnCancelEnd->setAutoDefault(false);
  BitBtnCancelEnd->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  for (QPushButton* b : {BitBtnSaveEnd, BitBtnCancelEnd}) b->setMinimumSize(QSize(150, 36));
  connect(BitBtnSaveEnd, &QPushButton::clicked, this, &TFormKihonInfoMainte::BitBtnSaveEndClick);
  connect(BitBtnCancelEnd, &QPushButton::clicked, this, &TFormKihonInfoMainte::BitBtnCancelEndClick);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addWidget(BitBtnHelp);
  buttons->addStretch();
  buttons->addWidget(BitBtnSaveEnd);
  buttons->addWidget(BitBtnCancelEnd);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 16, 20, 16);
  body->setSpacing(16);
  body->addWidget(card);
  auto* use = note(QStringLiteral("病院名・電話番号・内線番号は、看護計画表を印刷するときに用紙の右上に印刷されます。"), this);
  use->setObjectName(QStringLiteral("LabelUse"));
  use->setContentsMargins(4, 0, 0, 0);
  body->addWidget(use);
  body->addStretch();
  body->addLayout(buttons);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(PanelTitle);
  outer->addLayout(body, 1);

  // Any change of a field counts, the loading of the record included (FormShow forgets those).
  for (QLineEdit* e : {DBEditByoinName, DBEditTelNO, DBEditNaisenNO})
    connect(e, &QLineEdit::textChanged, this, [this] { CountChange(); });
  // A field that is left hands its text to the work record, as a bound field posts its edit.
  for (QLineEdit* e : {DBEditByoinName, DBEditTelNO, DBEditNaisenNO})
    connect(e, &QLineEdit::editingFinished, this, [this] {
      // A rejected post is reported, and the user stays in the window with the text as typed.
      try {
        postEdits();
      } catch (const std::exception& ex) {
        Dialogs::error(this, kException + exceptionText(ex));
      }
    });

  // Tab walks the three fields in screen order, then save, then cancel.
  setTabOrder(DBEditByoinName, DBEditTelNO);
  setTabOrder(DBEditTelNO, DBEditNaisenNO);
  setTabOrder(DBEditNaisenNO, BitBtnSaveEnd);
  setTabOrder(BitBtnSaveEnd, BitBtnCancelEnd);
  setFixedSize(829, 350);
}

void TFormKihonInfoMainte::FormShow() {
  // showRecord runs either way; with no work row it blanks all three edits.
  const bool read = dm_->LoadMasterToWork() == 0;
  showRecord();
  if (!read) {
    // Nothing typed here could be saved: the fields say so by taking no input.
    SetMasterNotRead();
    for (QLineEdit* e : {DBEditByoinName, DBEditTelNO, DBEditNaisenNO}) e->setReadOnly(true);
    BitBtnSaveEnd->setEnabled(false);
    Dialogs::error(this, QStringLiteral("基本情報表示エラー：") + QStringLiteral("\n") + dm_->ErrMsg);
  } else if (dm_->ReadOnly()) {
    // A read-only master locks the same controls as a failed load; only the message differs, with
    // the base window's read-only text here instead of an error box.
    for (QLineEdit* e : {DBEditByoinName, DBEditTelNO, DBEditNaisenNO}) e->setReadOnly(true);
    BitBtnSaveEnd->setEnabled(false);
    SetMasterReadOnly(dm_->ReadOnlyText());
  }
  // Loading the fields is no change of the user's.
  ResetChanges();
  DBEditByoinName->setFocus();
}

void TFormKihonInfoMainte::showRecord() {
  WorkTableModel* m = dm_->WK_KihonInfo();
  // An empty work model fills all three edits with empty text rather than reading row 0.
  const bool has = m->rowCount() > 0;
  DBEditByoinName->setText(has ? text(m->Value(0, TLMCKihonInfo::kByoinName)) : QString());
  DBEditTelNO->setText(has ? text(m->Value(0, TLMCKihonInfo::kTelNO)) : QString());
  DBEditNaisenNO->setText(has ? text(m->Value(0, TLMCKihonInfo::kNaisenNO)) : QString());
  // Cursor at 0, so a long text shows from its start.
  for (QLineEdit* e : {DBEditByoinName, DBEditTelNO, DBEditNaisenNO}) e->setCursorPosition(0);
}

void TFormKihonInfoMainte::postEdits() {
  WorkTableModel* m = dm_->WK_KihonInfo();
  // With no work row, as after a failed load, the typed text has nowhere to go and is dropped.
  if (m->rowCount() == 0) return;
  // All three texts are written at once, whichever field was left.
  const QVariantMap values{{TLMCKihonInfo::kByoinName, DBEditByoinName->text()},
                           {TLMCKihonInfo::kTelNO, DBEditTelNO->text()},
                           {TLMCKihonInfo::kNaisenNO, DBEditNaisenNO->text()}};
  if (!m->SetValues(0, values)) throw db::Error(m->ErrMsg);
}

void TFormKihonInfoMainte::BitBtnSaveEndClick() {
  // The field being edited hands its text over when it loses the focus.
  BitBtnSaveEnd->setFocus();
  // The mark tells BeforeCloseData which button started the close.
  closeMark_ = CloseMark::Save;
  close();
}

void TFormKihonInfoMainte::BitBtnCancelEndClick() {
  closeMark_ = CloseMark::Cancel;
  close();
}

void TFormKihonInfoMainte::reject() { BitBtnCancelEndClick(); }

bool TFormKihonInfoMainte::requireText(QLineEdit* Edit, const QString& Message) {
  // Only an empty text fails; blanks count as input.
  if (!Edit->text().isEmpty()) return true;
  Dialogs::error(this, Message);
  Edit->setFocus();
  return false;
}

bool TFormKihonInfoMainte::CheckInput() {
  // The && chain stops at the first empty field, so at most one error box is shown.
  return requireText(DBEditByoinName, QStringLiteral("病院名を入力してください")) &&
         requireText(DBEditTelNO, QStringLiteral("電話番号を入力してください")) &&
         requireText(DBEditNaisenNO, QStringLiteral("内線番号を入力してください"));
}

bool TFormKihonInfoMainte::BeforeCloseData() {
  // The mark is cleared at once, so a close refused below does not leave Save behind for a later
  // window-manager close.
  CloseMark mark = closeMark_;
  closeMark_ = CloseMark::None;
  // The window manager's close is neither button: typed changes are not thrown away unasked.
  if (mark == CloseMark::None && MasterRead() && ChangeCount() > 0) {
    // Yes goes on as a save, No closes without writing, and any other answer keeps the window
    // open.
    switch (Dialogs::confirmWithCancel(this, kUnsavedQuestion)) {
      case Answer::Yes: mark = CloseMark::Save; break;
      case Answer::No: return true;
      default: return false;
    }
  }
  // Only 保存して終了 writes; キャンセル leaves the master as it was.
  if (mark != CloseMark::Save) return true;
  try {
    // An empty field keeps the window open; CheckInput has already focused it.
    if (!CheckInput()) return false;
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + exceptionText(e));
    return false;
  }
  try {
    // Posted again here, since a close from the window manager may not have moved the focus out of
    // the edited field.
    postEdits();
    // SaveOnClose's result decides whether the window closes.
    return SaveOnClose();
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
    // After a failed post the user chooses: Yes closes without saving, No stays.
    return Dialogs::ask(this, ui::MsgKind::Error, ui::Buttons::YesNo, kCloseQuestion) == Answer::Yes;
  }
}

int TFormKihonInfoMainte::SaveData(QString& Error) {
  // The error text is TLMCKihonInfo's and already ends with the note that the master was kept.
  if (dm_->SaveWorkToMaster() == 0) return 0;
  Error = dm_->ErrMsg;
  return -1;
}

QString TFormKihonInfoMainte::SaveErrorQuestion(const QString& Error) const {
  // Reads as the prefix, the error in full-width parentheses, a line break, and then the question
  // whether to close.
  return QStringLiteral("基本情報マスタ：保存エラー（") + Error + QStringLiteral("）") + QStringLiteral("\n") + kCloseQuestion;
}

}  // namespace lumera
