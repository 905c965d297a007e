// Grouped replacement and recovery: tables that change together become visible together, and
// what a killed program left unfinished is rolled forward or cleared away.
#include "platform/db/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/db/folder.h"
#include "platform/db/lock.h"
#include "platform/db/server_engine.h"
#include "platform/db/server_location.h"
#include "platform/db/sqlite_file.h"

namespace lumera::db {

using namespace detail;

namespace {

bool processAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

// The intent record of a grouped replacement: ".intent-<pid>-<random>.txt", a line
// "<temporary file>\t<table file>" for each table, in the order of the renames; of a grouped
// deletion, a line "#<identity>\t<table file>" for each table to go (fileIdentity).
const QRegularExpression& intentRe() {
  static const QRegularExpression re(QStringLiteral("^\\.intent-(\\d+)-[0-9a-f]{8}\\.(txt|part)$"));
  return re;
}

QList<QPair<QString, QString>> readIntent(const QString& path) {
  QList<QPair<QString, QString>> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() != 2) return {};
    const QString tmp = QString::fromUtf8(parts[0]), fin = QString::fromUtf8(parts[1]);
    // Only bare names of this folder: a damaged record must not reach elsewhere.
    if (tmp.contains(QLatin1Char('/')) || fin.contains(QLatin1Char('/')) || !fin.endsWith(QLatin1String(".db")) ||
        fin.startsWith(QLatin1Char('.')) || (!tmp.startsWith(QLatin1String(".tmp-")) && !tmp.startsWith(QLatin1Char('#'))))
      return {};
    out << qMakePair(tmp, fin);
  }
  return out;
}

void writeFileDurably(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw Error(QStringLiteral("ファイルを作成できません: %1 (%2)").arg(path, QString::fromLocal8Bit(strerror(errno))));
  const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
  const QString why = QString::fromLocal8Bit(strerror(errno));
  ::close(fd);
  if (!ok) {
    QFile::remove(path);
    throw Error(QStringLiteral("ファイルを書き込めません: %1 (%2)").arg(path, why));
  }
}

// What tells one file from another that later takes its name (a plan saved again under a
// serial whose deletion a killed program left unfinished): "#<inode>:<modification time>".
QString fileIdentity(const QString& path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("#");
  return QStringLiteral("#%1:%2.%3").arg(qulonglong(st.st_ino)).arg(qlonglong(st.st_mtim.tv_sec)).arg(qlonglong(st.st_mtim.tv_nsec));
}

// Puts an intent record with the given lines durably into dir; returns its path. A record is
// written whole under a name recover() ignores and then renamed, so it is never read half.
QString writeIntent(const QString& dir, const QByteArray& lines) {
  const QString stem = QStringLiteral("%1/.intent-%2-%3")
                           .arg(dir)
                           .arg(::getpid())
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  writeFileDurably(stem + QStringLiteral(".part"), lines);
  if (!renameFile(stem + QStringLiteral(".part"), stem + QStringLiteral(".txt"))) {
    QFile::remove(stem + QStringLiteral(".part"));
    throw Error(QStringLiteral("テーブルを置き換えられません: %1").arg(QString::fromLocal8Bit(strerror(errno))));
  }
  syncDir(dir);
  return stem + QStringLiteral(".txt");
}

}  // namespace

