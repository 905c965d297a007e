#include "common/Install.h"

#include <QDir>
#include <QFileInfo>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"

namespace lumera {

QString DefaultInstallRoot() {
  const QString env = qEnvironmentVariable("LUMERA_HOME");
  if (!env.isEmpty()) return env;
  return QDir::homePath() + QStringLiteral("/.local/share/lumera");
}

int CreateInstallation(const QString& RootIn, bool Demo, QString* ErrMsg, QStringList* Log) {
  QString err;
  const QString root = QDir::cleanPath(QDir(RootIn).absolutePath());
  const QStringList folders = {QStringLiteral("Data"),     QStringLiteral("KangoData"),
                               QStringLiteral("ImageData"), QStringLiteral("Work"),
                               QStringLiteral("Pg"),        QStringLiteral("Manual"),
                               QStringLiteral("Lumera_Backup/圧縮")};
  for (const QString& f : folders) {
    const QString p = root + QLatin1Char('/') + f;
    if (QFileInfo(p).isDir()) continue;
    if (!QDir().mkpath(p)) {
      if (ErrMsg) *ErrMsg = QStringLiteral("フォルダを作成できません: %1").arg(p);
      return -1;
    }
    if (Log) *Log << QStringLiteral("フォルダ作成: %1").arg(p);
  }
  const QList<QPair<QString, QString>> aliases = {
      {ConstDef::kAliasLumera, root + QStringLiteral("/Data")},
      {ConstDef::kAliasKango, root + QStringLiteral("/KangoData")}};
  for (const auto& a : aliases) {
    if (SetAliasPath(a.first, a.second, err) != 0) {
      if (ErrMsg) *ErrMsg = err;
      return -1;
    }
    if (Log) *Log << QStringLiteral("エイリアス %1 = %2").arg(a.first, a.second);
  }
  Q_UNUSED(Demo);
  return 0;
}

}  // namespace lumera
