/*
 * Provides the common frame of the master programs: application set-up, showing a single instance,
 * fonts, the title band, grid-to-model binding, a main window that saves on close, and an input
 * dialog. TMasterWindow counts edits per counter. On close it commits any open IME composition and
 * calls BeforeCloseData, which by default runs SaveOnClose and the virtual SaveData; once the
 * close is accepted, it returns to the launcher. The closing_ and finished_ flags keep a repeated
 * close from running twice. TMasterInput sends every button and its close box through FormClose,
 * which turns the modal result into check-and-confirm, cancel, or confirm-and-delete before
 * calling done().
 */
#include "common/MasterWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <exception>

#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "platform/db/db.h"
#include "platform/sys/desktop.h"
#include "platform/sys/instance.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/inputmethod.h"
#include "platform/ui/translations.h"
#include "platform/ui/windows.h"

namespace lumera {

using ui::Answer;
using ui::Dialogs;

// Call this before the first window is created. QApplication::setFont makes MasterWindowFont the
// default for the widgets that follow.
void PrepareMasterApplication() {
  ui::InstallJapaneseTranslations();
  ui::InstallInputMethodGuard();
  QApplication::setFont(MasterWindowFont());
}

// When another process holds the identity, that process's window is brought to the front and this
// window is never shown.
bool ShowAsOnlyInstance(TProgram Program, QWidget* Window) {
  if (!TakeApplicationIdentity(Program, Window)) {
    sys::SingleInstance::bringToFront(ApplicationTitle(Program));
    return false;
  }
  Window->show();
  return true;
}

QFont MasterWindowFont() {
  QFont f(QStringLiteral("Noto Sans CJK JP"));
  f.setPointSizeF(10);
  return f;
}

QFont MasterTitleFont(const QFont& Base) {
  QFont f = Base;
  // Example: a 10 pt base becomes a 15 pt bold title.
  f.setPointSizeF(Base.pointSizeF() * 1.5);
  f.setBold(true);
  return f;
}

// ---- title band -----------------------------------------------------------------------------------

TTitleBand::TTitleBand(QWidget* parent) : QWidget(parent), color_(0xD9, 0x6C, 0x1F) {
  // paintEvent fills the whole rectangle, so Qt need not erase the widget first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTitleBand::setColor(const QColor& c) {
  color_ = c;
  update();
}

void TTitleBand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  // The band shades from 12% lighter at the top to the colour at the bottom, over a 2-pixel darker
  // bottom line.
  g.setColorAt(0, color_.lighter(112));
  g.setColorAt(1, color_);
  p.fillRect(rect(), g);
  p.fillRect(QRect(0, height() - 2, width(), 2), color_.darker(125));
}

TitleBand MakeTitleBand(QWidget* Window, const QString& Title, const QPixmap& Icon) {
  TitleBand t;
  t.band = new TTitleBand(Window);
  t.band->setObjectName(QStringLiteral("PanelTitle"));
  t.icon = new QLabel(t.band);
  t.icon->setPixmap(Icon);
  // A null pixmap hides the icon, so the title starts at the margin.
  t.icon->setVisible(!Icon.isNull());
  t.title = new QLabel(Title, t.band);
  t.title->setObjectName(QStringLiteral("LabelTitle"));
  // The title font derives from the window's font, so the window's font must be set before this
  // call.
  t.title->setFont(MasterTitleFont(Window->font()));
  QPalette pal = t.title->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  pal.setColor(QPalette::Text, Qt::white);
  t.title->setPalette(pal);
  auto* lay = new QHBoxLayout(t.band);
  lay->setContentsMargins(18, 10, 18, 10);
  lay->setSpacing(12);
  lay->addWidget(t.icon);
  lay->addWidget(t.title, 1);
  return t;
}

void BindCurrentRecord(TDBCtrlGridSC* Grid, WorkTableModel* Model) {
  Grid->setModel(Model);
  // While the model reads its rows afresh the grid keeps its own place; the model's choice of
  // record follows.
  QObject::connect(Grid, &TDBCtrlGridSC::currentRowChanged, Model, [Model](int row) {
    // While the model resets, row changes caused by the reset are ignored so they do not overwrite
    // the model's record. A negative row, meaning no row, is ignored in both directions.
    if (!Model->InReset() && row >= 0) Model->SetCurrentRow(row);
  });
  QObject::connect(Model, &WorkTableModel::currentRowChanged, Grid, [Grid](int row) {
    if (row >= 0) Grid->setCurrentRow(row);
  });
  // If the model already has a current row, the grid starts on it.
  if (Model->CurrentRow() >= 0) Grid->setCurrentRow(Model->CurrentRow());
}

// ---- the window -------------------------------------------------------------------------------------

