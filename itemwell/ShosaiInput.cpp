/*
 * Edits one detail: a name line, two byte-limited texts and a picture group whose radio buttons,
 * picture list and warning follow the file name in EditGazo. The caller fills the fields with
 * SetDetail before the window is shown. The first showEvent reads the image folder into the combo
 * box once, and every showing then sets the picture controls from EditGazo. Choosing a picture
 * writes its name into EditGazo and なし clears it; the getters return the field texts, and
 * CheckInput requires only a name.
 */
#include "itemwell/ShosaiInput.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

#include "common/LimitedInput.h"
#include "common/PictureReader.h"
#include "common/comDir.h"
#include "itemwell/ItemwellLook.h"
#include "platform/ui/dialogs.h"

namespace lumera {

namespace {
// The bytes of the detail's fields the window lets the user fill.
constexpr int kNameBytes = 30;
// 160 bytes for each text, given to the user in the note below them as 80 full-width characters.
constexpr int kTextBytes = 160;
}  // namespace

TFormShosaiInput::TFormShosaiInput(QWidget* parent) : TMasterInput(parent) {
  setObjectName(QStringLiteral("FormShosaiInput"));
  setWindowTitle(QStringLiteral("Lumera ") + QStringLiteral("詳細　新規/修正"));
  LabelHeading = itemwell::Heading(QStringLiteral("詳     細"), this);

  // ---- name and texts ----
  EditShosai = new QLineEdit(this);
  EditShosai->setObjectName(QStringLiteral("EditShosai"));
  // The name is limited to 30 bytes, given in the note under it as 15 full-width characters.
  LimitBytes(EditShosai, kNameBytes);
  MemoKanja = new TLimitedMemo(this);
  MemoKanja->setObjectName(QStringLiteral("MemoKanja"));
  MemoShokuin = new TLimitedMemo(this);
  MemoShokuin->setObjectName(QStringLiteral("MemoShokuin"));
  for (TLimitedMemo* m : {MemoKanja, MemoShokuin}) {
    m->setMaxBytes(kTextBytes);
    m->setMinimumHeight(150);
  }
  auto* texts = new QGridLayout;
  texts->setHorizontalSpacing(10);
  texts->setVerticalSpacing(6);
  // The captions sit top right beside the tall memos. The name row passes vertical centring when
  // it is added, to fit its one-line field.
  auto caption = [this](const QString& t) {
    auto* l = new QLabel(t, this);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return l;
  };
  texts->addWidget(caption(QStringLiteral("名称")), 0, 0, Qt::AlignRight | Qt::AlignVCenter);
  texts->addWidget(EditShosai, 0, 1);
  texts->addWidget(itemwell::Note(QStringLiteral("全角15文字（半角30文字）まで"), this), 1, 1);
  texts->addWidget(caption(QStringLiteral("患者向け")), 2, 0);
  texts->addWidget(MemoKanja, 2, 1);
  texts->addWidget(caption(QStringLiteral("職員向け")), 3, 0);
  texts->addWidget(MemoShokuin, 3, 1);
  texts->addWidget(itemwell::Note(QStringLiteral("患者向け・職員向けは全角80文字（半角160文字）まで"), this), 4, 1);
  texts->setColumnStretch(1, 1);

  // ---- picture ----
  auto* box = new QGroupBox(QStringLiteral("画像"), this);
  box->setObjectName(QStringLiteral("PanelGazo"));
  RadioButtonNashi = new QRadioButton(QStringLiteral("なし"), box);
  RadioButtonNashi->setObjectName(QStringLiteral("RadioButtonNashi"));
  RadioButtonAri = new QRadioButton(QStringLiteral("あり"), box);
  RadioButtonAri->setObjectName(QStringLiteral("RadioButtonAri"));
  // なし stays on only until showPicture sets the radio buttons from EditGazo.
  RadioButtonNashi->setChecked(true);
  EditGazo = new QLineEdit(box);
  EditGazo->setObjectName(QStringLiteral("EditGazo"));
  // EditGazo is written only by code: by SetDetail, by a choice from the list or by なし.
  EditGazo->setReadOnly(true);
  ComboBoxExGazo = new QComboBox(box);
  ComboBoxExGazo->setObjectName(QStringLiteral("ComboBoxExGazo"));
  ComboBoxExGazo->setEditable(false);
  ComboBoxExGazo->setIconSize(QSize(PictureReader::kIconSize, PictureReader::kIconSize));
  ComboBoxExGazo->setMaxVisibleItems(21);
  // A list-style popup, so that the visible count holds in every style.
  ComboBoxExGazo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  ComboBoxExGazo->setMinimumHeight(PictureReader::kIconSize + 8);
  // The list stays off until あり is on, either clicked or set by showPicture for a stored name.
  ComboBoxExGazo->setEnabled(false);
  LabelGazoError = new QLabel(QStringLiteral("画像ファイルがありません。\n他のものを選択してください。"), box);
  LabelGazoError->setObjectName(QStringLiteral("LabelGazoError"));
  {
    QPalette pal = LabelGazoError->palette();
    pal.setColor(QPalette::WindowText, itemwell::kWarningColor);
    LabelGazoError->setPalette(pal);
    QSizePolicy sp = LabelGazoError->sizePolicy();
    // The warning keeps its space while hidden, so showing it does not shift the rest of the
    // picture group.
    sp.setRetainSizeWhenHidden(true);
    LabelGazoError->setSizePolicy(sp);
  }
  LabelGazoError->hide();
  MemoGazoPath = new QPlainTextEdit(box);
  MemoGazoPath->setObjectName(QStringLiteral("MemoGazoPath"));
  MemoGazoPath->setReadOnly(true);
  MemoGazoPath->setToolTip(QStringLiteral("画像を追加する場合はこのフォルダに画像を置いてください"));
  MemoGazoPath->setFixedHeight(54);
  MemoGazoPath->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Wrapping anywhere lets a long folder path with no spaces break inside the fixed 54-pixel
  // height.
  MemoGazoPath->setWordWrapMode(QTextOption::WrapAnywhere);

  auto* pic = new QVBoxLayout(box);
  pic->setSpacing(6);
  auto* radios = new QHBoxLayout;
  radios->setSpacing(16);
  radios->addWidget(RadioButtonNashi);
  radios->addWidget(RadioButtonAri);
  radios->addStretch();
  pic->addLayout(radios);
  pic->addWidget(EditGazo);
  auto* choose = new QHBoxLayout;
  choose->addWidget(new QLabel(QStringLiteral("選択"), box));
  choose->addWidget(ComboBoxExGazo, 1);
  pic->addLayout(choose);
  pic->addWidget(LabelGazoError);
  pic->addSpacing(6);
  pic->addWidget(new QLabel(QStringLiteral("■画像ファイルのあるフォルダ"), box));
  pic->addWidget(MemoGazoPath);
  auto* addNote = itemwell::Note(QStringLiteral("（画像を追加する場合はこのフォルダに画像ファイルを置いてください）"), box);
  addNote->setWordWrap(true);
  pic->addWidget(addNote);
  pic->addSpacing(6);
  auto* limits = new QLabel(QStringLiteral("■画像ファイルについて 下記の制限があります"), box);
  limits->setWordWrap(true);
  pic->addWidget(limits);
  pic->addWidget(itemwell::Note(QStringLiteral("・ビットマップ形式である（識別子 .bmp）"), box));
  pic->addWidget(itemwell::Note(QStringLiteral("・ファイル名は識別子を含め20バイト以内"), box));
  pic->addStretch();
  box->setFixedWidth(290);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(16);
  columns->addLayout(texts, 1);
  columns->addWidget(box);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 16);
  outer->setSpacing(14);
  outer->addWidget(LabelHeading);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(18, 0, 18, 0);
  body->setSpacing(16);
  body->addLayout(columns, 1);
  body->addLayout(ButtonRow());
  outer->addLayout(body, 1);
  setFixedSize(727, 630);

