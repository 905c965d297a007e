/*
 * Keeps the suite's aliases in one text file of NAME=PATH lines and turns them into table
 * locations. Every reader parses the whole file with load. Every writer takes an exclusive file
 * lock, loads, changes the entry list and writes the whole list back through save, so two writing
 * programs take turns. A server binding is stored as two extra entries, ALIAS.server and
 * ALIAS.ward, beside the alias's own PATH entry. AliasLocation combines PATH and server into a
 * db::Location and throws db::Error where the getters would return -1.
 */
#include "common/FuncGetPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/Schemas.h"
#include "platform/db/server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumera {

namespace {

// Every save writes this as the first line. load skips it as a comment, so it never becomes an
// entry.
const char kHeader[] = "# Lumera aliases: NAME=PATH, one a line. Written by the suite.\n";

// Serialises read-modify-write of the alias file between programs.
class ConfigLock {
 public:
  // The folder is created first so that the lock file can be opened in it. flock with LOCK_EX
  // blocks until any other holder lets go. The lock lasts until the destructor closes the
  // descriptor, which releases it.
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
  // Names match case-insensitively, so "lumera" and "LUMERA" are the same alias. With duplicate
  // lines, the first one wins.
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
  // Lines are split on '\n' only. trimmed() then removes a trailing '\r' as well as spaces.
  const QList<QByteArray> lines = f.readAll().split('\n');
  int lineNo = 0;
  for (const QByteArray& raw : lines) {
    ++lineNo;
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // eq > 0 rejects a line without '=' (index -1) and a line that starts with '='. For example,
    // "LUMERA = /data" gives the name LUMERA and the PATH /data. One bad line fails the whole
    // load, not just that line.
    const QString name = eq > 0 ? line.left(eq).trimmed() : QString();
    if (name.isEmpty() || name.contains(QLatin1Char(' '))) {
      ErrMsg = QStringLiteral("エイリアス設定ファイルが壊れています: %1 の %2 行目「%3」")
                   .arg(path).arg(lineNo).arg(line);
      return -1;
    }
    // Everything after the first '=' is the PATH, so a PATH may itself contain '='. An empty PATH
    // is kept as an entry.
    af.entries.append({name, line.mid(eq + 1).trimmed()});
  }
  return 0;
}

int save(const AliasFile& af, QString& ErrMsg) {
  const QString path = AliasFilePath();
  QDir().mkpath(QFileInfo(path).path());
  // QSaveFile writes to a temporary file and replaces aliases.conf only on commit, so readers see
  // either the old file or the new one.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    ErrMsg = QStringLiteral("エイリアス設定ファイルに書けません: %1 (%2)").arg(path, f.errorString());
    return -1;
  }
  QByteArray out(kHeader);
  // Comment lines that load skipped are not kept: after a save, the file holds only the header and
  // the entries, in list order.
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
  // The outputs are cleared first, so a failure leaves an empty map. A missing file is not an
  // error here; it simply gives no aliases.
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
  // Unlike ReadAliases, this treats a missing file as a failure.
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
  // A '=' in the name would split differently on the next load, and a newline would start a new
  // line in the file. Both are refused before the lock is taken.
  if (AliasName.trimmed().isEmpty() || AliasName.contains(QLatin1Char('=')) ||
      AliasName.contains(QLatin1Char('\n')) || Dir.contains(QLatin1Char('\n'))) {
    ErrMsg = QStringLiteral("エイリアス名または PATH が正しくありません: %1").arg(AliasName);
    return -1;
  }
  ConfigLock lock(AliasConfigDir());
  AliasFile af;
  if (load(af, ErrMsg) < 0) return -1;
  const int i = af.find(AliasName);
  // An empty or non-existent Dir removes the alias instead of storing it. Removing an alias that
  // is not listed succeeds without writing the file.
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

namespace {

// For example, "LUMERA" gives "LUMERA.server" and "LUMERA.ward", which are stored as ordinary
// entries of the same file.
QString serverKey(const QString& alias) { return alias + QStringLiteral(".server"); }
QString wardKey(const QString& alias) { return alias + QStringLiteral(".ward"); }

// What the ward keeps of an alias's tables: the masters and the patient master of LUMERA and
// the stored plans of LUMERA_KANGO. Work, print and template tables stay in the workstation's
// folder.
std::function<bool(const QString&)> WardShare(const QString& alias) {
  // The shared names are lowercased here and compared with the lowercased db::BaseName of a table,
  // so case and extension do not matter.
  if (alias.compare(ConstDef::kAliasLumera, Qt::CaseInsensitive) == 0) {
    QStringList names;
    for (const db::TableDef& d : Schemas::MasterLocationTables())
      if (d.name.startsWith(QLatin1String("M_")) || d.name.startsWith(QLatin1String("D_")) || d.name.startsWith(QLatin1String("S_")))
        names << d.name.toLower();
    return [names](const QString& t) { return names.contains(db::BaseName(t).toLower()); };
  }
  // Any other alias gets an empty function, which callers treat as "cannot be placed on a server".
  if (alias.compare(ConstDef::kAliasKango, Qt::CaseInsensitive) == 0)
    return [](const QString& t) { return !PlanIDOfTable(t).isEmpty(); };
  return {};
}

}  // namespace

int GetAliasServer(const QString& AliasName, QString& Server, QString& Ward, QString& ErrMsg) {
  Server.clear();
  Ward.clear();
  ErrMsg.clear();
  AliasFile af;
  const int r = load(af, ErrMsg);
  if (r < 0) return -1;
  if (const int i = af.find(serverKey(AliasName)); i >= 0) Server = af.entries[i].second;
  // Without a server, Ward stays empty. With one, a missing or empty ward entry falls back to
  // db::kDefaultWard.
  if (Server.isEmpty()) return 0;
  const int w = af.find(wardKey(AliasName));
  Ward = w >= 0 && !af.entries[w].second.isEmpty() ? af.entries[w].second : QString::fromLatin1(db::kDefaultWard);
  return 0;
}

int SetAliasServer(const QString& AliasName, const QString& Server, const QString& Ward, QString& ErrMsg) {
  ErrMsg.clear();
  const QString server = Server.trimmed();
  // An alias without a share rule may still have its server cleared (an empty Server); it just
  // cannot get one.
  if (!server.isEmpty() && !WardShare(AliasName)) {
    ErrMsg = QStringLiteral("エイリアス %1 はサーバーに置けません（置けるのは %2 と %3 です）")
                 .arg(AliasName, ConstDef::kAliasLumera, ConstDef::kAliasKango);
    return -1;
  }
  // aliases.conf is a plain file every program and every user of the PC reads.
  if (!server.isEmpty() && db::ServerDisplayName(server) != server) {
    ErrMsg = QStringLiteral("サーバーの指定にパスワードを書くことはできません。パスワードは .pgpass か pg_service.conf に置いてください: %1")
                 .arg(db::ServerDisplayName(server));
    return -1;
  }
  // The ward name is validated only when a server is given. Clearing accepts any Ward.
  if (server.contains(QLatin1Char('\n')) || (!server.isEmpty() && !db::IsValidWardName(Ward))) {
    ErrMsg = QStringLiteral("ワード名「%1」は使えません。英数字と「_」で指定してください（先頭は数字と pg_ 以外）").arg(Ward);
    return -1;
  }
  ConfigLock lock(AliasConfigDir());
  AliasFile af;
  if (load(af, ErrMsg) < 0) return -1;
  // Both keys are removed first and appended again only for a non-empty server. So an empty Server
  // clears the binding, and changing a binding moves the pair to the end of the file.
  for (const QString& key : {serverKey(AliasName), wardKey(AliasName)})
    if (const int i = af.find(key); i >= 0) af.entries.removeAt(i);
  if (!server.isEmpty()) {
    af.entries.append({serverKey(AliasName), server});
    af.entries.append({wardKey(AliasName), Ward});
  }
  return save(af, ErrMsg);
}

db::Location AliasLocation(const QString& AliasName) {
  QString path, err;
  // The checks run in order: the alias is known, its PATH is non-empty, the folder exists, then
  // the server. Each failure becomes a db::Error carrying the getter's text.
  if (GetAliasPath(AliasName, path, err) != 0) throw db::Error(err);
  if (path.isEmpty()) throw db::Error(QStringLiteral("エイリアス %1 に PATH がありません").arg(AliasName));
  if (!QFileInfo(path).isDir())
    throw db::Error(QStringLiteral("エイリアス %1 のフォルダがありません: %2").arg(AliasName, path));
  QString server, ward;
  if (GetAliasServer(AliasName, server, ward, err) != 0) throw db::Error(err);
  if (server.isEmpty()) return db::Location(path);
  auto share = WardShare(AliasName);
  if (!share) throw db::Error(QStringLiteral("エイリアス %1 はサーバーに置けません").arg(AliasName));
  // The ServerPlace carries the server text, the ward and the share predicate, which decides table
  // by table what lives on the server.
  return db::Location(path, std::make_shared<const db::ServerPlace>(db::ServerPlace{server, ward, std::move(share)}));
}

db::Location FolderLocation(const QString& Dir) {
  // Dir is made absolute and cleaned, while each alias PATH is only cleaned before the comparison.
  const QString want = QDir::cleanPath(QDir(Dir).absolutePath());
  for (const QString& alias : {ConstDef::kAliasLumera, ConstDef::kAliasKango}) {
    QString path, server, ward, err;
    // Only a matching alias that has a server changes the result. A matching folder-only alias
    // falls through to the plain location of the same folder.
    if (GetAliasPath(alias, path, err) != 0 || path.isEmpty() || QDir::cleanPath(path) != want) continue;
    if (GetAliasServer(alias, server, ward, err) == 0 && !server.isEmpty()) return AliasLocation(alias);
  }
  return db::Location(Dir);
}

db::Location BoundAliasLocation(const QString& AliasName, const QString& Dir) {
  // SetAliasPath drops the alias of a folder that does not exist; the user named a folder, not
  // an alias, and a folder that is not there is mostly a medium that is not plugged in.
  Q_UNUSED(AliasName);
  // AliasName is not consulted. Only Dir is checked, so an empty or missing folder fails even when
  // the alias still holds an older PATH.
  if (Dir.trimmed().isEmpty()) throw db::Error(QStringLiteral("フォルダが指定されていません。"));
  if (!QFileInfo(Dir).isDir())
    throw db::Error(QStringLiteral("フォルダ %1 がありません。USBメモリなどの媒体が接続されていないか、フォルダの指定が違います。")
                        .arg(QDir::toNativeSeparators(Dir)));
  return db::Location(Dir);
}

}  // namespace lumera
