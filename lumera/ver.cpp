/*
 * Builds the About box from two rounded panels, a centred OK row and a hidden detail panel, and
 * fills it on its first show only. The constructor only lays the widgets out; showEvent runs
 * FormShow once, which reads the running executable's version block into the labels and the detail
 * memo, looks up the master and backup folders, and ends with fitPaths. setPath keeps each
 * folder's whole text in the label's tooltip, and fitPaths reads it back from there to widen the
 * box and break long folders, so the two must stay paired. A double-click on the program icon,
 * caught by eventFilter, reveals the detail panel.
 */
#include "lumera/ver.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/comDir.h"
#include "lumera/FileVersion.h"
#include "lumera/MenuArt.h"
#include "lumera/MenuWidgets.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windows.h"

namespace lumera {

namespace {

// The box's width before any folder widens it, and the least width fitPaths ever sets.
constexpr int kWidth = 500;
// The width a folder name has in the box of kWidth: the box's and the panel's margins, the
// column spacing and the "■自動バックアップ" column take the rest.
constexpr int kPathRoom = kWidth - 16 * 2 - 14 * 2 - 10 - 130;
// The fixed height once the detail panel is shown; it replaces the layout's own height.
constexpr int kRevealedHeight = 447;

QWidget* panel(QWidget* parent, const QString& name) {
  auto* f = new launcher::TRoundPanel(QColor(0xFF, 0xFF, 0xF3), QColor(0xD8, 0xD3, 0xA8), 6, parent);
  f->setObjectName(name);
  return f;
}

// Labels passed an empty name keep no object name; fitPaths finds the two column captions,
// "Label2" and "Label3", by theirs.
QLabel* label(QWidget* parent, const QString& name, const QString& text = QString()) {
  auto* l = new QLabel(text, parent);
  if (!name.isEmpty()) l->setObjectName(name);
  launcher::setTextColor(l, QColor(0x2B, 0x34, 0x40));
  return l;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setFont(launcher::launcherFont());
  setWindowTitle(QStringLiteral("バージョン情報"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));  // the information background
  setPalette(pal);

  // Product panel.
  QWidget* p1 = panel(this, QStringLiteral("Panel1"));
  ProgramIcon = label(p1, QStringLiteral("ProgramIcon"));
  ProgramIcon->setPixmap(launcher::tilePixmap(launcher::Art::Launcher, 72, devicePixelRatioF()));
  ProgramIcon->setFixedSize(76, 76);
  // Routes the icon's events through eventFilter, which is how a double-click reaches
  // ProgramIconDblClick.
  ProgramIcon->installEventFilter(this);
  ProductName = label(p1, QStringLiteral("ProductName"), ConstDef::kTitleBase);
  QFont pf = ProductName->font();
  pf.setPointSizeF(pf.pointSizeF() * 1.35);
  pf.setBold(true);
  ProductName->setFont(pf);
  Version = label(p1, QStringLiteral("Version"));
  LabelUpdate = label(p1, QStringLiteral("LabelUpdate"));
  Copyright = label(p1, QStringLiteral("Copyright"));
  Comments = label(p1, QStringLiteral("Comments"));
  for (QLabel* l : {Copyright, Comments}) launcher::setTextColor(l, QColor(0x5B, 0x67, 0x75));
  auto* versionRow = new QHBoxLayout;
  versionRow->setSpacing(12);
  versionRow->addWidget(Version);
  versionRow->addWidget(LabelUpdate);
  versionRow->addStretch();
  auto* p1Text = new QVBoxLayout;
  p1Text->setSpacing(4);
  p1Text->addWidget(ProductName);
  p1Text->addLayout(versionRow);
  p1Text->addSpacing(6);
  p1Text->addWidget(Copyright);
  p1Text->addWidget(Comments);
  auto* p1Lay = new QHBoxLayout(p1);
  p1Lay->setContentsMargins(14, 14, 14, 14);
  p1Lay->setSpacing(16);
  p1Lay->addWidget(ProgramIcon, 0, Qt::AlignTop);
  p1Lay->addLayout(p1Text, 1);

  // Folder panel.
  QWidget* p2 = panel(this, QStringLiteral("Panel2"));
  auto* p2Lay = new QGridLayout(p2);
  p2Lay->setContentsMargins(14, 12, 14, 12);
  p2Lay->setHorizontalSpacing(10);
  p2Lay->setVerticalSpacing(6);
  p2Lay->addWidget(label(p2, QStringLiteral("Label1"), QStringLiteral("本システムで使用するデータは下記フォルダにあります。")),
                   0, 0, 1, 2);
  p2Lay->addWidget(label(p2, QStringLiteral("Label2"), QStringLiteral("■マスタ")), 1, 0);
  LabelDirMaster = label(p2, QStringLiteral("LabelDirMaster"));
  p2Lay->addWidget(LabelDirMaster, 1, 1);
  p2Lay->addWidget(label(p2, QStringLiteral("Label3"), QStringLiteral("■自動バックアップ")), 2, 0);
  LabelDirBKUP = label(p2, QStringLiteral("LabelDirBKUP"));
  p2Lay->addWidget(LabelDirBKUP, 2, 1);
  p2Lay->setColumnStretch(1, 1);
  // Selectable so the user can copy a folder path out of the box.
  for (QLabel* l : {LabelDirMaster, LabelDirBKUP}) l->setTextInteractionFlags(Qt::TextSelectableByMouse);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  OKButton->setMinimumWidth(96);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* okRow = new QHBoxLayout;
  okRow->addStretch();
  okRow->addWidget(OKButton);
  okRow->addStretch();

  // The details below the visible area.
  PanelDetail = new QWidget(this);
  PanelDetail->setObjectName(QStringLiteral("PanelDetail"));
  Memo1 = new QPlainTextEdit(PanelDetail);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Image1 = label(PanelDetail, QStringLiteral("Image1"));
  Image1->setFixedSize(16, 16);
  Image2 = label(PanelDetail, QStringLiteral("Image2"));
  Image2->setFixedSize(32, 32);
  auto* icons = new QVBoxLayout;
  icons->addWidget(Image1, 0, Qt::AlignHCenter);
  icons->addWidget(Image2, 0, Qt::AlignHCenter);
  icons->addStretch();
  auto* detailLay = new QHBoxLayout(PanelDetail);
  detailLay->setContentsMargins(0, 0, 0, 0);
  detailLay->addWidget(Memo1, 1);
  detailLay->addLayout(icons);
  // Hidden, the panel takes no room in sizeHint, so the heights set below leave it out.
  PanelDetail->hide();

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(16, 16, 16, 14);
  lay->setSpacing(12);
  lay->addWidget(p1);
  lay->addWidget(p2);
  lay->addLayout(okRow);
  lay->addWidget(PanelDetail, 1);

  setFixedWidth(kWidth);
  // This first height is provisional: FormShow and fitPaths set it again after the labels change.
  setFixedHeight(sizeHint().height());
}

void TAboutBox::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Filling and centring happen on the first show only; later shows keep the content and the
  // position.
  if (shownOnce_) return;
  shownOnce_ = true;
  FormShow();
  // Centred after FormShow, because fitPaths may have widened the box.
  ui::CenterOnScreen(this);
}

void TAboutBox::FormShow() {
  TFileInfo info(QCoreApplication::applicationFilePath());
  Memo1->clear();
  Memo1->appendPlainText(QStringLiteral("FileVersion:") + info.FileVersion());
  Memo1->appendPlainText(QStringLiteral("FileName:") + info.FileName());
  Memo1->appendPlainText(QStringLiteral("ProductVersion:") + info.ProductVersion());
  Memo1->appendPlainText(QStringLiteral("CompanyName:") + info.CompanyName());
  Memo1->appendPlainText(QStringLiteral("OriginalFileName:") + info.OriginalFilename());
  Memo1->appendPlainText(QStringLiteral("FileDescription:") + info.FileDescription());
  Memo1->appendPlainText(QStringLiteral("InternalName:") + info.InternalName());
  Memo1->appendPlainText(QStringLiteral("ProductName:") + info.ProductName());
  Image1->setPixmap(info.SmallIcon());
  Image2->setPixmap(info.LargeIcon());
  // The maker, as the executable's version block names it: its name once, not again under a
  // copyright line that already carries it.
  auto known = [](const QString& s) { return s == QLatin1String("UnKnown") ? QString() : s; };
  const QString copyright = known(info.LegalCopyright()), maker = known(info.CompanyName());
  Copyright->setText(copyright);
  Comments->setText(copyright.contains(maker) ? QString() : maker);
  // A hidden empty label takes no room, so the height recomputed next shrinks by its line.
  Copyright->setVisible(!Copyright->text().isEmpty());
  Comments->setVisible(!Comments->text().isEmpty());
  if (PanelDetail->isHidden()) setFixedHeight(sizeHint().height());

  Version->setText(QStringLiteral("Version 2.03"));
  LabelUpdate->setText(QStringLiteral("2004/2/13 版"));

  QString path, err;
  // Only a zero return counts as found; otherwise the label shows the error text in place of the
  // folder, and fitPaths fits that text the same way.
  if (GetAliasPath(ConstDef::kAliasLumera, path, err) == 0)
    setPath(LabelDirMaster, path);
  else
    setPath(LabelDirMaster, ConstDef::kPathError + err);

  TLCDir dir;
  QString backup;
  // On failure the backup label keeps an empty text and tooltip, which fitPaths then measures as
  // zero width.
  if (dir.GetBackupDir(backup) == 0)
    setPath(LabelDirBKUP, backup);
  else
    ui::Dialogs::error(this, dir.ErrMsg);
  fitPaths();
}

void TAboutBox::setPath(QLabel* l, const QString& text) {
  // The tooltip holds the unbroken text, which fitPaths reads since the visible text may later
  // carry line breaks.
  l->setText(text);
  l->setToolTip(text);
}

void TAboutBox::fitPaths() {
  // The folders are what the user reads this box for (to find the backups on the disk): they are
  // shown whole. The box grows to hold them up to what the screen allows; a folder longer still
  // goes on in a second line, broken after a "/".
  int column = 0;
  for (const char* name : {"Label2", "Label3"})
    if (auto* l = findChild<QLabel*>(QLatin1String(name))) column = std::max(column, l->sizeHint().width());
  // With the default, kPathRoom is 500 − 32 − 28 − 10 − 130 = 300, so the first term is 200; a
  // caption column of 150 gives 74 + 150 = 224, which then wins.
  const int besides = std::max(kWidth - kPathRoom, 16 * 2 + 14 * 2 + 10 + column + 4);
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1366, 768);
  // The box may grow to the screen width less 40, capped at 1100 and never below kWidth; a
  // 1366-wide screen gives 1100.
  const int widest = std::max(kWidth, std::min(screen.width() - 40, 1100));
  int needed = kWidth;
  for (QLabel* l : {LabelDirMaster, LabelDirBKUP})
    needed = std::max(needed, l->fontMetrics().horizontalAdvance(l->toolTip()) + besides + 4);
  const int width = std::min(needed, widest);
  setFixedWidth(width);
  const int room = width - besides;
  for (QLabel* l : {LabelDirMaster, LabelDirBKUP}) {
    const QString text = l->toolTip();
    const QFontMetrics fm = l->fontMetrics();
    if (fm.horizontalAdvance(text) <= room) {
      l->setText(text);
      continue;
    }
    // Pieces that each begin with "/" (but the first), put together line by line.
    QStringList pieces;
    // Splits before each "/" after the first character: "/a/bc" gives "/a" and "/bc", so a leading
    // "/" never yields an empty piece, and empty text gives no pieces.
    for (qsizetype from = 0, i = 1; i <= text.size(); ++i)
      if (i == text.size() || text[i] == QLatin1Char('/')) {
        pieces << text.mid(from, i - from);
        from = i;
      }
    QStringList lines;
    QString line;
    for (const QString& piece : pieces) {
      // A piece is added to the current line unless that would pass room; a single piece wider
      // than room still stands whole on its own line.
      if (!line.isEmpty() && fm.horizontalAdvance(line + piece) > room) {
        lines << line;
        line.clear();
      }
      line += piece;
    }
    // The last line is always added, so an empty path ends as one empty line.
    lines << line;
    l->setText(lines.join(QLatin1Char('\n')));
  }
  if (PanelDetail->isHidden()) setFixedHeight(sizeHint().height());
}

void TAboutBox::ProgramIconDblClick() {
  PanelDetail->show();
  // After this, FormShow and fitPaths no longer reset the height, since the panel is no longer
  // hidden.
  setFixedHeight(kRevealedHeight);
}

bool TAboutBox::eventFilter(QObject* o, QEvent* e) {
  if (o == ProgramIcon && e->type() == QEvent::MouseButtonDblClick) {
    ProgramIconDblClick();
    // Consumed, so the icon label itself never sees the double-click.
    return true;
  }
  return QDialog::eventFilter(o, e);
}

}  // namespace lumera