  connect(RadioButtonNashi, &QRadioButton::clicked, this, &TFormShosaiInput::RadioButtonNashiClick);
  connect(RadioButtonAri, &QRadioButton::clicked, this, &TFormShosaiInput::RadioButtonAriClick);
  // activated is sent only for the user's own choice, not for setCurrentIndex, so the code's own
  // index changes do not overwrite EditGazo.
  connect(ComboBoxExGazo, &QComboBox::activated, this, &TFormShosaiInput::ComboBoxExGazoChange);
  setTabOrder(EditShosai, MemoKanja);
  setTabOrder(MemoKanja, MemoShokuin);
  // Tab goes from the name through both texts to the picture radio buttons.
  setTabOrder(MemoShokuin, RadioButtonNashi);
}

void TFormShosaiInput::SetDetail(const QString& Name, const QString& Kanja, const QString& Shokuin,
                                 const QString& Gazo) {
  EditShosai->setText(Name);
  MemoKanja->setText(Kanja);
  MemoShokuin->setText(Shokuin);
  // Only the text is set here; the radio buttons, list and warning follow it at the next showing.
  EditGazo->setText(Gazo);
}

QString TFormShosaiInput::Name() const { return EditShosai->text(); }
QString TFormShosaiInput::Kanja() const { return MemoKanja->toPlainText(); }
QString TFormShosaiInput::Shokuin() const { return MemoShokuin->toPlainText(); }
QString TFormShosaiInput::Gazo() const { return EditGazo->text(); }

