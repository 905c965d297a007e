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

int TLCDir::CheckBackupTarget(const QString& Folder) {
  ErrMsg.clear();
  // Links are followed on both sides: a folder reached through a link is the folder it names.
  const QString target = QFileInfo(Folder).canonicalFilePath();
  if (target.isEmpty()) return 0;  // a missing folder is the caller's own message
  QString work;
  if (GetWorkDir(work) != 0) return -1;
  QString kango, err;
  // The plan folder has its own alias; an installation without it has no plan folder to guard.
  if (GetAliasPath(ConstDef::kAliasKango, kango, err) != 0) kango.clear();
  const struct {
    QString dir;
    QString name;
  } own[] = {{basePath_, QStringLiteral("データフォルダ")},
             {kango, QStringLiteral("看護計画データフォルダ")},
             {work, QStringLiteral("作業フォルダ")}};
  for (const auto& o : own) {
    if (o.dir.isEmpty()) continue;
    if (QFileInfo(o.dir).canonicalFilePath() == target) {
      ErrMsg = QStringLiteral("バックアップ先に本システムの%1（%2）は指定できません。\n別のフォルダを指定してください")
                   .arg(o.name, QDir::toNativeSeparators(Folder));
      return -1;
    }
  }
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
