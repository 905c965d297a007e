#pragma once
// The table engine: one table = one SQLite file "<table name>.db" in its location's folder.
//
// A location is a folder of table files. Table names compare without regard to case and may be
// given with or without their ".db" / ".DB" extension. A connection runs SQL over the tables of
// one location: it attaches table files as statements name them, so SQL can join and
// insert-select across tables. A program that uses a table holds a shared lock on it; packing,
// deleting and replacing a table need it exclusively and fail at once while another program
// holds it.
//
// Every failure is thrown as db::Error with a Japanese text a nurse or an administrator can act
// on; the data modules catch it at their boundary and keep it as their ErrMsg.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace lumera::db {

namespace detail {
struct ServerLink;
}

class Error : public std::runtime_error {
 public:
  // Busy: another program (or this one) uses the table; waiting may help.
  // Stale: a grouped replacement found its tables changed since the caller read them.
  enum class Reason { Other, Busy, Stale };
  explicit Error(const QString& message, Reason reason = Reason::Other);
  QString message() const { return message_; }
  bool busy() const { return reason_ == Reason::Busy; }
  bool stale() const { return reason_ == Reason::Stale; }

 private:
  QString message_;
  Reason reason_;
};

enum class Kind { Text, Memo, Short, Integer, Float, Date, Logical, Picture };

struct Field {
  QString name;
  Kind kind = Kind::Text;
  int size = 0;  // Shift-JIS bytes, text fields only
  bool required = false;
};

struct Index {
  QString name;
  QStringList fields;
  bool unique = false;
};

// The first unique index of a table is its key: it gives the table's order.
struct TableDef {
  QString name;
  QList<Field> fields;
  QList<Index> indexes;
  int fieldIndex(const QString& name) const;
  const Index* key() const;
};

// A date that is not set is stored as the zero date; readers treat dates not after it as unset.
QDate ZeroDate();
bool IsDateSet(const QVariant& v);

// "WK_看護計画.DB" → "WK_看護計画".
QString BaseName(const QString& tableName);

// Result rows of a query; values are QString, qlonglong, double, bool, QDate, QByteArray or null.
class Rows {
 public:
  QStringList columns;
  QList<QVariantList> data;

  int size() const { return int(data.size()); }
  bool isEmpty() const { return data.isEmpty(); }
  int column(const QString& name) const;  // -1 when absent
  QVariant value(int row, const QString& column) const;
  QVariant value(int row, int column) const { return data.at(row).at(column); }
};

class TableLock;

// A table held open by this program: shared (others may read and write it, but not pack,
// replace or delete it) or exclusive (nobody else may use it). Closed when it goes out of scope.
class OpenTable {
 public:
  OpenTable() = default;
  explicit OpenTable(std::shared_ptr<TableLock> lock) : lock_(std::move(lock)) {}
  bool isOpen() const { return lock_ != nullptr; }
  void close() { lock_.reset(); }

 private:
  std::shared_ptr<TableLock> lock_;
};

// A step that no single table covers, held by one program at a time (Location::lockStep); let
// go when the object is released or goes out of scope.
class StepLock {
 public:
  StepLock() = default;
  explicit StepLock(std::shared_ptr<TableLock> lock) : lock_(std::move(lock)) {}
  bool isHeld() const { return lock_ != nullptr; }
  // Held and not lost since: see TableLock::held(). Throws when the ward's server cannot be reached.
  bool stillHeld() const;
  void release() { lock_.reset(); }

 private:
  std::shared_ptr<TableLock> lock_;
};

// A ward's server that restarted (or ended a session) let go every lock and use mark the
// sessions held; each program takes its own again on a new session as soon as the server
// answers, unless another program took one meanwhile (then it is lost: StepLock::stillHeld).
// KeepServerHolds does it now (no round trip while the sessions live); the first lock or mark a
// process takes on a ward starts doing it every two seconds, off the user's thread, for as long
// as the application runs.
void KeepServerHolds();
void KeepServerHoldsWhileRunning();

// Texts of one field longer than its Shift-JIS byte limit: rows that another tool wrote (the
// limit a table file carries for stock tools counts characters).
struct OverLimit {
  QString field;
  int limit = 0;
  int rows = 0;
  int longest = 0;  // bytes of the longest
};

class ReplaceBatch;