void Location::remove(const QStringList& tablesIn) const {
  QStringList tables, onWard;
  for (const QString& t : tablesIn) (onServer(t) ? onWard : tables) << t;
  QList<std::shared_ptr<TableLock>> locks;
  QStringList paths;
  for (const QString& t : tables) {
    const QString path = filePath(t);
    if (path.isEmpty()) continue;
    locks << TableLock::exclusive(dir_, t);
    paths << path;
  }
  // The ward's tables go once every one of the folder's is had: a table in use keeps all.
  if (!onWard.isEmpty()) serverRemove(*this, onWard);
  if (paths.isEmpty()) return;
  // Tables that go together (a plan's four) go all or none: an intent record naming them is on
  // disk before the first goes, and recover() finishes the deletion if this program dies
  // before the last.
  QString record;
  if (paths.size() > 1) {
    QByteArray lines;
    for (const QString& path : paths)
      lines += fileIdentity(path).toUtf8() + '\t' + QFileInfo(path).fileName().toUtf8() + '\n';
    record = writeIntent(dir_, lines);
  }
  for (int i = 0; i < paths.size(); ++i) {
    const QString& path = paths[i];
    if (!QFile::remove(path) && QFileInfo::exists(path)) {
      const QString why = QStringLiteral("テーブル %1 を削除できません（%2）").arg(QFileInfo(path).completeBaseName(), path);
      // Nothing gone yet: nothing for a later recovery to finish either.
      if (i == 0 && !record.isEmpty()) {
        QFile::remove(record);
        syncDir(dir_);
      }
      throw Error(why);
    }
    QFile::remove(path + QStringLiteral("-journal"));
  }
  syncDir(dir_);
  if (!record.isEmpty()) QFile::remove(record);
}

void Location::replace(const QString& dest, const Location& srcLocation, const QString& src, bool syncFolder) const {
  if (onServer(dest)) return serverReplace(*this, {dest}, srcLocation, {src}, 0);
  if (srcLocation.onServer(src)) return replaceFromServer(dest, srcLocation, src, syncFolder);
  const QString srcPath = srcLocation.filePath(src);
  if (srcPath.isEmpty()) missing(srcLocation.dir(), src);
  QString destPath = filePath(dest);
  const QString destName = destPath.isEmpty() ? BaseName(dest) : QFileInfo(destPath).completeBaseName();
  if (destPath.isEmpty()) destPath = newFilePath(dest);
  if (QFileInfo(srcPath).canonicalFilePath() == QFileInfo(destPath).canonicalFilePath()) return;

  auto destLock = TableLock::exclusive(dir_, dest);
  auto srcLock = TableLock::shared(srcLocation.dir(), src);
  const QString tmp = tempPathIn(dir_, destName);
  try {
    {
      // The file is private until the rename: it needs no journal, and one fsync before the
      // rename makes it durable.
      FileDb f(tmp, false, true);
      buildCopy(f, srcPath, src, destName, srcLocation.dir() != dir_);
    }
    if (!isWorkTable(destName)) syncFile(tmp);
    if (!renameFile(tmp, destPath))
      throw Error(QStringLiteral("テーブル %1 を置き換えられません: %2").arg(destName, QString::fromLocal8Bit(strerror(errno))));
    if (syncFolder) syncDir(dir_);
  } catch (...) {
    removeFileAndJournal(tmp);
    throw;
  }
}

void Location::replaceFromServer(const QString& dest, const Location& srcLocation, const QString& src, bool syncFolder) const {
  QString destPath = filePath(dest);
  const QString destName = destPath.isEmpty() ? BaseName(dest) : QFileInfo(destPath).completeBaseName();
  if (destPath.isEmpty()) destPath = newFilePath(dest);
  auto destLock = TableLock::exclusive(dir_, dest);
  auto srcLock = TableLock::shared(srcLocation, src);
  const QString tmp = tempPathIn(dir_, destName);
  try {
    writeFolder(tmp, destName, readAny(srcLocation, src), true);
    if (!isWorkTable(destName)) syncFile(tmp);
    if (!renameFile(tmp, destPath))
      throw Error(QStringLiteral("テーブル %1 を置き換えられません: %2").arg(destName, QString::fromLocal8Bit(strerror(errno))));
    if (syncFolder) syncDir(dir_);
  } catch (...) {
    removeFileAndJournal(tmp);
    throw;
  }
}

QStringList Location::versions(const QStringList& tables) const {
  QStringList out;
  QStringList ward;
  for (const QString& t : tables)
    if (onServer(t)) ward << t;
  const QStringList fromWard = ward.isEmpty() ? QStringList() : serverVersions(*this, ward);
  qsizetype w = 0;
  for (const QString& t : tables) {
    if (onServer(t)) {
      out << fromWard.value(w++);
      continue;
    }
    // A replacement is a new file; a write in place changes its time or size.
    struct stat st {};
    const QString path = filePath(t);
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
      out << QString();
      continue;
    }
    out << QStringLiteral("%1:%2.%3:%4").arg(st.st_ino).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec).arg(st.st_size);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// ReplaceBatch