TMasterWindow::TMasterWindow(TProgram Program, const QStringList& Arguments, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      program_(Program),
      mode_(CommandWord(Arguments)) {
  // FormCreate: the program's own folder is the current folder.
  sys::makeExecutableFolderCurrent();
  // Set before MakeTitleBand, which derives the title font from the window font.
  setFont(MasterWindowFont());

  const TitleBand tb = MakeTitleBand(this, QString());
  PanelTitle = tb.band;
  // Replaces the band's default orange with navy.
  PanelTitle->setColor(QColor(0x1F, 0x3A, 0x6E));
  ImageTitle = tb.icon;
  LabelTitle = tb.title;

  LabelDebug = new QLabel(QStringLiteral("DEBUG!!"), PanelTitle);
  LabelDebug->setObjectName(QStringLiteral("LabelDebug"));
  QPalette red = LabelDebug->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  LabelDebug->setPalette(red);
  PanelTitle->layout()->addWidget(LabelDebug);

  BitBtnHelp = new QPushButton(QStringLiteral(" ヘルプ"), this);
  BitBtnHelp->setObjectName(QStringLiteral("BitBtnHelp"));
  BitBtnHelp->setVisible(false);

  BitBtnEnd = new QPushButton(QStringLiteral("  終了"), this);
  BitBtnEnd->setObjectName(QStringLiteral("BitBtnEnd"));
  // Without auto-default, Enter in a field does not press the end button.
  BitBtnEnd->setAutoDefault(false);
  BitBtnEnd->setMinimumSize(QSize(110, 34));
  BitBtnEnd->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  connect(BitBtnEnd, &QPushButton::clicked, this, &TMasterWindow::BitBtnEndClick);
}

TMasterWindow::~TMasterWindow() = default;

void TMasterWindow::SetTitle(const QString& Title) {
  LabelTitle->setText(Title);
  // Example: SetTitle("患者マスタ") shows the bare text on the band and "Lumera 患者マスタ" as the caption.
  setWindowTitle(QStringLiteral("Lumera ") + Title);
}

void TMasterWindow::SetProgramIcon(const QIcon& Icon) {
  setWindowIcon(Icon);
  // Asking for 30×30 at the device pixel ratio keeps the icon sharp on scaled screens.
  ImageTitle->setPixmap(Icon.pixmap(QSize(30, 30), devicePixelRatioF()));
  ImageTitle->setVisible(!Icon.isNull());
}

void TMasterWindow::SetMasterReadOnly(const QString& Why) {
  // The master counts as unread and its changes are cleared, so SaveOnClose never saves. The
  // suffix goes onto the current caption, so SetTitle must come first.
  SetMasterNotRead();
  readOnly_ = true;
  setWindowTitle(windowTitle() + QStringLiteral("（読み取り専用）"));
  Dialogs::information(this, Why);
}

void TMasterWindow::SetMasterNotRead() {
  masterRead_ = false;
  ResetChanges();
}

void TMasterWindow::CountChange(int Counter) {
  while (counters_.size() <= Counter) counters_ << 0;
  ++counters_[Counter];
}

int TMasterWindow::ChangeCount() const {
  // The sum over all counters. Any value above zero means unsaved edits.
  int n = 0;
  for (int c : counters_) n += c;
  return n;
}

void TMasterWindow::BitBtnEndClick() { close(); }

// Escape goes through close(), so closeEvent makes the decision.
void TMasterWindow::reject() { BitBtnEndClick(); }

void TMasterWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centring and FormShow happen on the first show only, not after a minimise and restore.
  if (centred_) return;
  centred_ = true;
  ui::CenterOnScreen(this);
  FormShow();
}

// By default nothing is written and the save counts as successful.
int TMasterWindow::SaveData(QString&) { return 0; }

QString TMasterWindow::SaveErrorQuestion(const QString& Error) const {
  return QStringLiteral("項目マスタ：保存エラー（") + Error + QStringLiteral("）") + QStringLiteral("\n") +
         QStringLiteral("処理を終了し画面を閉じますか？");
}

bool TMasterWindow::SaveOnClose() {
  // With nothing read or nothing changed, the window may close. After a failed save, answering Yes
  // closes the window and drops the edits.
  if (!masterRead_ || ChangeCount() <= 0) return true;
  QString error;
  // The wait cursor is restored before any question box appears.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int rc = SaveData(error);
  QApplication::restoreOverrideCursor();
  if (rc == 0) {
    ResetChanges();
    return true;
  }
  return Dialogs::ask(this, ui::MsgKind::Error, ui::Buttons::YesNo, SaveErrorQuestion(error)) == Answer::Yes;
}

bool TMasterWindow::BeforeCloseData() { return SaveOnClose(); }

