/*
 * Builds the master data management dialog in code: a title row, a framed group with the
 * whole-masters button and three lines of explanation, two framed groups that each pair a backup
 * button with a restore button, and an end button. Each click goes through startTool, which
 * launches one of the suite's executables with a start word and closes the dialog only when the
 * launch succeeds; launched_ records the outcome for run(). done() runs on every close, so the
 * hidden main menu comes back whenever the dialog ends without a launch, whether by the end
 * button, Escape or the window's close button.
 */
#include "lumera/MainMasterCtrl.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/LaunchProtocol.h"
#include "lumera/MenuArt.h"
#include "lumera/MenuWidgets.h"
#include "platform/sys/desktop.h"
#include "platform/ui/windows.h"

namespace lumera {

using launcher::Art;

namespace {

// Rounded white panel with a border and a corner radius of 8 that frames one group of buttons and
// notes.
QWidget* groupFrame(QWidget* parent, const QString& name) {
  auto* f = new launcher::TRoundPanel(Qt::white, QColor(0xC9, 0xD1, 0xD9), 8, parent);
  f->setObjectName(name);
  return f;
}

// Note label in the menu's dark text colour, with its own object name.
QLabel* note(QWidget* parent, const QString& name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  launcher::setTextColor(l, QColor(0x2B, 0x34, 0x40));
  return l;
}

}  // namespace

TFormMainPlankeep::TFormMainPlankeep(QWidget* mainMenu)
    : QDialog(mainMenu, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      mainMenu_(mainMenu) {
  setObjectName(QStringLiteral("FormMainPlankeep"));
  setFont(launcher::launcherFont());
  setWindowTitle(QStringLiteral("Lumera ") + QStringLiteral("マスタデータ管理 メニュー"));
  sys::makeExecutableFolderCurrent();
  setWindowIcon(launcher::tilePixmap(Art::MasterMenu, 32));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xEC, 0xEE, 0xF1));
  setPalette(pal);

  // All buttons share one look: a left-aligned caption with a 24-pixel glyph in its art colour,
  // drawn at the dialog's device pixel ratio.
  auto makeButton = [this](const QString& name, const QString& caption, Art art) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setIcon(QIcon(launcher::glyphPixmap(art, 24, launcher::artColor(art), devicePixelRatioF())));
    b->setIconSize(QSize(24, 24));
    b->setMinimumSize(QSize(290, 42));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; }"));
    return b;
  };
  BitBtnAll = makeButton(QStringLiteral("BitBtnAll"), QStringLiteral("マスタデータ管理"), Art::MasterMenu);
  BitBtnKomokuKobetsuBKUP = makeButton(QStringLiteral("BitBtnKomokuKobetsuBKUP"),
                                       QStringLiteral("看護項目マスタ  個別バックアップ"), Art::Backup);
  BitBtnKomokuKobetsuRestore = makeButton(QStringLiteral("BitBtnKomokuKobetsuRestore"),
                                          QStringLiteral("看護項目マスタ  個別回復（追加）"), Art::Restore);
  BitBtnExpKobetsuBKUP = makeButton(QStringLiteral("BitBtnExpKobetsuBKUP"),
                                    QStringLiteral("日付説明マスタ  個別バックアップ"), Art::Backup);
  BitBtnExpKobetsuRestore = makeButton(QStringLiteral("BitBtnExpKobetsuRestore"),
                                       QStringLiteral("日付説明マスタ  個別回復（追加）"), Art::Restore);
  BitBtnEnd = makeButton(QStringLiteral("BitBtnEnd"), QStringLiteral("  終了"), Art::Door);
  BitBtnEnd->setMinimumSize(QSize(130, 38));
  // BitBtnAll is the default button, so Enter starts the whole-masters tool; it is also taller
  // than the others.
  BitBtnAll->setDefault(true);
  BitBtnAll->setMinimumHeight(54);

  // Title.
  auto* titleIcon = new QLabel(this);
  titleIcon->setPixmap(launcher::tilePixmap(Art::MasterMenu, 40, devicePixelRatioF()));
  auto* title = new QLabel(QStringLiteral("マスタデータ管理 メニュー"), this);
  title->setObjectName(QStringLiteral("LabelTitle"));
  QFont tf = title->font();
  tf.setPointSizeF(tf.pointSizeF() * 1.6);
  tf.setBold(true);
  title->setFont(tf);
  launcher::setTextColor(title, QColor(0x1F, 0x2A, 0x37));
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(12);
  titleRow->addWidget(titleIcon);
  titleRow->addWidget(title);
  titleRow->addStretch();

  // Whole masters.
  QWidget* all = groupFrame(this, QStringLiteral("PanelAll"));
  auto* allLay = new QHBoxLayout(all);
  allLay->setContentsMargins(14, 12, 14, 12);
  allLay->setSpacing(18);
  // makeButton parents every button to the dialog, so each one is moved into its panel before
  // being added to the panel's layout.
  BitBtnAll->setParent(all);
  allLay->addWidget(BitBtnAll, 0, Qt::AlignVCenter);
  auto* allText = new QVBoxLayout;
  allText->setSpacing(4);
  allText->addWidget(note(all, QStringLiteral("Label1"), QStringLiteral("下記のマスタのデータ全体をバックアップ・回復します")));
  allText->addWidget(note(all, QStringLiteral("Label2"), QStringLiteral("・基本情報マスタ ・患者マスタ")));
  allText->addWidget(note(all, QStringLiteral("Label3"), QStringLiteral("・看護項目マスタ ・日付説明マスタ")));
  allLay->addLayout(allText, 1);

  // Builds one framed group: the backup button above the restore button on the left, and two note
  // lines on the right, centred vertically between stretches; the second line is the same for both
  // groups.
  auto pairGroup = [this](const QString& name, QPushButton* backup, QPushButton* restore, const QString& l1name,
                          const QString& line1, const QString& l2name) {
    QWidget* f = groupFrame(this, name);
    auto* lay = new QHBoxLayout(f);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->setSpacing(18);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    backup->setParent(f);
    restore->setParent(f);
    buttons->addWidget(backup);
    buttons->addWidget(restore);
    lay->addLayout(buttons);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addStretch();
    text->addWidget(note(f, l1name, line1));
    text->addWidget(note(f, l2name, QStringLiteral("バックアップ・回復(追加)します")));
    text->addStretch();
    lay->addLayout(text, 1);
    return f;
  };
  // The two pair groups differ only in panel and label names, buttons and first note line.
  QWidget* items = pairGroup(QStringLiteral("PanelKomoku"), BitBtnKomokuKobetsuBKUP, BitBtnKomokuKobetsuRestore,
                            QStringLiteral("Label4"), QStringLiteral("看護項目マスタについて、選択した項目を"),
                            QStringLiteral("Label5"));
  QWidget* exps = pairGroup(QStringLiteral("PanelExp"), BitBtnExpKobetsuBKUP, BitBtnExpKobetsuRestore,
                           QStringLiteral("Label6"), QStringLiteral("日付説明マスタについて、選択した項目を"),
                           QStringLiteral("Label7"));

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BitBtnEnd);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 20, 24, 20);
  lay->setSpacing(14);
  lay->addLayout(titleRow);
  lay->addWidget(all);
  lay->addWidget(items);
  lay->addWidget(exps);
  lay->addSpacing(4);
  lay->addLayout(bottom);
  // SetFixedSize makes the dialog take exactly its layout's size hint, so the user cannot resize
  // it.
  lay->setSizeConstraint(QLayout::SetFixedSize);

  // Tab moves through the buttons top to bottom in the order they appear, ending at the end
  // button.
  setTabOrder(BitBtnAll, BitBtnKomokuKobetsuBKUP);
  setTabOrder(BitBtnKomokuKobetsuBKUP, BitBtnKomokuKobetsuRestore);
  setTabOrder(BitBtnKomokuKobetsuRestore, BitBtnExpKobetsuBKUP);
  setTabOrder(BitBtnExpKobetsuBKUP, BitBtnExpKobetsuRestore);
  setTabOrder(BitBtnExpKobetsuRestore, BitBtnEnd);

  connect(BitBtnAll, &QPushButton::clicked, this, &TFormMainPlankeep::BitBtnAllClick);
  connect(BitBtnKomokuKobetsuBKUP, &QPushButton::clicked, this, &TFormMainPlankeep::BitBtnKomokuKobetsuBKUPClick);
  connect(BitBtnKomokuKobetsuRestore, &QPushButton::clicked, this,
          &TFormMainPlankeep::BitBtnKomokuKobetsuRestoreClick);
  connect(BitBtnExpKobetsuBKUP, &QPushButton::clicked, this, &TFormMainPlankeep::BitBtnExpKobetsuBKUPClick);
  connect(BitBtnExpKobetsuRestore, &QPushButton::clicked, this, &TFormMainPlankeep::BitBtnExpKobetsuRestoreClick);
  connect(BitBtnEnd, &QPushButton::clicked, this, &TFormMainPlankeep::BitBtnEndClick);
}