// A ward on a PostgreSQL server that keeps some of a location's tables: those every workstation
// of the ward shares (masters, patients, stored plans). The location's folder keeps the others,
// the workstation's own (work, print and template tables), so that two PCs never share one.
struct ServerPlace {
  QString server;  // a libpq connection URI, a key=value text or a service name; no password
  QString ward;    // the ward's schema
  // Whether a table (its name without extension) is one the ward keeps.
  std::function<bool(const QString& table)> shared;
};

// Someone's use of a thing of a location that others should see (a plan open in an editor).
struct UseHolder {
  QString program;  // as its users know it: "看護計画表（careplot）"
  QString host;     // the workstation
  QDateTime since;  // invalid when it cannot be told
};

// A use held for as long as the mark lives, and never longer than its program: the mark goes
// with the process however it ends (a lock file's lock, a session of the ward's server).
class UseMark {
 public:
  virtual ~UseMark() = default;
};

// Every operation works on a table wherever it is kept (the folder or the ward's server), and
// between tables of both kinds; callers never need to know which.
class Location {
 public:
  Location() = default;
  explicit Location(const QString& dir);
  Location(const QString& dir, std::shared_ptr<const ServerPlace> server);
  QString dir() const { return dir_; }
  bool isValid() const { return !dir_.isEmpty(); }
  // The ward that keeps some of the tables, or nullptr for a location that is a folder alone.
  const std::shared_ptr<const ServerPlace>& server() const { return server_; }
  bool onServer(const QString& table) const;

  // The file of an existing table of the folder (found without regard to case), or an empty text
  // (always for a table the server keeps).
  QString filePath(const QString& table) const;
  bool exists(const QString& table) const;
  // Whether any of the tables exists; on a ward, one round trip for all.
  bool existsAny(const QStringList& tables) const;
  // Throws db::Error unless the table exists: that it is missing, or that the entry of its name
  // is no regular file (a link, a folder, a FIFO), which is never read as a table.
  void require(const QString& table) const;
  // Names (without extension) of every table of the location, as they are on disk.
  QStringList tables() const;

  // Opens an existing table, shared or exclusively; fails at once (naming the table) when another
  // program's use stands in the way.
  OpenTable open(const QString& table, bool exclusive = false) const;

  // Opens tables shared for as long as the list lives: the work tables a program keeps its
  // unsaved state in, so that no other program empties or replaces them meanwhile.
  std::vector<OpenTable> hold(const QStringList& tables) const;

