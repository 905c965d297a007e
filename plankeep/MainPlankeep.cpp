/*
 * Builds the menu window of the plan data program: a coloured title panel over two notes, then a
 * grid that pairs the backup, restore and delete buttons with their descriptions, and the
 * inherited end button at the bottom right. All three buttons go to one handler. It hides the menu
 * and builds the list window that matches the pressed button. It runs that window's Prepare and
 * either shows its error text or opens it modally, then shows the menu again. OnListWindow, when
 * set, receives each prepared window just before it opens.
 */
#include "plankeep/MainPlankeep.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

#include "plankeep/DataListBackup.h"
#include "plankeep/DataListDelete.h"
#include "plankeep/DataListRestore.h"
#include "platform/ui/dialogs.h"

// Resources of a static library are linked only when something asks for them by name.
static void initPlankeepResources() { Q_INIT_RESOURCE(plankeep); }

namespace lumera::plankeep {

namespace {

// Wrapping keeps a long sentence within the window's width instead of widening the window to fit
// it.
QLabel* note(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

}  // namespace

TFormMainPlankeep::TFormMainPlankeep(const QStringList& Arguments, QWidget* parent)
    : TMasterWindow(TProgram::Plankeep, Arguments, parent) {
  setObjectName(QStringLiteral("FormMainPlankeep"));
  // Must run before SetProgramIcon below, whose icon path lies in the plankeep resource.
  initPlankeepResources();
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  PanelTitle->setColor(QColor(0x3F, 0x5A, 0xB8));
  SetTitle(QStringLiteral("看護計画表 データ管理 メニュー"));
  SetProgramIcon(QIcon(QStringLiteral(":/plankeep/plankeep.png")));
  LabelDebug->hide();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(PanelTitle);
  auto* body = new QWidget(this);
  auto* lay = new QVBoxLayout(body);
  lay->setContentsMargins(24, 16, 24, 16);
  lay->setSpacing(12);
  lay->addWidget(note(QStringLiteral("バックアップ/回復を利用することにより、病棟間などの複数のパソコンでデータ交換ができます。"), body));
  lay->addWidget(note(QStringLiteral("個々のデータごとに選択します。"), body));

  auto* g = new QGridLayout;
  g->setHorizontalSpacing(18);
  g->setVerticalSpacing(14);
  // Every menu button gets the same minimum size and a standard style icon. autoDefault is off so
  // that keyboard focus never makes a button the default one.
  auto button = [body](const char* name, const QString& caption, QStyle::StandardPixmap icon) {
    auto* b = new QPushButton(caption, body);
    b->setObjectName(QString::fromUtf8(name));
    b->setMinimumSize(QSize(170, 48));
    b->setAutoDefault(false);
    b->setIcon(body->style()->standardIcon(icon));
    return b;
  };
  BitBtnBackUp = button("BitBtnBackUp", QStringLiteral("バックアップ"), QStyle::SP_DialogSaveButton);
  BitBtnRestore = button("BitBtnRestore", QStringLiteral(" 回         復"), QStyle::SP_BrowserReload);
  BitBtnDel = button("BitBtnDel", QStringLiteral(" 削         除"), QStyle::SP_TrashIcon);
  g->addWidget(BitBtnBackUp, 0, 0);
  g->addWidget(note(QStringLiteral("看護計画表データをバックアップします。"), body), 0, 1);
  g->addWidget(BitBtnRestore, 1, 0);
  auto* restoreNotes = new QVBoxLayout;
  restoreNotes->setSpacing(2);
  restoreNotes->addWidget(note(QStringLiteral("看護計画表データを回復します。"), body));
  restoreNotes->addWidget(note(QStringLiteral("「バックアップ」から作成したバックアップｱファイルや"), body));
  restoreNotes->addWidget(note(QStringLiteral("自動バックアップファイルから、回復します。"), body));
  g->addLayout(restoreNotes, 1, 1);
  g->addWidget(BitBtnDel, 2, 0);
  g->addWidget(note(QStringLiteral("看護計画表データを削除します。"), body), 2, 1);
  g->setColumnStretch(1, 1);
  lay->addLayout(g);
  lay->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BitBtnEnd);
  lay->addLayout(bottom);
  outer->addWidget(body, 1);
  setMinimumWidth(740);

  // Capturing b lets the shared handler tell which of the three buttons was pressed.
  for (QPushButton* b : {BitBtnBackUp, BitBtnRestore, BitBtnDel})
    connect(b, &QPushButton::clicked, this, [this, b] { BitBtnBackUpClick(b); });
}

void TFormMainPlankeep::BitBtnBackUpClick(QPushButton* Button) {
  // The menu stays hidden for as long as the list window is open, and reappears whatever happened
  // inside.
  hide();
  {
    // The list window lives only in this block, so it is destroyed before the menu is shown again.
    std::unique_ptr<TFormControlDataList> w;
    // Any button other than backup and restore (here only BitBtnDel) opens the delete window.
    if (Button == BitBtnBackUp)
      w = std::make_unique<TFormBackupDataList>(this);
    else if (Button == BitBtnRestore)
      w = std::make_unique<TFormRestoreDataList>(this);
    else
      w = std::make_unique<TFormDeleteDataList>(this);
    // A nonzero Prepare means the window could not be set up. Its ErrMsg is shown, the window
    // never opens, and the menu still comes back.
    if (w->Prepare() != 0) {
      ui::Dialogs::error(this, w->ErrMsg);
    } else {
      if (OnListWindow) OnListWindow(w.get());
      // exec blocks until the list window is closed.
      w->exec();
    }
  }
  show();
}

}  // namespace lumera::plankeep