void TFormShosaiInput::loadPictures() {
  TLCDir dir;
  QString imageDir;
  // A failure to find the image folder is thrown with its message; showEvent turns it into an
  // error box.
  if (dir.GetImageDir(imageDir) != 0) throw std::runtime_error(dir.ErrMsg.toStdString());
  MemoGazoPath->setPlainText(imageDir);
  // The name is what the detail stores: one its field cannot hold is not offered.
  const PictureReader::IconList list = PictureReader(imageDir).Icons(PictureReader::kNameBytes);
  names_ = list.names;
  // Signals are blocked while the list is cleared and filled, so no entry counts as chosen.
  const QSignalBlocker block(ComboBoxExGazo);
  ComboBoxExGazo->clear();
  for (int i = 0; i < names_.size(); ++i) ComboBoxExGazo->addItem(list.icons[i], names_[i]);
  loaded_ = true;
}

void TFormShosaiInput::showPicture() {
  const QString name = EditGazo->text();
  {
    const QSignalBlocker block(ComboBoxExGazo);
    // An empty name clears the choice; otherwise the entry with that name becomes current.
    ComboBoxExGazo->setCurrentIndex(name.isEmpty() ? -1 : PictureReader::IndexOf(names_, name));
  }
  LabelGazoError->hide();
  if (name.isEmpty()) {
    RadioButtonNashi->setChecked(true);
    ComboBoxExGazo->setEnabled(false);
  } else {
    RadioButtonAri->setChecked(true);
    ComboBoxExGazo->setEnabled(true);
    // A stored name with no current entry in the list, for a file no longer in the folder, shows
    // the warning, with あり on and the list enabled so another picture can be chosen.
    LabelGazoError->setVisible(ComboBoxExGazo->currentIndex() < 0);
  }
}

void TFormShosaiInput::showEvent(QShowEvent* e) {
  // The base's showEvent runs first, then the picture list is filled and the controls are set.
  TMasterInput::showEvent(e);
  // The pictures are read once; a picture put into the folder later shows after a restart.
  if (!loaded_) {
    try {
      loadPictures();
    } catch (const std::exception& ex) {
      // The window is marked as loaded even after a failure, so the error box shows only once per
      // window.
      loaded_ = true;  // asked once: the list stays empty
      ui::Dialogs::error(this, QString::fromUtf8(ex.what()));
    }
  }
  // This runs at every showing, so a field set by SetDetail between showings is reflected.
  showPicture();
  EditShosai->setFocus();
}

void TFormShosaiInput::RadioButtonNashiClick() {
  EditGazo->clear();
  LabelGazoError->hide();
  const QSignalBlocker block(ComboBoxExGazo);
  // Blocked so that clearing the choice does not reach ComboBoxExGazoChange.
  ComboBoxExGazo->setCurrentIndex(-1);
  ComboBoxExGazo->setEnabled(false);
}

// あり only enables the list. EditGazo keeps its value, which is empty after なし, until a picture is
// chosen, so Gazo() can stay empty with あり on.
void TFormShosaiInput::RadioButtonAriClick() { ComboBoxExGazo->setEnabled(true); }

void TFormShosaiInput::ComboBoxExGazoChange(int Index) {
  // Guards against the -1 the combo can send and against any index past the end of names_.
  if (Index < 0 || Index >= names_.size()) return;
  EditGazo->setText(names_[Index]);
  LabelGazoError->hide();
}

bool TFormShosaiInput::CheckInput() {
  // Only the name is required; both texts and the picture may be left empty.
  return RequireText(EditShosai, QStringLiteral("詳細名称を入力してください"));
}

QString TFormShosaiInput::DeleteQuestion() const { return QStringLiteral("本当に削除してよろしいですか"); }

}  // namespace lumera
