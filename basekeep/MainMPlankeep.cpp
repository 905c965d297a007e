/*
 * Builds the master backup and restore window and runs its three actions: backing up the ticked
 * masters into a folder, restoring them from a folder, or restoring them from one day's automatic
 * backup archive. FormShow fills every panel's read-only master folder and resets the chosen
 * folders and backup date. Each action first gets a confirmation text from askAboutTicked, then
 * runTicked pairs boxes() with MasterKinds() by index and calls each ticked kind's Backup or
 * Restore on one TLMCMasterBKUP. The automatic restore reads the hidden EditBackUpFile, which
 * BitBtnSelectFileClick fills, and unpacks it into a source folder first.
 */
#include "basekeep/MainMPlankeep.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

#include "common/DirDialog.h"
#include "common/LM_MasterBKUP.h"
#include "common/SelectBackUpDate.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windows.h"

// Resources of a static library are linked only when something asks for them by name.
static void initBasekeepResources() { Q_INIT_RESOURCE(basekeep); }

namespace lumera::basekeep {

using ui::Answer;
using ui::Dialogs;

namespace {

// Shown in red above both restore rows, since either restore overwrites the masters in use.
const QString kWarning = QStringLiteral("現在稼動中のマスタを消去、上書きします。必要なら先にバックアップしてください。");

// The wait cursor lasts for the enclosing scope and is restored on every exit, including the early
// return in BitBtnRestoreClick when extraction fails.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

QLineEdit* edit(QWidget* parent, const char* name, bool readOnly) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromUtf8(name));
  e->setReadOnly(readOnly);
  return e;
}

// Every button is at least 30 high; callers pass widths of 110 or 150, so the 130 default is not
// used in this file.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int width = 130) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromUtf8(name));
  b->setAutoDefault(false);
  b->setMinimumSize(QSize(width, 30));
  return b;
}

// A panel: its explanation, "本システム" with the master folder, "▼", the band label, and
// below it the panel's own row.
QFrame* panel(QWidget* parent, const char* name, const QString& exp, QLineEdit*& system, const QString& band,
              QVBoxLayout*& rest) {
  // system and rest are out parameters: system gets the panel's read-only master-folder edit,
  // created with an empty object name that the caller sets, and rest gets the panel's vertical
  // layout, so the caller's warning and row land below the band.
  auto* f = new QFrame(parent);
  f->setObjectName(QString::fromUtf8(name));
  f->setFrameShape(QFrame::StyledPanel);
  auto* l = new QVBoxLayout(f);
  l->setContentsMargins(12, 6, 12, 8);
  l->setSpacing(4);
  auto* e = new QLabel(exp, f);
  QFont bold = e->font();
  bold.setBold(true);
  e->setFont(bold);
  l->addWidget(e);
  auto* sys = new QHBoxLayout;
  auto* sl = new QLabel(QStringLiteral("本システム"), f);
  sl->setFixedWidth(110);
  sys->addWidget(sl);
  system = edit(f, "", true);
  sys->addWidget(system, 1);
  l->addLayout(sys);
  auto* mid = new QHBoxLayout;
  auto* arrow = new QLabel(QStringLiteral("▼"), f);
  arrow->setFixedWidth(110);
  arrow->setAlignment(Qt::AlignCenter);
  mid->addWidget(arrow);
  auto* bandLabel = new QLabel(band, f);
  // Without auto-fill the label paints no background, so the dark Window colour set below would
  // not show behind the white text.
  bandLabel->setAutoFillBackground(true);
  QPalette p = bandLabel->palette();
  p.setColor(QPalette::Window, QColor(0x1F, 0x3A, 0x6E));
  p.setColor(QPalette::WindowText, Qt::white);
  bandLabel->setPalette(p);
  bandLabel->setContentsMargins(8, 1, 8, 1);
  mid->addWidget(bandLabel);
  mid->addStretch();
  l->addLayout(mid);
  rest = l;
  return f;
}

}  // namespace

// Scans each root's subfolders in name order and returns the first one that passes the checks, so
// a medium named A sorts before B. If MediaRoots is empty and USER is unset, roots stays empty and
// the home folder is returned.
QString DefaultBackupFolder(const QStringList& MediaRoots) {
  QStringList roots = MediaRoots;
  if (roots.isEmpty()) {
    const QString user = qEnvironmentVariable("USER");
    if (!user.isEmpty()) roots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
  }
  for (const QString& root : roots) {
    const QFileInfoList media = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& m : media) {
      // Only a mounted medium: an empty mount point left behind is a folder on the system disk.
      const QStorageInfo s(m.absoluteFilePath());
      // The mount check applies only to the real roots: a medium mounted at /media/$USER/X reports
      // X as its own root path and is kept, while a leftover empty X reports the system disk's
      // root and is skipped. Folders under roots passed by a test need only be writable.
      if (MediaRoots.isEmpty() && (!s.isValid() || s.rootPath() != m.absoluteFilePath())) continue;
      if (m.isWritable()) return m.absoluteFilePath();
    }
  }
  return QDir::homePath();
}