  // Takes the step called name in this location, waiting up to waitMs for another program (or
  // another thread) that holds it; throws db::Error with busyText after that.
  StepLock lockStep(const QString& name, const QString& busyText, int waitMs) const;
  // The programs (on a ward: with their workstations) that hold the step, for a message; empty
  // when nobody does or they cannot be told.
  QString stepHolders(const QString& name) const;
  // Marks name (a plan's id, say) as used by this program: on a ward, for every workstation of it.
  std::shared_ptr<UseMark> markUse(const QString& name) const;
  // Who else (other programs, other workstations) uses each of the names; only the names used
  // are in the answer. This process's own marks are left out.
  QHash<QString, QList<UseHolder>> usesOf(const QStringList& names) const;
  // Creates an empty table; fails when one of that name exists.
  void create(const TableDef& def) const;
  // The table's fields and indexes as stored.
  TableDef structure(const QString& table) const;
  // Deletes every row; the structure stays. Needs the table exclusively: a table another
  // program has open is never emptied (waits up to waitMs for it, then fails naming it).
  void empty(const QString& table, int waitMs = 0) const;
  // Deletes the table; a missing table is no error.
  void remove(const QString& table) const;
  // Deletes several tables, all or none being in use: every one is locked before the first goes.
  void remove(const QStringList& tables) const;
  // Names (without extension) of the tables whose names begin with prefix and end with suffix
  // (without regard to case); reads the folder once, without sorting.
  QStringList tablesWithPrefix(const QString& prefix, const QString& suffix = {}) const;
  // Replaces dest (created if missing) by a copy of src's structure and rows, atomically: a crash
  // leaves the old table or the new one, never a part of either.
  // syncFolder false leaves the folder's fsync to a later syncFolder() of the caller, which
  // replaces several tables in a row (the new file itself is always on disk before the rename).
  void replace(const QString& dest, const Location& srcLocation, const QString& src, bool syncFolder = true) const;
  // Replaces several tables together: dest[i] by a copy of srcs[i] of srcLocation. Every dest is
  // locked exclusively (waiting up to waitMs) before anything is written, and the new tables
  // become visible together: an intent record written before the renames lets the next
  // recover() finish them if the writer dies in between. The renames run in reverse order, so
  // the first table (a plan's header) appears last.
  // With expected (the dests' versions() as the caller read them), the replacement is refused
  // with a Stale error when any dest changed since; *after receives the dests' new versions,
  // read under the same locks.
  void replaceTogether(const QStringList& dests, const Location& srcLocation, const QStringList& srcs,
                       int waitMs = 2000, const QStringList* expected = nullptr, QStringList* after = nullptr) const;
  // A text for each table that changes whenever the table is written or replaced (empty for a
  // missing table): what a later replaceTogether compares against.
  QStringList versions(const QStringList& tables) const;
  // Finishes the grouped replacements of writers that died between their renames. Returns a
  // line for each, naming its tables. Safe while other programs work: a writer still alive, or
  // a table someone holds, is left for a later call.
  QStringList recover() const;
  // Makes the renames and deletions done in the folder durable.
  void syncFolder() const;
  // Appends src's rows to dest, matching fields by name; returns the number of rows appended.
  int append(const QString& dest, const Location& srcLocation, const QString& src) const;
  // Rewrites the table file compactly (VACUUM); needs the table exclusively. A ward's table is
  // packed by its server itself: only its existence is checked, nobody's use waited for.
  void pack(const QString& table) const;
  // Removes the temporary files that a program killed while writing a table left behind.
  // Returns their names.
  QStringList removeStaleTempFiles() const;
  // Integrity and, when expected is given, structure check. Empty when all is well. A write
  // interrupted by a killed program is rolled back first (when nobody else holds the table);
  // *notes receives a line saying so.
  QStringList check(const QString& table, const TableDef* expected = nullptr, QStringList* notes = nullptr) const;
  // The fields with texts over their byte limit (empty when every row keeps it).
  QList<OverLimit> overLimit(const QString& table) const;
  // Cuts every such text at its limit as input is cut (never inside a character), all rows in
  // one transaction under the table's exclusive lock; returns what it cut.
  QList<OverLimit> cutOverLimit(const QString& table) const;
  // Entries named like tables ("*.db") that are not regular files (folders, FIFOs, devices).
  QStringList irregularTables() const;
  // True when the table still has the form of older versions (a length rule only this suite can
  // evaluate); upgrade() rewrites it in the current form, atomically, under its exclusive lock.
  bool needsUpgrade(const QString& table) const;
  void upgrade(const QString& table) const;
  // Consistent copies of the tables' files, each read in one read transaction after SQLite's
  // quick check, while every one of them is locked against packing, replacing and deleting
  // (waiting up to waitMs). Throws naming the first table that is missing, busy, damaged or
  // not a table. Safe to call from several threads.
  QList<QByteArray> snapshot(const QStringList& tables, int waitMs = 5000) const;
  // The first row of each table, its values in the order of columns (null where the table has
  // no such field); nothing for a table that does not exist (or went meanwhile) and an empty
  // list for an empty one. Read on worker threads, each table through a read-only connection of
  // its own in one read transaction and without the table locks: a table replaced or written
  // meanwhile is read whole, as before or as after. For lists over thousands of tables.
  QList<std::optional<QVariantList>> firstRows(const QStringList& tables, const QStringList& columns) const;
  // firstRows of every table whose name begins with prefix and ends with suffix (without regard
  // to case), by name, in no order; on a ward, names and rows of one moment in one round trip.
  QList<std::pair<QString, QVariantList>> firstRowsOf(const QString& prefix, const QString& suffix,
                                                      const QStringList& columns) const;

 private:
  friend class ReplaceBatch;
  QString newFilePath(const QString& table) const;
  void replaceFromServer(const QString& dest, const Location& srcLocation, const QString& src, bool syncFolder) const;
  QString dir_;
  std::shared_ptr<const ServerPlace> server_;
};

