#pragma once
// The suite's folders, all found from the folder of alias LUMERA.
#include <QString>

namespace lumera {

class TLCDir {
 public:
  explicit TLCDir(const QString& AliasName = QStringLiteral("LUMERA"));

  // CombinePath(base, Rel) followed by one "/". 0, or -1 with ErrMsg.
  int GetDir(const QString& Rel, QString& Path);
  int GetImageDir(QString& Path) { return GetDir(QStringLiteral("../ImageData"), Path); }
  int GetWorkDir(QString& Path) { return GetDir(QStringLiteral("../Work"), Path); }
  int GetPgDir(QString& Path) { return GetDir(QStringLiteral("../Pg"), Path); }
  int GetManualDir(QString& Path) { return GetDir(QStringLiteral("../Manual"), Path); }
  // The parent folder of the base folder + "/Lumera_Backup/圧縮" (no trailing "/").
  int GetBackupDir(QString& Path);
  // Deletes every file directly inside Dir; what cannot be deleted is skipped.
  int ClearDir(const QString& Dir);
  // PATH of alias LUMERA, read once and kept.
  int GetBasePath(QString& Path);
  // Whether Folder may receive a backup: never the suite's own data, plan or work folder (nor a
  // folder that is one of them through a link), since a backup there replaces the live tables
  // with the copies. 0, or -1 with ErrMsg naming the folder.
  int CheckBackupTarget(const QString& Folder);

  QString ErrMsg;

 private:
  QString aliasName_;
  QString basePath_;
};

}  // namespace lumera