TFormMainPlankeep::TFormMainPlankeep(const QStringList& Arguments, QWidget* parent)
    : TMasterWindow(TProgram::Basekeep, Arguments, parent) {
  setObjectName(QStringLiteral("FormMainPlankeep"));
  initBasekeepResources();
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  SetTitle(QStringLiteral("マスタ データ管理"));
  // Label4 is another name for the inherited title label, not a new widget.
  Label4 = LabelTitle;
  SetProgramIcon(QIcon(QStringLiteral(":/basekeep/basekeep.png")));
  LabelDebug->hide();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(PanelTitle);
  auto* body = new QWidget(this);
  auto* lay = new QVBoxLayout(body);
  lay->setContentsMargins(16, 10, 16, 12);
  lay->setSpacing(8);

  GroupBox1 = new QGroupBox(QStringLiteral("マスタ選択"), body);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* gl = new QHBoxLayout(GroupBox1);
  auto box = [this](const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, GroupBox1);
    c->setObjectName(QString::fromUtf8(name));
    return c;
  };
  CheckBoxKanjaM = box("CheckBoxKanjaM", QStringLiteral("患者マスタ"));
  CheckBoxKomokuM = box("CheckBoxKomokuM", QStringLiteral("項目マスタ"));
  CheckBoxKihonM = box("CheckBoxKihonM", QStringLiteral("基本情報マスタ"));
  CheckBoxHSM = box("CheckBoxHSM", QStringLiteral("日付説明マスタ"));
  for (QCheckBox* c : boxes()) gl->addWidget(c);
  gl->addStretch();
  lay->addWidget(GroupBox1);

  // Each panel() call repoints rest at the panel it just built, so each following block adds its
  // rows to that panel.
  QVBoxLayout* rest = nullptr;
  // Backup.
  lay->addWidget(panel(body, "Panel1", QStringLiteral("本システムの各マスタを他のフォルダ・FDなどの媒体にバックアップします"),
                       EditSystemDir, QStringLiteral("バックアップ"), rest));
  // Named here because panel() creates the edit with an empty object name; the same holds for the
  // other two system edits.
  EditSystemDir->setObjectName(QStringLiteral("EditSystemDir"));
  {
    auto* row = new QHBoxLayout;
    BitBtnSelectDir1 = button(body, "BitBtnSelectDir1", QStringLiteral("バックアップ先"), 110);
    EditBackUpDir = edit(body, "EditBackUpDir", false);
    BitBtnBackUp = button(body, "BitBtnBackUp", QStringLiteral("バックアップ"), 150);
    BitBtnBackUp->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    row->addWidget(BitBtnSelectDir1);
    row->addWidget(EditBackUpDir, 1);
    row->addWidget(BitBtnBackUp);
    rest->addLayout(row);
  }
  // Restore from a folder.
  lay->addWidget(panel(body, "Panel2", QStringLiteral("バックアップした各マスタを本システムへ回復します"), EditSystemDir2,
                       QStringLiteral("回復"), rest));
  EditSystemDir2->setObjectName(QStringLiteral("EditSystemDir2"));
  {
    auto* warn = new QLabel(kWarning, body);
    QPalette p = warn->palette();
    p.setColor(QPalette::WindowText, QColor(0xB0, 0x20, 0x20));
    warn->setPalette(p);
    rest->addWidget(warn);
    auto* row = new QHBoxLayout;
    BitBtnSelectDir2 = button(body, "BitBtnSelectDir2", QStringLiteral("バックアップ先"), 110);
    EditBackUpDir2 = edit(body, "EditBackUpDir2", false);
    BitBtnRestore = button(body, "BitBtnRestore", QStringLiteral("  回       復"), 150);
    BitBtnRestore->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    row->addWidget(BitBtnSelectDir2);
    row->addWidget(EditBackUpDir2, 1);
    row->addWidget(BitBtnRestore);
    rest->addLayout(row);
  }
  // Restore from the automatic backup.
  lay->addWidget(panel(body, "Panel3", QStringLiteral("システム終了時に自動バックアップした各マスタを本システムへ回復します"),
                       EditSystemDir3, QStringLiteral("自動バックアップからの回復"), rest));
  EditSystemDir3->setObjectName(QStringLiteral("EditSystemDir3"));
  {
    auto* warn = new QLabel(kWarning, body);
    QPalette p = warn->palette();
    p.setColor(QPalette::WindowText, QColor(0xB0, 0x20, 0x20));
    warn->setPalette(p);
    rest->addWidget(warn);
    auto* row = new QHBoxLayout;
    BitBtnSelectFile = button(body, "BitBtnSelectFile", QStringLiteral("自動バックアップ日"), 150);
    EditBackUpDate = edit(body, "EditBackUpDate", true);
    EditBackUpDate->setFixedWidth(130);
    EditBackUpFile = edit(body, "EditBackUpFile", true);
    // Holds the archive path chosen in BitBtnSelectFileClick, for BitBtnRestoreClick to read; only
    // the date is shown.
    EditBackUpFile->setVisible(false);
    // The caption is set in FormShow as two lines, which is why this button is 44 high.
    BitBtnRestore2 = button(body, "BitBtnRestore2", QString(), 150);
    BitBtnRestore2->setMinimumHeight(44);
    BitBtnRestore2->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    row->addWidget(BitBtnSelectFile);
    row->addWidget(EditBackUpDate);
    row->addStretch();
    row->addWidget(BitBtnRestore2);
    rest->addLayout(row);
  }
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BitBtnEnd);
  lay->addLayout(bottom);
  outer->addWidget(body, 1);
  setMinimumWidth(760);

  // One dialog serves both folder buttons; its InitialDir is reset from the target edit on each
  // use.
  DirDialog1 = new TDirDialog(this);
  DirDialog1->setObjectName(QStringLiteral("DirDialog1"));

  // Passing the button lets one handler choose which edit to fill, and likewise which restore
  // source to use.
  connect(BitBtnSelectDir1, &QPushButton::clicked, this, [this] { BitBtnSelectDirOnClick(BitBtnSelectDir1); });
  connect(BitBtnSelectDir2, &QPushButton::clicked, this, [this] { BitBtnSelectDirOnClick(BitBtnSelectDir2); });
  connect(BitBtnBackUp, &QPushButton::clicked, this, &TFormMainPlankeep::BitBtnBackUpClick);
  connect(BitBtnRestore, &QPushButton::clicked, this, [this] { BitBtnRestoreClick(BitBtnRestore); });
  connect(BitBtnRestore2, &QPushButton::clicked, this, [this] { BitBtnRestoreClick(BitBtnRestore2); });
  connect(BitBtnSelectFile, &QPushButton::clicked, this, &TFormMainPlankeep::BitBtnSelectFileClick);
}

