/*
 * Builds and runs the launcher's main menu: a header with the painted logo and end picture, seven
 * picture buttons in a grid on a painted backdrop, and a help menu. Each program button hides the
 * menu, starts its program and then closes the launcher. The master data button runs master_ and
 * either closes or shows the menu again. Closing is gated by mayClose_ and ending_: any close not
 * made through closeForGood becomes the end sequence, which runs TExitMaintenance under a TFStay
 * progress window and then closes for good. Only an accepted close emits ended.
 */
#include "lumera/menu.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include "common/ConstDef.h"
#include "common/LaunchProtocol.h"
#include "lumera/ExitMaintenance.h"
#include "lumera/FormStay.h"
#include "lumera/MainMasterCtrl.h"
#include "lumera/MenuArt.h"
#include "lumera/MenuWidgets.h"
#include "lumera/ver.h"
#include "platform/sys/desktop.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windows.h"

namespace lumera {

using launcher::Art;
using launcher::TClickableImage;
using launcher::TPictureButton;

namespace {

// FormShow puts these on the labels at the foot of the backdrop on the first show, not the
// constructor.
const QString kVersion = QStringLiteral("Version 2.03");
const QString kUpdate = QStringLiteral("(2004/2/13 版)");

// The backdrop behind the buttons.
class TBackdrop : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    launcher::paintBackdrop(p, rect());
  }
};

// The exit maintenance on screen: the progress window and the message boxes.
class TExitView : public TExitMaintenanceView {
 public:
  TExitView(QWidget* menu, TFStay* stay) : menu_(menu), stay_(stay) {}
  // The maintenance runs on the GUI thread, so processEvents is what lets the progress window and
  // other pending events get painted and handled between steps.
  void Progress(int Position) override {
    if (stay_) {
      stay_->ProgressBar1->setValue(Position);
      stay_->repaint();
    }
    QCoreApplication::processEvents();
  }
  void ErrorBox(const QString& Text) override { ui::Dialogs::error(menu_, Text); }
  void PlainBox(const QString& Text) override { ui::Dialogs::plain(menu_, Text); }
  void InfoBox(const QString& Text) override { ui::Dialogs::information(menu_, Text); }

 private:
  QWidget* menu_;
  // QPointer turns null if the progress window is destroyed, and Progress then only pumps events.
  QPointer<TFStay> stay_;
};

// The logo: the suite's mark, its name and what it is.
QPixmap logoPixmap(qreal dpr) {
  // The layout is in logical pixels; the backing pixmap is size × dpr. At a ratio of 1.5 that is
  // 630 × 108 device pixels, painted in the same logical coordinates.
  const QSize size(420, 72);
  QPixmap pm(size * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  launcher::paintTile(p, QRectF(2, 4, 64, 64), Art::Launcher);
  QFont name(QStringLiteral("Noto Sans CJK JP"));
  name.setPixelSize(34);
  name.setWeight(QFont::Bold);
  name.setLetterSpacing(QFont::PercentageSpacing, 102);
  p.setFont(name);
  p.setPen(QColor(0x10, 0x4E, 0x6B));
  // The name's bottom and the subtitle's top both meet at y = 44, so the two lines sit close
  // together right of the 64-px tile.
  p.drawText(QRectF(80, 0, 340, 44), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Lumera"));
  QFont sub(QStringLiteral("Noto Sans CJK JP"));
  sub.setPixelSize(15);
  p.setFont(sub);
  p.setPen(QColor(0x4A, 0x5A, 0x6A));
  p.drawText(QRectF(82, 44, 340, 24), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("クリティカルパスシステム"));
  return pm;
}

// The end picture: the power tile with its word.
QPixmap endPixmap(qreal dpr) {
  // 14 + 48 + 14 = 76, so the 48-px tile is centred horizontally, with the word below it from y =
  // 54.
  const QSize size(76, 84);
  QPixmap pm(size * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  launcher::paintTile(p, QRectF(14, 2, 48, 48), Art::End);
  QFont f(QStringLiteral("Noto Sans CJK JP"));
  f.setPixelSize(14);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x3C, 0x46, 0x52));
  p.drawText(QRectF(0, 54, 76, 24), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("終了"));
  return pm;
}

}  // namespace