struct ReplaceBatch::Group {
  QStringList tmps, finals;
  QList<bool> needSync;  // work tables are not worth a sync
  QList<std::shared_ptr<TableLock>> locks;
  // A group the ward's server keeps: its rows wait here for the commit's one transaction.
  bool server = false;
  QList<TableData> data;
};

void Location::replaceTogether(const QStringList& dests, const Location& srcLocation, const QStringList& srcs, int waitMs,
                               const QStringList* expected, QStringList* after) const {
  // Declared first, so that it ends last: the ward's locks go in one round trip.
  TableLock::ReleaseTogether together;
  ReplaceBatch batch(*this, srcLocation, waitMs);
  batch.stage(dests, srcs);
  // The dests stay locked from the comparison to the new versions: nobody writes in between.
  QList<std::shared_ptr<TableLock>> held;
  for (const ReplaceBatch::Group& g : batch.groups_) held << g.locks;
  if (expected && versions(dests) != *expected)
    throw Error(QStringLiteral("テーブル %1 は、読み込んだ後に他のプログラムが書き換えています").arg(BaseName(dests.first())),
                Error::Reason::Stale);
  batch.commit();
  if (after) *after = versions(dests);
}

ReplaceBatch::ReplaceBatch(const Location& dest, const Location& src, int waitMs)
    : dest_(dest), src_(src), waitMs_(waitMs) {}

ReplaceBatch::~ReplaceBatch() {
  for (const Group& g : groups_)
    for (const QString& t : g.tmps) removeFileAndJournal(t);
}

int ReplaceBatch::staged() const { return int(groups_.size()); }