// The order must match MasterKinds(): askAboutTicked and runTicked pair box i with kinds[i], so
// reordering either list makes a box name or run another master.
QList<QCheckBox*> TFormMainPlankeep::boxes() const { return {CheckBoxKanjaM, CheckBoxKomokuM, CheckBoxKihonM, CheckBoxHSM}; }

void TFormMainPlankeep::FormShow() {
  QString dir;
  TLMCMasterBKUP bk;
  // On failure, every system edit shows the error in brackets, e.g. "(" + ErrMsg + ")", instead of
  // a folder.
  if (bk.GetMasterDir(dir) != 0) dir = QLatin1Char('(') + bk.ErrMsg + QLatin1Char(')');
  for (QLineEdit* s : {EditSystemDir, EditSystemDir2, EditSystemDir3}) s->setText(dir);
  const QString target = DefaultBackupFolder();
  EditBackUpDir->setText(target);
  EditBackUpDir2->setText(target);
  // Clearing the selection on each show means the automatic restore cannot reuse an archive chosen
  // during an earlier showing.
  EditBackUpFile->clear();
  EditBackUpDate->clear();
  BitBtnRestore2->setText(QStringLiteral("自動バックアップ") + QLatin1Char('\n') + QStringLiteral("からの回復"));
}

void TFormMainPlankeep::BitBtnSelectDirOnClick(QPushButton* Button) {
  // Any button other than BitBtnSelectDir1 targets the restore folder.
  QLineEdit* target = Button == BitBtnSelectDir1 ? EditBackUpDir : EditBackUpDir2;
  DirDialog1->InitialDir = target->text();
  if (DirDialog1->Execute(this)) target->setText(DirDialog1->GetDirectory());
}

// With the first and third boxes ticked, the result is Heading, then "\n    ・" and kinds[0].Name,
// then "\n    ・" and kinds[2].Name, then a blank line and the closing question. An empty return
// tells callers to stop. It indexes kinds by box position, so MasterKinds() must have at least
// four entries.
QString TFormMainPlankeep::askAboutTicked(const QString& Heading) {
  QString question = Heading;
  const QList<TMasterKind>& kinds = MasterKinds();
  const QList<QCheckBox*> b = boxes();
  bool any = false;
  for (int i = 0; i < b.size(); ++i)
    if (b[i]->isChecked()) {
      question += QLatin1Char('\n') + QStringLiteral("    ・") + kinds[i].Name;
      any = true;
    }
  if (!any) {
    Dialogs::error(this, QStringLiteral("マスタを選択してください"));
    return {};
  }
  return question + QStringLiteral("\n\n") + QStringLiteral("よろしいですか？");
}

