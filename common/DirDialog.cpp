#include "common/DirDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>

namespace lumera {

namespace {

QString withoutTrailingSeparator(QString path) {
  path = QDir::cleanPath(QDir::fromNativeSeparators(path));
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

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
  dlg.setDirectory(isFolder(InitialDir) ? InitialDir : programDir_);

  Q_EMIT dialogCreated(&dlg);
  const bool ok = dlg.exec() == QDialog::Accepted;
  if (ok) {
    const QStringList files = dlg.selectedFiles();
    chosen_ = files.isEmpty() ? QString() : withoutTrailingSeparator(files.first());
  }
  QDir::setCurrent(programDir_);
  return ok;
}

QString TDirDialog::GetDirectory() const {
  if (isFolder(chosen_)) return chosen_;
  return withoutTrailingSeparator(programDir_);
}

}  // namespace lumera
