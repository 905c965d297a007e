#include "common/DirDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QWidget>

namespace lumera {

namespace {

QString withoutTrailingSeparator(QString path) {
  path = QDir::cleanPath(QDir::fromNativeSeparators(path));
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// The folder last confirmed in any folder dialog of this program: with an empty box, the next
// dialog goes on from there rather than from the program folder (the executables mean nothing
// to the user, and /usr/lib/lumera is no place for a backup).
QString& lastChosen() {
  static QString folder;
  return folder;
}

}  // namespace

TDirDialog::TDirDialog(QObject* parent)
    : QObject(parent), programDir_(QCoreApplication::applicationDirPath()) {}

bool TDirDialog::Execute(QWidget* parent) {
  // Qt's dialog resolves what it shows against the working folder: with that folder gone (a
  // medium removed, a folder deleted by another program) its OK does nothing at all.
  if (!QFileInfo(QDir::currentPath()).isDir()) QDir::setCurrent(programDir_);
  QFileDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("DirDialog"));
  // Qt's own dialog behaves the same on every desktop and can be driven by tests.
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setWindowTitle(Title.isEmpty() ? QStringLiteral("フォルダの選択") : Title);
  dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("フォルダの場所(&I)"));
  dlg.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
  dlg.setLabelText(QFileDialog::Reject, QStringLiteral("キャンセル"));
  dlg.setLabelText(QFileDialog::FileName, QStringLiteral("フォルダ名(&N):"));
  // Without a buddy the location label would show its "&" instead of a shortcut.
  if (auto* look = dlg.findChild<QLabel*>(QStringLiteral("lookInLabel")))
    look->setBuddy(dlg.findChild<QWidget*>(QStringLiteral("lookInCombo")));
  // A folder has no file type: the type row only distracts.
  for (const char* name : {"fileTypeCombo", "fileTypeLabel"})
    if (auto* w = dlg.findChild<QWidget*>(QLatin1String(name))) w->hide();
  dlg.setDirectory(StartFolder());
  // Room for the size, type and date columns, which the dialog's default size cuts to "…".
  dlg.resize(860, 500);
  // The places list names "コンピュータ" whole.
  if (auto* side = dlg.findChild<QWidget*>(QStringLiteral("sidebar"))) side->setMinimumWidth(140);
  if (auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* h = view->header();
    h->setStretchLastSection(false);
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < h->count(); ++c) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }

  Q_EMIT dialogCreated(&dlg);
  const bool ok = dlg.exec() == QDialog::Accepted;
  if (ok) {
    const QStringList files = dlg.selectedFiles();
    chosen_ = files.isEmpty() ? QString() : withoutTrailingSeparator(files.first());
    if (isFolder(chosen_)) lastChosen() = chosen_;
  }
  QDir::setCurrent(programDir_);
  return ok;
}

QString TDirDialog::StartFolder() const {
  if (isFolder(InitialDir)) return InitialDir;
  if (isFolder(lastChosen())) return lastChosen();
  return QDir::homePath();
}

QString TDirDialog::GetDirectory() const {
  if (isFolder(chosen_)) return chosen_;
  return withoutTrailingSeparator(programDir_);
}

}  // namespace lumera
