#include "lumera/FirstStart.h"

#include <QDir>
#include <QFileInfo>

#include "common/Install.h"
#include "platform/ui/dialogs.h"

namespace lumera {

bool CreateInstallationOnFirstStart(QWidget* Parent) {
  if (!NoInstallationConfigured()) return false;
  const QString root = QDir::cleanPath(QDir(DefaultInstallRoot()).absolutePath());
  // An installation whose alias file was lost is taken up again, its data untouched.
  const bool existed = QFileInfo(root + QStringLiteral("/Data")).isDir();
  QString err;
  // The manual comes along so that the plan editor's help opens from the start.
  if (CreateInstallation(root, false, &err) != 0 || InstallManual(root, &err) != 0) {
    ui::Dialogs::error(Parent, QStringLiteral("Lumera のデータの場所を作成できませんでした。") + QStringLiteral("\n") +
                                   root + QStringLiteral("\n") + err);
    return false;
  }
  ui::Dialogs::information(
      Parent, (existed ? QStringLiteral("Lumera のデータの場所が設定されていないため、次のフォルダにあるデータを使うよう設定しました。")
                       : QStringLiteral("Lumera のデータがまだないため、次のフォルダに新しく作成しました。")) +
                  QStringLiteral("\n\n") + root);
  return true;
}

}  // namespace lumera