// Many grouped replacements (a plan's four tables each) made visible with one intent record and
// a few syncs for all of them, where replaceTogether pays several syncs for every group. stage()
// copies a group into private files, holding its tables' locks; commit() puts every staged group
// in place. A crash leaves each group wholly old or wholly new (recover() finishes the groups of
// an interrupted commit together); a batch destroyed before commit() changes nothing.
class ReplaceBatch {
  friend class Location;

 public:
  ReplaceBatch(const Location& dest, const Location& src, int waitMs = 2000);
  ~ReplaceBatch();
  ReplaceBatch(const ReplaceBatch&) = delete;
  ReplaceBatch& operator=(const ReplaceBatch&) = delete;

  // Copies srcs[i] of the source into private files for dests[i]; throws (leaving the groups
  // staged before as they are) when a table is missing, busy or unreadable.
  void stage(const QStringList& dests, const QStringList& srcs);
  // Groups staged and not yet committed.
  int staged() const;
  // Whether one of dests is staged already (a second stage of it must wait for a commit).
  bool holds(const QStringList& dests) const;
  void commit();

 private:
  struct Group;
  // The destination's table file for dest, or an empty text.
  QString existing(const QString& dest);

  Location dest_, src_;
  int waitMs_;
  std::vector<Group> groups_;
  // The destination folder's file names by their lower-case form, read once per batch.
  QHash<QString, QString> listing_;
  bool listed_ = false;
};

class ServerConnection;

// Tells a window, within a moment, which tables of a location other programs changed: on a ward,
// every workstation's saves, copies, restores and deletes arrive as the server's notifications.
// A location that is a folder alone has none to give (isActive() is false).
class ChangeWatch {
 public:
  explicit ChangeWatch(const Location& location);
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;
  bool isActive() const { return session_ != nullptr; }
  // A descriptor that becomes readable when something arrived; -1 when inactive.
  int socket() const;
  // The tables changed since the last call (a table once however often); throws db::Error when
  // the server went away (a new ChangeWatch listens again once it is back).
  QStringList take();

 private:
  std::unique_ptr<ServerConnection> session_;
};

class Connection;

// A prepared statement that can be run many times with new parameters.
class Statement {
 public:
  Statement(Connection& c, const QString& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Positional (0-based) or named (":Name") parameters.
  void bind(int index, const QVariant& v);
  void bind(const QString& name, const QVariant& v);
  // Runs the statement; returns the rows it changed.
  int execute();
  // Runs a query; returns its rows.
  Rows query();

 private:
  void reset();
  Connection& c_;
  sqlite3_stmt* stmt_ = nullptr;
  QString sql_;
};

class Connection {
 public:
  explicit Connection(const Location& location);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const Location& location() const { return location_; }

  Rows query(const QString& sql, const QVariantList& params = {});
  int exec(const QString& sql, const QVariantList& params = {});

  void begin();
  void commit();
  void rollback();
  bool inTransaction() const { return inTransaction_; }

 private:
  friend class Statement;
  friend class KeepAttached;
  struct Attachment;
  sqlite3_stmt* prepare(const QString& sql);
  void attach(const QString& table, bool writing);
  bool guard(Attachment& a);
  void detachIdle();
  [[noreturn]] void fail(const QString& what);

  Location location_;
  sqlite3* db_ = nullptr;
  // The ward's tables this connection reads and writes, through one server session of its own.
  std::unique_ptr<detail::ServerLink> server_;
  QList<std::shared_ptr<Attachment>> attached_;
  int liveStatements_ = 0;
  bool inTransaction_ = false;
  int schemaCounter_ = 0;
};

// Keeps the tables a connection attached attached until it goes out of scope, across several
// statements and transactions (a save that works through many steps on the same tables).
class KeepAttached {
 public:
  explicit KeepAttached(Connection& c);
  ~KeepAttached();
  KeepAttached(const KeepAttached&) = delete;
  KeepAttached& operator=(const KeepAttached&) = delete;

 private:
  Connection& c_;
};

// Commits on commit(); rolls back if left without it.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
  ~Transaction();
  void commit();

 private:
  Connection& c_;
  bool done_ = false;
};

// Declared SQL type of a field, e.g. CHAR(30), and back.
QString DeclaredType(const Field& f);
bool FieldFromDeclaredType(const QString& decl, Field* f);

}  // namespace lumera::db
