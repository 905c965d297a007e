#include "common/FuncGetPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumera {

namespace {

const char kHeader[] = "# Lumera aliases: NAME=PATH, one a line. Written by the suite.\n";

// Serialises read-modify-write of the alias file between programs.
class ConfigLock {
 public:
  explicit ConfigLock(const QString& dir) {
    QDir().mkpath(dir);
    fd_ = ::open(QFile::encodeName(dir + QStringLiteral("/aliases.lock")).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ConfigLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

struct AliasFile {
  QList<QPair<QString, QString>> entries;  // in file order
  int find(const QString& name) const {
    for (int i = 0; i < entries.size(); ++i)
      if (entries[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
};

// 0: read; 1: the file does not exist; -1: unreadable or broken (ErrMsg set).
int load(AliasFile& af, QString& ErrMsg) {
  const QString path = AliasFilePath();
  QFile f(path);
  if (!f.exists()) return 1;
  if (!f.open(QIODevice::ReadOnly)) {
    ErrMsg = QStringLiteral("エイリアス設定ファイルを読めません: %1 (%2)").arg(path, f.errorString());
    return -1;
  }
  const QList<QByteArray> lines = f.readAll().split('\n');
  int lineNo = 0;
  for (const QByteArray& raw : lines) {
    ++lineNo;
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString name = eq > 0 ? line.left(eq).trimmed() : QString();
    if (name.isEmpty() || name.contains(QLatin1Char(' '))) {
      ErrMsg = QStringLiteral("エイリアス設定ファイルが壊れています: %1 の %2 行目「%3」")
                   .arg(path).arg(lineNo).arg(line);
      return -1;
    }
    af.entries.append({name, line.mid(eq + 1).trimmed()});
  }
  return 0;
}

int save(const AliasFile& af, QString& ErrMsg) {
  const QString path = AliasFilePath();
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    ErrMsg = QStringLiteral("エイリアス設定ファイルに書けません: %1 (%2)").arg(path, f.errorString());
    return -1;
  }
  QByteArray out(kHeader);
  for (const auto& e : af.entries) out += (e.first + QLatin1Char('=') + e.second).toUtf8() + '\n';
  f.write(out);
  if (!f.commit()) {
    ErrMsg = QStringLiteral("エイリアス設定ファイルに書けません: %1 (%2)").arg(path, f.errorString());
    return -1;
  }
  return 0;
}

}  // namespace

QString AliasConfigDir() {
  const QString env = qEnvironmentVariable("LUMERA_CONFIG_DIR");
  if (!env.isEmpty()) return env;
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdg.isEmpty()) return xdg + QStringLiteral("/lumera");
  return QDir::homePath() + QStringLiteral("/.config/lumera");
}

QString AliasFilePath() { return AliasConfigDir() + QStringLiteral("/aliases.conf"); }

int ReadAliases(QMap<QString, QString>& Aliases, QString& ErrMsg) {
  Aliases.clear();
  ErrMsg.clear();
  AliasFile af;
  const int r = load(af, ErrMsg);
  if (r < 0) return -1;
  for (const auto& e : af.entries) Aliases.insert(e.first, e.second);
  return 0;
}

int GetAliasPath(const QString& AliasName, QString& Path, QString& ErrMsg) {
  Path.clear();
  ErrMsg.clear();
  AliasFile af;
  const int r = load(af, ErrMsg);
  if (r < 0) return -1;
  if (r == 1) {
    ErrMsg = QStringLiteral("エイリアス設定ファイルがありません: %1").arg(AliasFilePath());
    return -1;
  }
  const int i = af.find(AliasName);
  if (i < 0) {
    ErrMsg = QStringLiteral("エイリアス %1 が登録されていません（%2）").arg(AliasName, AliasFilePath());
    return -1;
  }
  Path = af.entries[i].second;
  return 0;
}

int SetAliasPath(const QString& AliasName, const QString& Dir, QString& ErrMsg) {
  ErrMsg.clear();
  if (AliasName.trimmed().isEmpty() || AliasName.contains(QLatin1Char('=')) ||
      AliasName.contains(QLatin1Char('\n')) || Dir.contains(QLatin1Char('\n'))) {
    ErrMsg = QStringLiteral("エイリアス名または PATH が正しくありません: %1").arg(AliasName);
    return -1;
  }
  ConfigLock lock(AliasConfigDir());
  AliasFile af;
  if (load(af, ErrMsg) < 0) return -1;
  const int i = af.find(AliasName);
  const bool dirExists = !Dir.isEmpty() && QFileInfo(Dir).isDir();
  if (dirExists) {
    if (i >= 0)
      af.entries[i].second = Dir;
    else
      af.entries.append({AliasName, Dir});
  } else {
    if (i < 0) return 0;
    af.entries.removeAt(i);
  }
  return save(af, ErrMsg);
}

db::Location AliasLocation(const QString& AliasName) {
  QString path, err;
  if (GetAliasPath(AliasName, path, err) != 0) throw db::Error(err);
  if (path.isEmpty()) throw db::Error(QStringLiteral("エイリアス %1 に PATH がありません").arg(AliasName));
  if (!QFileInfo(path).isDir())
    throw db::Error(QStringLiteral("エイリアス %1 のフォルダがありません: %2").arg(AliasName, path));
  return db::Location(path);
}

db::Location BoundAliasLocation(const QString& AliasName, const QString& Dir) {
  // SetAliasPath drops the alias of a folder that does not exist; the user named a folder, not
  // an alias, and a folder that is not there is mostly a medium that is not plugged in.
  Q_UNUSED(AliasName);
  if (Dir.trimmed().isEmpty()) throw db::Error(QStringLiteral("フォルダが指定されていません。"));
  if (!QFileInfo(Dir).isDir())
    throw db::Error(QStringLiteral("フォルダ %1 がありません。USBメモリなどの媒体が接続されていないか、フォルダの指定が違います。")
                        .arg(QDir::toNativeSeparators(Dir)));
  return db::Location(Dir);
}

}  // namespace lumera