bool ReplaceBatch::holds(const QStringList& dests) const {
  for (const Group& g : groups_)
    for (const QString& f : g.finals)
      for (const QString& d : dests)
        if (QFileInfo(f).completeBaseName().compare(BaseName(d), Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString ReplaceBatch::existing(const QString& dest) {
  checkName(dest);
  const QString exact = dest_.dir() + QLatin1Char('/') + BaseName(dest) + QStringLiteral(".db");
  if (isRegularFile(exact)) return exact;
  // Another spelling of the name: a backup into a folder filling up with thousands of new
  // tables would otherwise read the whole folder again for each of them. The tables of the
  // batch are locked, so their files do not come or go meanwhile.
  if (!listed_) {
    listing_.clear();
    DIR* d = ::opendir(QFile::encodeName(dest_.dir()).constData());
    while (dirent* e = d ? ::readdir(d) : nullptr) {
      if (e->d_name[0] == '.') continue;
      const QString name = QFile::decodeName(e->d_name);
      const QString key = name.toLower();
      // Of several spellings the first in name order wins, as everywhere.
      auto it = listing_.find(key);
      if (it == listing_.end())
        listing_.insert(key, name);
      else if (name < *it)
        *it = name;
    }
    if (d) ::closedir(d);
    listed_ = true;
  }
  const QString name = listing_.value((BaseName(dest) + QStringLiteral(".db")).toLower());
  if (name.isEmpty()) return {};
  const QString path = dest_.dir() + QLatin1Char('/') + name;
  return isRegularFile(path) ? path : QString();
}

void ReplaceBatch::stage(const QStringList& dests, const QStringList& srcs) {
  if (dests.size() != srcs.size() || dests.isEmpty())
    throw Error(QStringLiteral("置き換えるテーブルの指定が正しくありません"));
  const QString dir = dest_.dir();
  Group g;
  g.server = dest_.onServer(dests.first());
  for (const QString& d : dests)
    if (dest_.onServer(d) != g.server) throw Error(QStringLiteral("サーバーのテーブルとフォルダのテーブルは一緒に置き換えられません"));
  // Locks in the order given, as readers of the group take them, so that two programs never
  // wait for each other.
  if (g.server)
    for (auto& lock : TableLock::onServerAll(*dest_.server(), dests, true, waitMs_)) g.locks << lock;
  else
    for (const QString& d : dests) g.locks << TableLock::exclusive(dest_, d, waitMs_);
  for (const QString& s : srcs) g.locks << TableLock::shared(src_, s, waitMs_);
  if (g.server) {
    for (const QString& s : srcs) g.data << readAny(src_, s);
    for (const QString& d : dests) g.finals << BaseName(d);
    groups_.push_back(std::move(g));
    return;
  }
  try {
    for (int i = 0; i < dests.size(); ++i) {
      const QString srcPath = src_.filePath(srcs[i]);
      if (srcPath.isEmpty() && !src_.onServer(srcs[i])) missing(src_.dir(), srcs[i]);
      QString destPath = existing(dests[i]);
      const QString destName = destPath.isEmpty() ? BaseName(dests[i]) : QFileInfo(destPath).completeBaseName();
      if (destPath.isEmpty()) destPath = dest_.newFilePath(dests[i]);
      const QString tmp = tempPathIn(dir, destName);
      g.tmps << tmp;
      g.finals << destPath;
      if (src_.onServer(srcs[i])) {
        writeFolder(tmp, destName, readAny(src_, srcs[i]), true);
      } else if (!pageCopy(tmp, srcPath, destName, src_.dir() != dir)) {
        FileDb f(tmp, false, true);
        buildCopy(f, srcPath, srcs[i], destName, src_.dir() != dir);
      }
      g.needSync << !isWorkTable(destName);
    }
  } catch (...) {
    for (const QString& t : g.tmps) removeFileAndJournal(t);
    throw;
  }
  groups_.push_back(std::move(g));
}

void ReplaceBatch::commit() {
  if (groups_.empty()) return;
  // The ward's groups change in one server transaction: a workstation killed meanwhile leaves
  // every one of them as it was.
  QStringList serverDests;
  QList<TableData> serverData;
  std::vector<Group> folderGroups;
  for (Group& g : groups_) {
    if (!g.server) {
      folderGroups.push_back(std::move(g));
      continue;
    }
    serverDests << g.finals;
    serverData << g.data;
  }
  if (!serverDests.isEmpty()) {
    try {
      serverCommit(dest_, serverDests, serverData);
    } catch (...) {
      groups_ = std::move(folderGroups);
      throw;
    }
  }
  groups_ = std::move(folderGroups);
  if (groups_.empty()) return;
  const QString dir = dest_.dir();
  bool intentWritten = false;
  QString record;
  try {
    // The copies reach the disk before the record that makes them win. One group syncs its own
    // files; many are flushed with their file system in one go, which costs about what a single
    // file's sync does.
    bool pending = false;
    for (const Group& g : groups_) pending = pending || g.needSync.contains(true);
    if (pending && groups_.size() == 1) {
      const Group& g = groups_.front();
      for (int i = 0; i < g.tmps.size(); ++i)
        if (g.needSync[i]) syncFile(g.tmps[i]);
    } else if (pending) {
      const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || ::syncfs(fd) != 0) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        if (fd >= 0) ::close(fd);
        throw Error(QStringLiteral("ファイルをディスクに書き込めません: %1 (%2)").arg(dir, why));
      }
      ::close(fd);
    }
    // The renames run group by group, each in reverse order, so that a plan's header appears
    // after the rest of it.
    QByteArray lines;
    for (const Group& g : groups_)
      for (int i = int(g.tmps.size()) - 1; i >= 0; --i)
        lines += QFileInfo(g.tmps[i]).fileName().toUtf8() + '\t' + QFileInfo(g.finals[i]).fileName().toUtf8() + '\n';
    record = writeIntent(dir, lines);
    intentWritten = true;
    // From here on the new tables win: a failure leaves the record for recover() to finish.
    for (const Group& g : groups_)
      for (int i = int(g.tmps.size()) - 1; i >= 0; --i)
        if (!renameFile(g.tmps[i], g.finals[i]))
          throw Error(QStringLiteral("テーブル %1 を置き換えられません: %2")
                          .arg(QFileInfo(g.finals[i]).completeBaseName(), QString::fromLocal8Bit(strerror(errno))));
    syncDir(dir);
    QFile::remove(record);
    listed_ = false;
  } catch (...) {
    listed_ = false;
    // Before the record the copies are only private files; after it they belong to recover().
    if (!intentWritten)
      for (const Group& g : groups_)
        for (const QString& t : g.tmps) removeFileAndJournal(t);
    groups_.clear();
    throw;
  }
  groups_.clear();
}

QStringList Location::recover() const {
  QStringList done;
  QDir d(dir_);
  for (const QString& e : d.entryList({QStringLiteral(".intent-*")}, QDir::Files | QDir::Hidden)) {
    const auto m = intentRe().match(e);
    if (!m.hasMatch() || m.captured(2) != QLatin1String("txt")) continue;
    if (processAlive(pid_t(m.captured(1).toLongLong()))) continue;
    const QList<QPair<QString, QString>> pairs = readIntent(d.filePath(e));
    if (pairs.isEmpty()) continue;
    QList<std::shared_ptr<TableLock>> locks;
    QStringList names;
    try {
      // Reverse of the record's order: the order in which writers lock.
      for (auto it = pairs.crbegin(); it != pairs.crend(); ++it) {
        locks << TableLock::exclusive(dir_, it->second, 0);
        names << BaseName(it->second);
      }
    } catch (const Error&) {
      continue;  // somebody uses one of them: finish it at a later call
    }
    bool complete = true;
    for (const auto& [tmp, fin] : pairs) {
      if (tmp.startsWith(QLatin1Char('#'))) {
        // A deletion: the tables still there go the way their writer meant them to, unless the
        // name belongs to another file by now.
        const QString path = d.filePath(fin);
        if (!QFileInfo::exists(path)) {
          QFile::remove(path + QStringLiteral("-journal"));
        } else if (fileIdentity(path) == tmp) {
          if (QFile::remove(path))
            QFile::remove(path + QStringLiteral("-journal"));
          else
            complete = false;
        }
      } else if (QFileInfo::exists(d.filePath(tmp)) && !renameFile(d.filePath(tmp), d.filePath(fin))) {
        complete = false;
      }
    }
    if (!complete) continue;
    syncDir(dir_);
    QFile::remove(d.filePath(e));
    const bool deletion = pairs.first().first.startsWith(QLatin1Char('#'));
    done << (deletion ? QStringLiteral("中断された削除を完了しました: %1") : QStringLiteral("中断された書き込みを完了しました: %1"))
                .arg(names.join(QStringLiteral(", ")));
  }
  return done;
}

QStringList Location::removeStaleTempFiles() const {
  QStringList removed;
  QDir d(dir_);
  // Temporary files that a finished grouped replacement still needs are not debris.
  QSet<QString> pending;
  for (const QString& e : d.entryList({QStringLiteral(".intent-*")}, QDir::Files | QDir::Hidden)) {
    const auto m = intentRe().match(e);
    if (!m.hasMatch()) continue;
    if (m.captured(2) == QLatin1String("part")) {
      // A record never completed: its replacement did not start renaming.
      if (!processAlive(pid_t(m.captured(1).toLongLong())) && QFile::remove(d.filePath(e))) removed << e;
      continue;
    }
    for (const auto& p : readIntent(d.filePath(e))) pending.insert(p.first);
  }
  static const QRegularExpression re(QStringLiteral("^\\.tmp-.*-(\\d+)-[0-9a-f]{8}\\.db(-journal)?$"));
  for (const QString& e : d.entryList({QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden)) {
    const auto m = re.match(e);
    if (!m.hasMatch()) continue;
    if (pending.contains(e) || pending.contains(e.chopped(m.captured(2).size()))) continue;
    if (processAlive(pid_t(m.captured(1).toLongLong()))) continue;  // its writer is still at work
    if (QFile::remove(d.filePath(e))) removed << e;
  }
  return removed;
}

}  // namespace lumera::db