void TFormMainPlankeep::runTicked(bool Run, bool Backup, const QString& Folder) {
  const QString what = Backup ? QStringLiteral("バックアップ") : QStringLiteral("回復");
  QStringList ok, failed;
  if (Run) {
    // The cursor is restored when this block ends, before the summary box appears.
    BusyCursor busy;
    const QList<TMasterKind>& kinds = MasterKinds();
    const QList<QCheckBox*> b = boxes();
    TLMCMasterBKUP bk;
    for (int i = 0; i < b.size(); ++i) {
      if (!b[i]->isChecked()) continue;
      const QString name = QStringLiteral("    ・") + kinds[i].Name;
      // Backup and Restore are pointers to TLMCMasterBKUP members, chosen per call; a nonzero
      // result is a failure whose ErrMsg is read from the same object. A failure does not stop the
      // remaining masters.
      if ((bk.*(Backup ? kinds[i].Backup : kinds[i].Restore))(Folder) != 0) {
        Dialogs::error(this, what + QStringLiteral("エラー ") + kinds[i].Name + QStringLiteral("：") + bk.ErrMsg);
        failed << name;
      } else {
        ok << name;
      }
    }
  }
  Dialogs::information(this, what + QStringLiteral("処理完了") + QStringLiteral("\n\n") + QStringLiteral("  ○正常終了：") +
                                 QLatin1Char('\n') + ok.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                                 QStringLiteral("  ×異常終了：") + QLatin1Char('\n') + failed.join(QLatin1Char('\n')));
}

// Order of checks: ticked masters, then folder existence, then CheckTarget, and only then the
// confirmation, so no Yes is asked for a backup that cannot start.
void TFormMainPlankeep::BitBtnBackUpClick() {
  const QString question =
      askAboutTicked(QStringLiteral("下記のマスタをバックアップします。") + QLatin1Char('\n') +
                     QStringLiteral("バックアップ先に以前のバックアップファイルがある場合は上書きします。") + QLatin1Char('\n'));
  if (question.isEmpty()) return;
  const QString folder = EditBackUpDir->text();
  // A folder that is not there is said once, before the question, instead of once per master.
  if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir()) {
    Dialogs::error(this, QStringLiteral("存在しないフォルダが指定されています。再選択してください"));
    return;
  }
  TLMCMasterBKUP bk;
  if (bk.CheckTarget(folder) != 0) {
    Dialogs::error(this, bk.ErrMsg);
    return;
  }
  // A No answer still reaches runTicked with Run false, so the summary box shows with both lists
  // empty.
  runTicked(Dialogs::confirm(this, question) == Answer::Yes, true, folder);
}

void TFormMainPlankeep::BitBtnRestoreClick(QPushButton* Button) {
  const QString question = askAboutTicked(QStringLiteral("バックアップされた下記のマスタを回復します。") + QLatin1Char('\n') +
                                          QStringLiteral("システムのファイルへ上書きします。") + QLatin1Char('\n'));
  if (question.isEmpty()) return;
  // Unlike backup, a declined restore returns with no summary box.
  if (Dialogs::confirm(this, question) != Answer::Yes) return;
  QString source;
  if (Button == BitBtnRestore2) {
    BusyCursor busy;
    QString err;
    // On failure err carries the message; source is only used after a zero return.
    if (ExtractAutoBackupFile(this, EditBackUpFile->text(), source, err) != 0) {
      Dialogs::error(this, err);
      return;
    }
  } else {
    source = EditBackUpDir2->text();
  }
  // Run is always true here because the confirmation was already answered Yes.
  runTicked(true, false, source);
}

void TFormMainPlankeep::BitBtnSelectFileClick() {
  TFormSelectBackupDate form(this);
  if (form.ListBackupDates(QStringLiteral("M")) != 0) {
    Dialogs::error(this, form.ErrMsg);
    return;
  }
  if (form.exec() != QDialog::Accepted) return;
  const QString file = form.GetBackupFileName();
  // An empty name without ErrMsg is not an error: both edits are then set from the form, possibly
  // to empty.
  if (file.isEmpty() && !form.ErrMsg.isEmpty()) {
    Dialogs::error(this, form.ErrMsg);
    return;
  }
  EditBackUpFile->setText(file);
  EditBackUpDate->setText(form.GetBackupDate());
}

}  // namespace lumera::basekeep