void TMasterWindow::closeEvent(QCloseEvent* e) {
  // A close while the last one is still deciding (a second click on the end button behind a
  // question box) is the same close.
  if (finished_ || closing_) {
    if (finished_) e->accept(); else e->ignore();
    return;
  }
  closing_ = true;
  // What the user still composes in a field is what they see there: it belongs to the save.
  ui::CommitOpenComposition();
  bool mayClose = true;
  try {
    mayClose = BeforeCloseData();
  } catch (const std::exception& ex) {
    // A db::Error's own message is preferred. After an exception mayClose is still true, so the
    // window closes once the error has been shown.
    const auto* dbe = dynamic_cast<const db::Error*>(&ex);
    Dialogs::error(this, dbe ? dbe->message() : QString::fromUtf8(ex.what()));
  }
  // Cleared before the outcome is known, so a refused close allows a later attempt.
  closing_ = false;
  if (!mayClose) {
    e->ignore();
    return;
  }
  // From here on, further close events are accepted at once, and the launcher is started only by
  // this call.
  finished_ = true;
  e->accept();
  ReturnToLauncher(program_, mode_);
}

// ---- the input window -------------------------------------------------------------------------------

TMasterInput::TMasterInput(QWidget* parent, bool WithCloseBox)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                          (WithCloseBox ? Qt::WindowCloseButtonHint : Qt::WindowType(0))) {
  // The input dialog inherits its parent's font, or uses the master font when it has no parent.
  setFont(parent ? parent->font() : MasterWindowFont());
  BitBtnOK = new QPushButton(QStringLiteral("更新"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  // Enter presses 更新.
  BitBtnOK->setDefault(true);
  BitBtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  BitBtnDel = new QPushButton(QStringLiteral("削除"), this);
  BitBtnDel->setObjectName(QStringLiteral("BitBtnDel"));
  BitBtnDel->setAutoDefault(false);
  BitBtnDel->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  BitBtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
  BitBtnCancel->setAutoDefault(false);
  BitBtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  for (QPushButton* b : {BitBtnOK, BitBtnDel, BitBtnCancel}) b->setMinimumSize(QSize(104, 34));
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(BitBtnOK);
  row->addWidget(BitBtnDel);
  row->addStretch();
  row->addWidget(BitBtnCancel);
  // The row is kept unattached here. Whoever lays out the dialog places it.
  buttons_ = row;
  connect(BitBtnOK, &QPushButton::clicked, this, &TMasterInput::BitBtnOKClick);
  connect(BitBtnCancel, &QPushButton::clicked, this, &TMasterInput::BitBtnCancelClick);
  connect(BitBtnDel, &QPushButton::clicked, this, &TMasterInput::BitBtnDelClick);
}

void TMasterInput::BitBtnOKClick() {
  modalResult_ = mrOK;
  FormClose();
}

void TMasterInput::BitBtnCancelClick() {
  modalResult_ = mrCancel;
  FormClose();
}

void TMasterInput::BitBtnDelClick() {
  modalResult_ = mrDelete;
  FormClose();
}

void TMasterInput::FormClose() {
  // A result below 999 counts as 1, the update path. From 999 up, the code is the result minus
  // 999, so only 2 (cancel) and 5 (delete) do something else; any other value does nothing.
  // Example: the close box sets 0, which leads to the input check and the update question.
  const int r = modalResult_ < 999 ? 1 : modalResult_ - 999;
  // Reset so the next call starts from a clean code.
  modalResult_ = 0;
  switch (r) {
    case 1:
      try {
        // A failed check, or an exception during it, leaves the dialog open.
        if (!CheckInput()) return;
      } catch (const std::exception& e) {
        Dialogs::error(this, QStringLiteral("例外発生：") + QString::fromUtf8(e.what()));
        return;
      }
      if (Dialogs::confirm(this, QStringLiteral("この内容で更新してもよろしいですか")) != Answer::Yes) return;
      done(QDialog::Accepted);
      return;
    case 2: done(QDialog::Rejected); return;
    case 5:
      if (Dialogs::confirm(this, DeleteQuestion()) != Answer::Yes) return;
      // kResultDelete lets the caller tell a deletion apart from Accepted and Rejected.
      done(kResultDelete);
      return;
    default: return;
  }
}

bool TMasterInput::RequireText(QLineEdit* Edit, const QString& Message) {
  if (!Edit->text().isEmpty()) return true;
  Dialogs::error(this, Message);
  // The focus moves to the empty field so the user can fill it.
  Edit->setFocus();
  return false;
}

void TMasterInput::closeEvent(QCloseEvent* e) {
  // The window closes only through a decision below (done() hides it without a close event).
  e->ignore();
  ui::CommitOpenComposition();
  modalResult_ = 0;
  FormClose();
}

// Escape cancels without any question.
void TMasterInput::reject() { BitBtnCancelClick(); }

void TMasterInput::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centred on the window that opened it.
  if (QWidget* p = parentWidget()) move(p->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

}  // namespace lumera