Tmenu_form::Tmenu_form(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint | Qt::CustomizeWindowHint),
      arguments_(arguments) {
  // FormCreate.
  setObjectName(QStringLiteral("menu_form"));
  SetApplicationTitle(TProgram::Lumera);
  setWindowTitle(ConstDef::kTitleBase + QStringLiteral(" ") + QStringLiteral("メニュー"));
  sys::makeExecutableFolderCurrent();
  // The icon is painted at 64 px from the same tile art as the buttons.
  setWindowIcon(launcher::tilePixmap(Art::Launcher, 64));

  const QFont base = launcher::launcherFont();
  setFont(base);
  menuBar()->setFont(base);
  // A white Window colour with auto-fill gives the whole window a white background.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  Help1 = menuBar()->addMenu(QStringLiteral("ヘルプ"));
  Help1->setObjectName(QStringLiteral("Help1"));
  Help1->setFont(base);
  About1 = Help1->addAction(QStringLiteral("バージョン情報"));
  About1->setObjectName(QStringLiteral("About1"));
  connect(About1, &QAction::triggered, this, &Tmenu_form::About1Click);

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("PanelMain"));
  setCentralWidget(central);

  // Header: logo on the left, the end picture on the right.
  auto* logo = new QLabel(central);
  logo->setObjectName(QStringLiteral("ImageLogo"));
  // Both header pictures are painted once here, at the window's device pixel ratio at
  // construction.
  logo->setPixmap(logoPixmap(devicePixelRatioF()));
  ImageEnd = new TClickableImage(central);
  ImageEnd->setObjectName(QStringLiteral("ImageEnd"));
  ImageEnd->setPixmap(endPixmap(devicePixelRatioF()));
  ImageEnd->setToolTip(QStringLiteral("終了"));
  auto* header = new QHBoxLayout;
  header->setContentsMargins(26, 14, 22, 10);
  header->addWidget(logo, 0, Qt::AlignVCenter);
  header->addStretch();
  header->addWidget(ImageEnd, 0, Qt::AlignVCenter);

  // The buttons on the backdrop.
  auto* back = new TBackdrop(central);
  back->setObjectName(QStringLiteral("ImageBack"));
  using S = TPictureButton::Size;
  BitBtnKK = new TPictureButton(Art::Careplot, QStringLiteral("看護計画表"),
                                QStringLiteral("看護計画表の作成・編集・印刷"), S::Large, back);
  BitBtnPlankeepKK = new TPictureButton(Art::Plankeep, QStringLiteral("看護計画表データ管理"),
                                        QStringLiteral("バックアップ・回復・削除"), S::Normal, back);
  BitBtnPlankeepM = new TPictureButton(Art::MasterMenu, QStringLiteral("マスタデータ管理"),
                                       QStringLiteral("マスタのバックアップ・回復"), S::Normal, back);
  BitBtnKihon = new TPictureButton(Art::Hospwell, QStringLiteral("基本情報"), QStringLiteral("病院名・電話番号"),
                                   S::Normal, back);
  BitBtnKanja = new TPictureButton(Art::Rosterly, QStringLiteral("患者マスタ"), QStringLiteral("患者の登録・変更"),
                                   S::Normal, back);
  BitBtnKomoku = new TPictureButton(Art::Itemwell, QStringLiteral("看護項目"), QStringLiteral("看護項目と詳細の登録"),
                                    S::Normal, back);
  BitBtnHizukeSetsumei = new TPictureButton(Art::Daynotes, QStringLiteral("日付説明"),
                                            QStringLiteral("日付説明の登録"), S::Normal, back);
  BitBtnKK->setObjectName(QStringLiteral("BitBtnKK"));
  BitBtnPlankeepKK->setObjectName(QStringLiteral("BitBtnPlankeepKK"));
  BitBtnPlankeepM->setObjectName(QStringLiteral("BitBtnPlankeepM"));
  BitBtnKihon->setObjectName(QStringLiteral("BitBtnKihon"));
  BitBtnKanja->setObjectName(QStringLiteral("BitBtnKanja"));
  BitBtnKomoku->setObjectName(QStringLiteral("BitBtnKomoku"));
  BitBtnHizukeSetsumei->setObjectName(QStringLiteral("BitBtnHizukeSetsumei"));

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(16);
  // The Large card spans columns 0 and 1 of the top row. The column and row minimums equal a
  // Normal card's size hint, so the layout does not squeeze the cards below it.
  grid->addWidget(BitBtnKK, 0, 0, 1, 2);
  grid->addWidget(BitBtnPlankeepKK, 0, 2);
  grid->addWidget(BitBtnPlankeepM, 0, 3);
  grid->addWidget(BitBtnKihon, 1, 0);
  grid->addWidget(BitBtnKanja, 1, 1);
  grid->addWidget(BitBtnKomoku, 1, 2);
  grid->addWidget(BitBtnHizukeSetsumei, 1, 3);
  for (int c = 0; c < 4; ++c) grid->setColumnMinimumWidth(c, 198);
  for (int r = 0; r < 2; ++r) grid->setRowMinimumHeight(r, 184);

  // Version and date at the foot of the backdrop.
  Version = new QLabel(back);
  Version->setObjectName(QStringLiteral("Version"));
  LabelUpdate = new QLabel(back);
  LabelUpdate->setObjectName(QStringLiteral("LabelUpdate"));
  for (QLabel* l : {Version, LabelUpdate}) launcher::setTextColor(l, QColor(0x5B, 0x67, 0x75));
  auto* foot = new QHBoxLayout;
  foot->addStretch();
  foot->addWidget(Version);
  foot->addSpacing(8);
  foot->addWidget(LabelUpdate);

  // The buttons stay together in the middle when the window is maximised.
  auto* centreRow = new QHBoxLayout;
  // The stretches on every side keep the grid centred both ways as the window grows, with the
  // version line pinned at the bottom.
  centreRow->addStretch();
  centreRow->addLayout(grid);
  centreRow->addStretch();
  auto* backLay = new QVBoxLayout(back);
  backLay->setContentsMargins(28, 26, 28, 12);
  backLay->addStretch();
  backLay->addLayout(centreRow);
  backLay->addStretch();
  backLay->addSpacing(10);
  backLay->addLayout(foot);

  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addLayout(header);
  auto* rule = new QFrame(central);
  rule->setFixedHeight(3);
  // The 3-px frame holds no text children, so a style-sheet gradient here affects no font.
  rule->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0E8C8F, "
                                     "stop:0.5 #1286A8, stop:1 #3F5AB8);"));
  outer->addWidget(rule);
  outer->addWidget(back, 1);

  // Tab order follows the grid in reading order, starting at the large card.
  setTabOrder(BitBtnKK, BitBtnPlankeepKK);
  setTabOrder(BitBtnPlankeepKK, BitBtnPlankeepM);
  setTabOrder(BitBtnPlankeepM, BitBtnKihon);
  setTabOrder(BitBtnKihon, BitBtnKanja);
  setTabOrder(BitBtnKanja, BitBtnKomoku);
  setTabOrder(BitBtnKomoku, BitBtnHizukeSetsumei);

  connect(BitBtnKK, &QAbstractButton::clicked, this, &Tmenu_form::BitBtnKKClick);
  connect(BitBtnPlankeepKK, &QAbstractButton::clicked, this, &Tmenu_form::BitBtnPlankeepKKClick);
  connect(BitBtnPlankeepM, &QAbstractButton::clicked, this, &Tmenu_form::BitBtnPlankeepMClick);
  connect(BitBtnKihon, &QAbstractButton::clicked, this, &Tmenu_form::BitBtnKihonClick);
  connect(BitBtnKanja, &QAbstractButton::clicked, this, &Tmenu_form::BitBtnKanjaClick);
  connect(BitBtnKomoku, &QAbstractButton::clicked, this, &Tmenu_form::BitBtnKomokuClick);
  connect(BitBtnHizukeSetsumei, &QAbstractButton::clicked, this, &Tmenu_form::BitBtnHizukeSetsumeiClick);
  connect(ImageEnd, &TClickableImage::clicked, this, &Tmenu_form::BitBtnEndClick);

  // master_ is parented to the menu, so Qt deletes it with the menu.
  master_ = new TFormMainPlankeep(this);
}