// Resets launched_ so that a reused dialog reports only this showing's outcome; exec() blocks
// until accept or reject.
bool TFormMainPlankeep::run() {
  launched_ = false;
  exec();
  return launched_;
}

void TFormMainPlankeep::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The dialog is centred on every showing, after the base class has handled the event.
  ui::CenterOnScreen(this);
  BitBtnAll->setFocus();
}

// A failed launch leaves the dialog open and launched_ false. On success, launched_ must be set
// before accept(), because done() reads it to decide whether to bring the main menu back.
void TFormMainPlankeep::startTool(const QString& name, const QString& word) {
  if (!LaunchProgram(this, name, word)) return;  // the menu stays
  launched_ = true;
  accept();
}

// The whole-masters tool starts with an empty word; the item and day tools are each one
// executable, started with either the backup word or the restore word.
void TFormMainPlankeep::BitBtnAllClick() { startTool(ExecutableName(TProgram::Basekeep), QString()); }
void TFormMainPlankeep::BitBtnKomokuKobetsuBKUPClick() { startTool(ExecutableName(TProgram::Itemwell), kWordBKUP); }
void TFormMainPlankeep::BitBtnKomokuKobetsuRestoreClick() {
  startTool(ExecutableName(TProgram::Itemwell), kWordRESTORE);
}
void TFormMainPlankeep::BitBtnExpKobetsuBKUPClick() { startTool(ExecutableName(TProgram::Daynotes), kWordBKUP); }
void TFormMainPlankeep::BitBtnExpKobetsuRestoreClick() {
  startTool(ExecutableName(TProgram::Daynotes), kWordRESTORE);
}
// Reject closes without a launch, so done() shows the main menu again.
void TFormMainPlankeep::BitBtnEndClick() { reject(); }

void TFormMainPlankeep::done(int r) {
  QDialog::done(r);
  // Only a main menu that is hidden is shown; after a successful launch it stays hidden, because
  // the launcher is to end.
  if (!launched_ && mainMenu_ && mainMenu_->isHidden()) mainMenu_->show();
}

}  // namespace lumera
