#include "common/comDir.h"

#include <QDir>
#include <QFileInfo>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/com.h"

namespace lumera {

TLCDir::TLCDir(const QString& AliasName) : aliasName_(AliasName) {}

int TLCDir::GetBasePath(QString& Path) {
  Path.clear();
  if (basePath_.isEmpty()) {
    QString p, err;
    // The base folder is always that of LUMERA, whatever alias the caller named.
    if (GetAliasPath(ConstDef::kAliasLumera, p, err) != 0) {
      ErrMsg = ConstDef::kPathError + err;
      return -1;
    }
    basePath_ = p;  // an empty PATH is looked up again next time
  }
  Path = basePath_;
  return 0;
}

int TLCDir::GetDir(const QString& Rel, QString& Path) {
  Path.clear();
  QString base;
  if (GetBasePath(base) != 0) return -1;
  Path = CombinePath(base, Rel, QStringLiteral("/")) + QLatin1Char('/');
  return 0;
}

int TLCDir::GetBackupDir(QString& Path) {
  Path.clear();
  QString base;
  if (GetBasePath(base) != 0) return -1;
  // On this platform the "drive" of the data folder is the folder above it.
  QString b = base;
  while (b.size() > 1 && b.endsWith(QLatin1Char('/'))) b.chop(1);
  QString parent = QFileInfo(b).path();
  if (parent == QLatin1String("/")) parent.clear();
  Path = parent + QStringLiteral("/Lumera_Backup/圧縮");
  return 0;
}

int TLCDir::ClearDir(const QString& Dir) {
  QDir d(Dir);
  if (!d.exists()) return 0;
  const auto entries =
      d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& fi : entries) QFile::remove(fi.absoluteFilePath());
  return 0;
}

}  // namespace lumera