Tmenu_form::~Tmenu_form() = default;

void Tmenu_form::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The menu is hidden and shown again around the master data menu, so this guard keeps the
  // centring and FormShow to the first show only.
  if (shownOnce_) return;
  shownOnce_ = true;
  ui::CenterOnScreen(this);
  FormShow();
}

void Tmenu_form::FormShow() {
  Version->setText(kVersion);
  LabelUpdate->setText(kUpdate);
  BitBtnKK->setFocus();
  if (IsCommandWord(kWordMC, arguments_)) {
    // Once the main menu is on screen, the master data management menu opens over it.
    QTimer::singleShot(0, this, [this] {
      if (master_->run()) closeForGood();
    });
  }
}

void Tmenu_form::closeEvent(QCloseEvent* e) {
  // The window manager's close (its close box, Alt+F4) leaves the suite like the end picture,
  // so that the day's backup is made; while the end sequence runs the menu stays.
  if (!mayClose_) {
    e->ignore();
    // The end sequence is deferred out of the close event, and ending_ stops a second one from
    // being queued while one is running.
    if (!ending_) QTimer::singleShot(0, this, &Tmenu_form::BitBtnEndClick);
    return;
  }
  QMainWindow::closeEvent(e);
  // main connects ended to quit through a queued connection, so the application quits only after
  // this close has finished.
  if (e->isAccepted()) Q_EMIT ended();
}

