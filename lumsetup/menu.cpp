/*
 * Builds the installation medium's start menu as a fixed-size window: a painted logo, a date line
 * and four buttons in one column. The folder handed to the constructor, in main the one
 * MediumFolder gives, is where the installer and both manuals are looked for. setupClick closes
 * the menu and then starts the installer from that folder, detached, while the manual buttons hand
 * a file from it to the desktop's viewer.
 */
#include "lumsetup/menu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "lumera/MenuArt.h"
#include "platform/sys/desktop.h"
#include "platform/sys/process.h"
#include "platform/ui/windows.h"

namespace lumera::setupmenu {

using launcher::Art;

namespace {

// Both the window and the painted logo take this width.
constexpr int kWidth = 440;
constexpr int kLogoHeight = 132;

// The logo: the suite's mark, its name and what it is, in white over the set-up's colour.
QPixmap logoPixmap(qreal dpr) {
  // The pixmap holds size times dpr device pixels, e.g. 880 × 264 at a ratio of 2; with the ratio
  // set, all painting below uses logical coordinates.
  const QSize size(kWidth, kLogoHeight);
  QPixmap pm(size * dpr);
  pm.setDevicePixelRatio(dpr);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor base = launcher::artColor(Art::Setup);
  // The gradient runs corner to corner, from the launcher's colour to the set-up's colour
  // darkened.
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, launcher::artColor(Art::Launcher));
  g.setColorAt(1, base.darker(115));
  p.fillRect(QRect(QPoint(0, 0), size), g);
  launcher::paintTile(p, QRectF(30, 30, 72, 72), Art::Launcher);
  QFont name(QStringLiteral("Noto Sans CJK JP"));
  name.setPixelSize(40);
  name.setWeight(QFont::Bold);
  p.setFont(name);
  p.setPen(Qt::white);
  p.drawText(QRectF(122, 22, 300, 54), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Lumera"));
  QFont sub(QStringLiteral("Noto Sans CJK JP"));
  sub.setPixelSize(17);
  p.setFont(sub);
  p.setPen(QColor(0xE6, 0xF0, 0xFA));
  p.drawText(QRectF(124, 78, 300, 28), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("クリティカルパスシステム"));
  return pm;
}

QPushButton* menuButton(const QString& Name, const QString& Caption, const QString& Hint, QStyle::StandardPixmap Icon,
                        QWidget* Parent) {
  auto* b = new QPushButton(Caption, Parent);
  b->setObjectName(Name);
  b->setToolTip(Hint);
  b->setIcon(Parent->style()->standardIcon(Icon));
  b->setIconSize(QSize(22, 22));
  b->setMinimumHeight(46);
  // Not auto-default, so a button taking the focus does not become the one Enter presses.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

QString MediumFolder(const QString& Argv0) {
  // A relative argv[0] such as "bin/lumsetup" resolves against the current folder, which is why
  // main calls this before anything else runs; a bare name falls back to the executable's own
  // folder.
  if (Argv0.contains(QLatin1Char('/'))) return QFileInfo(Argv0).absolutePath();
  return QCoreApplication::applicationDirPath();
}

Tmenu_form::Tmenu_form(const QString& MediumFolder, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint), folder_(MediumFolder) {
  setObjectName(QStringLiteral("menu_form"));
  setWindowTitle(QStringLiteral("ルメラ Ver2.02"));
  setWindowIcon(launcher::tilePixmap(Art::Setup, 64));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  ImageLogo = new QLabel(this);
  ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
  // Painted at this window's current device pixel ratio.
  ImageLogo->setPixmap(logoPixmap(devicePixelRatioF()));
  ImageLogo->setFixedSize(kWidth, kLogoHeight);

  LabelDate = new QLabel(QStringLiteral("2004年 1月"), this);
  LabelDate->setObjectName(QStringLiteral("LabelDate"));
  LabelDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette grey = LabelDate->palette();
  grey.setColor(QPalette::WindowText, QColor(0x4A, 0x5A, 0x6A));
  LabelDate->setPalette(grey);

  setup = menuButton(QStringLiteral("setup"), QStringLiteral("セットアップ開始"),
                     QStringLiteral("ルメラ Ｖｅｒ２．００ の新規セットアップです。"), QStyle::SP_ComputerIcon, this);
  QFont bold = setup->font();
  bold.setBold(true);
  setup->setFont(bold);
  BitBtn1 = menuButton(QStringLiteral("BitBtn1"), QStringLiteral("操作説明書"),
                       QStringLiteral("操作説明書（PDF）を開きます。"), QStyle::SP_FileDialogDetailedView, this);
  BitBtn3 = menuButton(QStringLiteral("BitBtn3"), QStringLiteral("簡易操作説明書"),
                       QStringLiteral("簡易版の操作説明書（PDF）を開きます。"), QStyle::SP_FileDialogContentsView, this);
  BitBtn2 = menuButton(QStringLiteral("BitBtn2"), QStringLiteral("閉   じ   る"),
                       QStringLiteral("セットアップメニューを閉じます。"), QStyle::SP_DialogCloseButton, this);
  connect(setup, &QPushButton::clicked, this, &Tmenu_form::setupClick);
  connect(BitBtn1, &QPushButton::clicked, this, &Tmenu_form::BitBtn1Click);
  connect(BitBtn3, &QPushButton::clicked, this, &Tmenu_form::BitBtn3Click);
  connect(BitBtn2, &QPushButton::clicked, this, &Tmenu_form::BitBtn2Click);

  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(60, 4, 60, 22);
  buttons->setSpacing(10);
  buttons->addWidget(setup);
  buttons->addSpacing(6);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn3);
  buttons->addSpacing(6);
  buttons->addWidget(BitBtn2);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(ImageLogo);
  auto* date = new QVBoxLayout;
  date->setContentsMargins(20, 6, 20, 10);
  date->addWidget(LabelDate);
  outer->addLayout(date);
  outer->addLayout(buttons);
  setFixedWidth(kWidth);
  // The height is fixed to what the layout asks for.
  setFixedHeight(sizeHint().height());
}

void Tmenu_form::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centred on the first show only; later shows keep the position.
  if (centred_) return;
  centred_ = true;
  ui::CenterOnScreen(this);
}

void Tmenu_form::setupClick() {
  // The menu closes before the installer is looked for; an empty result from the lookup starts
  // nothing and reports nothing.
  close();
  const QString program = sys::findProgramIn(folder_, kSetupProgram);
  // The installer runs with the medium folder as its working directory.
  if (!program.isEmpty()) QProcess::startDetached(program, {}, folder_);
}

void Tmenu_form::openFile(const QString& Name) {
  const QString path = QDir(folder_).filePath(Name);
  // Only an existing regular file is opened; a missing path or a folder does nothing.
  if (QFileInfo(path).isFile()) sys::openWithDesktop(path);
}

void Tmenu_form::BitBtn1Click() { openFile(kManual); }
void Tmenu_form::BitBtn3Click() { openFile(kShortManual); }
void Tmenu_form::BitBtn2Click() { close(); }

}  // namespace lumera::setupmenu
