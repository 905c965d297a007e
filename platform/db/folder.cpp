// The folder engine: a location is a folder, a table one SQLite file in it.
#include "platform/db/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/db/folder.h"
#include "platform/db/lock.h"
#include "platform/db/server_location.h"
#include "platform/db/sqlite_file.h"

namespace lumera::db {

namespace detail {

// Matches the table's base name against the work-table prefixes without regard to case, so
// "wk_Orders" counts through "WK_". Only such tables get synchronous=OFF in empty() and append().
bool isWorkTable(const QString& base) {
  static const char* prefixes[] = {"WK_", "WI_", "WP_", "wkM_", "wkMI_", "Template_"};
  for (const char* p : prefixes)
    if (base.startsWith(QLatin1String(p), Qt::CaseInsensitive)) return true;
  return false;
}

// Builds a hidden name starting with '.' so that tables(), tablesWithPrefix() and the folder scans
// skip it, and checkName() keeps any table from having such a name. The process id plus 32 random
// bits as 8 zero-padded hex digits keep concurrent creators apart, e.g.
// "/d/.tmp-orders-1234-0000abcd.db".
QString tempPathIn(const QString& dir, const QString& base) {
  return QStringLiteral("%1/.tmp-%2-%3-%4.db")
      .arg(dir, base.toLower())
      .arg(::getpid())
      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Also removes SQLite's "-journal" file. The results of both removals are ignored, so cleanup
// never throws over a file that was never made.
void removeFileAndJournal(const QString& path) {
  QFile::remove(path);
  QFile::remove(path + QStringLiteral("-journal"));
}

// Makes a rename in the folder durable. If the folder cannot be opened this does nothing, unlike
// syncFile(), which throws.
void syncDir(const QString& dir) {
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Throws when the file cannot be opened or flushed.
void syncFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    // errno is read before close(), which could overwrite it.
    const QString why = QString::fromLocal8Bit(strerror(errno));
    if (fd >= 0) ::close(fd);
    throw Error(QStringLiteral("ファイルをディスクに書き込めません: %1 (%2)").arg(path, why));
  }
  ::close(fd);
}

// Plain rename: an existing target is replaced. create() does not use it, because it must never
// replace a table.
bool renameFile(const QString& from, const QString& to) {
  return ::renameat(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData()) == 0;
}

// Rejects empty names, path separators, NUL, and a leading dot. The dot rule also keeps "." and
// ".." out.
void checkName(const QString& table) {
  const QString b = BaseName(table);
  if (b.isEmpty() || b.contains(QLatin1Char('/')) || b.contains(QLatin1Char('\\')) ||
      b.startsWith(QLatin1Char('.')) || b.contains(QChar(0)))
    throw Error(QStringLiteral("テーブル名が正しくありません: 「%1」").arg(table));
}

// lstat does not follow links, so a link to a regular file still counts as not regular.
bool isRegularFile(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Empty means either nothing is there or the entry is a regular file. A non-empty result therefore
// always names an entry that blocks the table.
QString irregularKind(const QString& path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) return QStringLiteral("シンボリックリンク");
  if (S_ISDIR(st.st_mode)) return QStringLiteral("フォルダ");
  return QStringLiteral("特殊なファイル");
}

namespace {

// An entry of the folder named like the table (without regard to case) that is not a regular
// file, as "<path>（<kind>）"; empty when there is none.
QString irregularEntry(const QString& dir, const QString& table) {
  const QString want = BaseName(table) + QStringLiteral(".db");
  const QString exact = dir + QLatin1Char('/') + want;
  // The exact spelling is checked first, and the folder scan below runs only when it is fine or
  // absent.
  if (const QString k = irregularKind(exact); !k.isEmpty()) return exact + QStringLiteral("（") + k + QStringLiteral("）");
  DIR* d = ::opendir(QFile::encodeName(dir).constData());
  // An unreadable folder reports nothing, so missing() falls back to its plain "not there"
  // message.
  if (!d) return {};
  QString found;
  while (dirent* e = ::readdir(d)) {
    const QString name = QFile::decodeName(e->d_name);
    if (name.compare(want, Qt::CaseInsensitive) != 0) continue;
    const QString path = dir + QLatin1Char('/') + name;
    if (const QString k = irregularKind(path); !k.isEmpty()) {
      found = path + QStringLiteral("（") + k + QStringLiteral("）");
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

[[noreturn]] void notRegular(const QString& table, const QString& entry) {
  throw Error(QStringLiteral("テーブル %1 は通常のファイルではないため使えません: %2").arg(BaseName(table), entry));
}

[[noreturn]] void missing(const QString& dir, const QString& table) {
  // Always throws. A non-regular entry under the name is reported in preference to plain absence,
  // so the user learns why the table cannot be used.
  if (const QString entry = irregularEntry(dir, table); !entry.isEmpty()) notRegular(table, entry);
  throw Error(QStringLiteral("テーブル %1 がありません（%2）").arg(BaseName(table), dir));
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Location

Location::Location(const QString& dir) {
  // Normalises the path, e.g. "/data//a/../b/" becomes "/data/b", so every path built from dir_
  // has one form.
  QString d = QDir::cleanPath(dir);
  dir_ = d;
}

Location::Location(const QString& dir, std::shared_ptr<const ServerPlace> server) : Location(dir) {
  server_ = std::move(server);
}

bool Location::onServer(const QString& table) const {
  // True only when a server place is set, it has a shared predicate, and that predicate accepts
  // the base name.
  return server_ && server_->shared && server_->shared(BaseName(table));
}

bool Location::exists(const QString& table) const {
  if (onServer(table)) return serverExists(*this, table);
  // filePath() is empty both for an absent table and for a non-regular entry, so neither counts as
  // existing.
  return !filePath(table).isEmpty();
}

bool Location::existsAny(const QStringList& tables) const {
  // Local tables are tested as they come and return early. Server tables are collected and asked
  // about in a single call at the end. An empty list gives false.
  QStringList ward;
  for (const QString& t : tables) {
    if (onServer(t)) ward << t;
    else if (!filePath(t).isEmpty()) return true;
  }
  return !ward.isEmpty() && serverExistsAny(*this, ward);
}

QString Location::newFilePath(const QString& table) const {
  // Uses the spelling as given with no case lookup. create() renames onto this exact path.
  checkName(table);
  return dir_ + QLatin1Char('/') + BaseName(table) + QStringLiteral(".db");
}

QString Location::filePath(const QString& table) const {
  checkName(table);
  const QString base = BaseName(table);
  // A table the server claims never resolves to a local file, even if one lies in the folder.
  if (onServer(base)) return {};
  const QString exact = dir_ + QLatin1Char('/') + base + QStringLiteral(".db");
  // Only a regular file is a table: a folder or a FIFO of that name would hang or fail later,
  // and a link could lead anywhere.
  if (isRegularFile(exact)) return exact;
  // Names compare without regard to case, as they always have on the ward's machines. One
  // unsorted pass over the folder: a backup writes thousands of tables that do not exist yet
  // into one folder, and a sorted listing per table made that quadratic.
  DIR* d = ::opendir(QFile::encodeName(dir_).constData());
  // An unreadable folder is treated as if the table were missing.
  if (!d) return {};
  const QString want = base + QStringLiteral(".db");
  const QByteArray wantBytes = QFile::encodeName(want);
  QString found;
  while (dirent* e = ::readdir(d)) {
    // Case changes keep the length of a name (the names are ASCII apart from caseless Japanese).
    if (std::strlen(e->d_name) != size_t(wantBytes.size()) || e->d_name[0] == '.') continue;
    const QString name = QFile::decodeName(e->d_name);
    if (name.compare(want, Qt::CaseInsensitive) != 0) continue;
    // Only a regular file is a table; of several spellings the first in name order wins.
    if (isRegularFile(dir_ + QLatin1Char('/') + name) && (found.isEmpty() || name < found)) found = name;
  }
  ::closedir(d);
  return found.isEmpty() ? QString() : dir_ + QLatin1Char('/') + found;
}

void Location::require(const QString& table) const {
  if (onServer(table)) return serverRequire(*this, table);
  // Throws through missing(), which explains a blocking entry if there is one.
  if (filePath(table).isEmpty()) missing(dir_, table);
}

QStringList Location::tables() const {
  QDir d(dir_);
  QStringList out;
  // Files | NoSymLinks leaves out folders and links, matching filePath(), which accepts only
  // regular files.
  for (const QString& e : d.entryList({QStringLiteral("*.db")}, QDir::Files | QDir::NoSymLinks))
    if (!e.startsWith(QLatin1Char('.')) && !onServer(BaseName(e))) out << BaseName(e);
  // Server tables follow the local ones. Local files the server claims were already left out
  // above.
  if (server_) out << serverTables(*this);
  return out;
}

QStringList Location::irregularTables() const {
  QStringList out;
  QDir d(dir_);
  // AllEntries | System also lists folders, links, FIFOs and sockets. The names keep their ".db",
  // unlike tables().
  for (const QString& e : d.entryList({QStringLiteral("*.db")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    if (!e.startsWith(QLatin1Char('.')) && !isRegularFile(d.filePath(e))) out << e;
  return out;
}

OpenTable Location::open(const QString& table, bool exclusive) const {
  if (onServer(table)) {
    serverRequire(*this, table);
    // Existence is checked before the lock is taken, on the server or in the folder alike.
    return OpenTable(exclusive ? TableLock::exclusive(*this, table) : TableLock::shared(*this, table));
  }
  if (filePath(table).isEmpty()) missing(dir_, table);
  // The local lock is keyed by folder and table name, not by the resolved file spelling.
  return OpenTable(exclusive ? TableLock::exclusive(dir_, table) : TableLock::shared(dir_, table));
}

StepLock Location::lockStep(const QString& name, const QString& busyText, int waitMs) const {
  // With a ward, a step is the ward's: the workstations give out serials of the same plans.
  if (server_) return StepLock(TableLock::serverStep(*server_, name, busyText, waitMs));
  // Without a ward, a step is locked per folder.
  return StepLock(TableLock::step(dir_, name, busyText, waitMs));
}

QString Location::stepHolders(const QString& name) const {
  if (server_) return TableLock::serverStepHolders(*server_, name);
  return TableLock::stepHolders(dir_, name);
}

std::vector<OpenTable> Location::hold(const QStringList& tables) const {
  std::vector<OpenTable> held;
  // The batched path is used only when every table lies on the server. An empty list, a mixed list
  // or a local one opens tables one by one.
  const bool ward = server_ && !tables.isEmpty() && std::all_of(tables.begin(), tables.end(), [&](const QString& t) { return onServer(t); });
  if (ward) {
    // Found and locked together, two round trips: a plan's editor holds its four tables again
    // after every save.
    serverRequireAll(*this, tables);
    for (auto& lock : TableLock::onServerAll(*server_, tables, false, 2000)) held.emplace_back(std::move(lock));
    return held;
  }
  // Tables are opened in list order. If one throws, those already opened are destroyed with the
  // vector.
  for (const QString& t : tables) held.push_back(open(t));
  return held;
}

void Location::create(const TableDef& def) const {
  checkName(def.name);
  if (onServer(def.name)) return serverCreate(*this, def);
  if (!QFileInfo(dir_).isDir()) throw Error(QStringLiteral("フォルダがありません: %1").arg(dir_));
  // An early check that also catches other case spellings. The no-replace rename below covers a
  // table that appears after this point.
  if (exists(def.name))
    throw Error(QStringLiteral("テーブル %1 はすでにあります（%2）").arg(BaseName(def.name), dir_));
  const QString tmp = tempPathIn(dir_, BaseName(def.name));
  try {
    {
      FileDb f(tmp, false, true);
      // No journal and no syncing are acceptable because the file is private until the rename, and
      // syncFile() flushes it first.
      f.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
      f.exec(QStringLiteral("BEGIN"));
      for (const QString& s : createStatements(def, BaseName(def.name))) f.exec(s, def.name);
      f.exec(QStringLiteral("COMMIT"));
    }
    syncFile(tmp);
    // Never overwrite a table that appeared meanwhile.
    if (::renameat2(AT_FDCWD, QFile::encodeName(tmp).constData(), AT_FDCWD,
                    QFile::encodeName(newFilePath(def.name)).constData(), RENAME_NOREPLACE) != 0)
      throw Error(QStringLiteral("テーブル %1 を作成できません: %2").arg(BaseName(def.name), QString::fromLocal8Bit(strerror(errno))));
    // Makes the rename itself durable.
    syncDir(dir_);
  } catch (...) {
    // Runs on any failure, including a failed rename. After a successful rename the temporary file
    // no longer exists.
    removeFileAndJournal(tmp);
    throw;
  }
}

TableDef Location::structure(const QString& table) const {
  if (onServer(table)) return serverStructureOf(*this, table);
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  // The shared lock keeps a writer with an exclusive lock out while the structure is read.
  auto lock = TableLock::shared(dir_, table);
  FileDb f(path, true);
  return readStructure(f);
}

void Location::empty(const QString& table, int waitMs) const {
  if (onServer(table)) return serverEmpty(*this, table, waitMs);
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::exclusive(dir_, table, waitMs);
  FileDb f(path);
  if (isWorkTable(BaseName(table))) f.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  // Deletes from the table named inside the file, not from the requested spelling.
  f.exec(QStringLiteral("DELETE FROM %1").arg(quoted(f.tableName())), table);
}

void Location::remove(const QString& table) const { remove(QStringList{table}); }

QStringList Location::tablesWithPrefix(const QString& prefix, const QString& suffix) const {
  QStringList out;
  DIR* d = ::opendir(QFile::encodeName(dir_).constData());
  // If the folder cannot be read, only the server's list is returned, or an empty list when there
  // is no server.
  if (!d) return server_ ? serverTables(*this, prefix, suffix) : out;
  const QByteArray pre = prefix.toUtf8();
  while (dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    const size_t len = strlen(name);
    // Takes only names at least as long as "x.db" that end in ".db" in any case and are not
    // hidden.
    if (len < 4 || name[0] == '.' || strcasecmp(name + len - 3, ".db") != 0) continue;
    // Cheap byte test first; the exact case-insensitive test runs only on candidates.
    if (size_t(pre.size()) > len || strncasecmp(name, pre.constData(), std::min<size_t>(2, size_t(pre.size()))) != 0) continue;
    // Strips the three bytes of ".db" and decodes the rest as UTF-8.
    const QString n = QString::fromUtf8(name, qsizetype(len - 3));
    if (n.startsWith(prefix, Qt::CaseInsensitive) && n.endsWith(suffix, Qt::CaseInsensitive) && !onServer(n)) out << n;
  }
  ::closedir(d);
  if (server_) out << serverTables(*this, prefix, suffix);
  return out;
}

void Location::syncFolder() const { syncDir(dir_); }

int Location::append(const QString& dest, const Location& srcLocation, const QString& src) const {
  // If either side is on the server, the server does the whole append.
  if (onServer(dest) || srcLocation.onServer(src)) return serverAppend(*this, dest, srcLocation, src);
  const QString destPath = filePath(dest);
  if (destPath.isEmpty()) missing(dir_, dest);
  const QString srcPath = srcLocation.filePath(src);
  if (srcPath.isEmpty()) missing(srcLocation.dir(), src);
  // The destination is locked first, then the source.
  auto destLock = TableLock::shared(dir_, dest);
  auto srcLock = TableLock::shared(srcLocation.dir(), src);
  FileDb f(destPath);
  if (isWorkTable(BaseName(dest))) f.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  {
    sqlite3_stmt* st = nullptr;
    const QByteArray p = srcPath.toUtf8();
    // The path is bound as a parameter, so it needs no quoting inside the SQL.
    sqlite3_prepare_v2(f.handle(), "ATTACH ? AS src", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw Error(translate(f.handle(), rc, src));
  }
  const TableDef d = readStructure(f);
  const TableDef s = readStructure(f, QStringLiteral("src"));
  // These statements run on main before any row is copied.
  for (const QString& g : guardStatements(d.fields, QStringLiteral("main"), d.name, QStringLiteral("guard")))
    f.exec(g, dest);
  // Only destination columns the source also has are copied, in destination order. With
  // destination (a,b,c) and source (b,c,d), b and c are copied, a gets its SQLite default or NULL,
  // and d is dropped.
  QStringList cols;
  for (const Field& fd : d.fields)
    if (s.fieldIndex(fd.name) >= 0) cols << quoted(fd.name);
  int changed = 0;
  // With no shared column nothing is inserted and 0 is returned.
  if (!cols.isEmpty()) {
    f.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM src.%3")
               .arg(quoted(d.name), cols.join(QStringLiteral(", ")), quoted(s.name)),
           dest);
    // Counts the rows of that INSERT alone.
    changed = sqlite3_changes(f.handle());
  }
  f.exec(QStringLiteral("DETACH src"));
  return changed;
}

void Location::pack(const QString& table) const {
  if (onServer(table)) return serverPack(*this, table);
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  // VACUUM rewrites the whole file, so no other user may hold the table meanwhile.
  auto lock = TableLock::exclusive(dir_, table);
  FileDb f(path);
  f.tableName();  // an empty or foreign file is no table to pack
  // VACUUM copies what it can read: on a damaged table that could drop rows for good.
  const QStringList qc = f.column(QStringLiteral("PRAGMA quick_check"));
  // A sound file yields exactly one row, "ok". Anything else is the list of problems, which is
  // joined into the error.
  if (qc != QStringList{QStringLiteral("ok")})
    throw Error(QStringLiteral("テーブル %1 が壊れています（%2）").arg(BaseName(table), qc.join(QStringLiteral("; "))));
  f.exec(QStringLiteral("VACUUM"), table);
}

}  // namespace lumera::db