void Tmenu_form::closeForGood() {
  // The flag must be set before close(), or closeEvent would turn this close into another end
  // sequence.
  mayClose_ = true;
  close();
}

void Tmenu_form::startProgramAndEnd(const QString& name) {
  // The menu goes first and the launcher ends after the start, whether it worked or not. It is
  // hidden rather than closed until then, so that a failure box still gets its own event loop.
  hide();
  // This is reached only when the menu is hidden, so a failure box shown by LaunchProgram appears
  // without the menu.
  LaunchProgram(nullptr, name);
  closeForGood();
}

// Each of these buttons only picks the program; startProgramAndEnd does the rest.
void Tmenu_form::BitBtnKKClick() { startProgramAndEnd(ExecutableName(TProgram::Careplot)); }
void Tmenu_form::BitBtnPlankeepKKClick() { startProgramAndEnd(ExecutableName(TProgram::Plankeep)); }
void Tmenu_form::BitBtnKihonClick() { startProgramAndEnd(ExecutableName(TProgram::Hospwell)); }
void Tmenu_form::BitBtnKanjaClick() { startProgramAndEnd(ExecutableName(TProgram::Rosterly)); }
void Tmenu_form::BitBtnKomokuClick() { startProgramAndEnd(ExecutableName(TProgram::Itemwell)); }
void Tmenu_form::BitBtnHizukeSetsumeiClick() { startProgramAndEnd(ExecutableName(TProgram::Daynotes)); }

void Tmenu_form::BitBtnPlankeepMClick() {
  // The menu is hidden while the master data menu runs. An exception from run() is reported and
  // leaves launched false, so the menu comes back.
  hide();
  bool launched = false;
  try {
    launched = master_->run();
  } catch (const std::exception& ex) {
    ui::Dialogs::error(this, QStringLiteral("例外発生：") + QString::fromUtf8(ex.what()));
  }
  if (launched)
    closeForGood();
  else
    show();
}

void Tmenu_form::BitBtnEndClick() {
  // The housekeeping runs once, before the launcher ends; it cannot be cancelled, and whatever
  // it reports, the launcher ends afterwards.
  if (ending_ || mayClose_) return;
  // ending_ is set first: the progress window pumps events, and any close or end click that
  // arrives meanwhile returns at the guard above.
  ending_ = true;
  // The progress window lets pending events through; the menu takes no clicks meanwhile.
  centralWidget()->setEnabled(false);
  menuBar()->setEnabled(false);
  // The QPointer becomes null if the window is destroyed early, and delete on a null pointer does
  // nothing.
  QPointer<TFStay> stay = new TFStay(this);
  try {
    stay->L_msg->setText(TExitMaintenance::ProgressText());
    stay->ProgressBar1->setRange(0, 7);
    // Wide enough for the message on one line; below the middle of the menu, so that a message
    // box (centred on the menu) leaves it in sight.
    stay->setMinimumWidth(stay->L_msg->fontMetrics().horizontalAdvance(TExitMaintenance::ProgressText()) + 60);
    stay->adjustSize();
    // The window is centred horizontally on the menu's frame. Its centre sits a quarter of the
    // menu's height below the frame's centre: for a 600-px menu, 150 px below.
    stay->move(frameGeometry().center() + QPoint(-stay->width() / 2, height() / 4 - stay->height() / 2));
    stay->show();
    stay->repaint();
    // The view and the maintenance live only for this call. The view reaches the progress window
    // through its own QPointer.
    TExitView view(this, stay);
    TExitMaintenance maintenance(view);
    maintenance.Run();
  } catch (const std::exception& ex) {
    // A failure is reported, and the launcher still ends below.
    ui::Dialogs::error(this, QString::fromUtf8(ex.what()));
  }
  delete stay;
  closeForGood();
}

void Tmenu_form::About1Click() {
  // The about box runs modally over the menu and is destroyed when exec returns.
  TAboutBox box(this);
  box.exec();
}

}  // namespace lumera
