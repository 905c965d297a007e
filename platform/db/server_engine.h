#pragma once
// The server engine under Location: the tables a ward keeps on its PostgreSQL server, read and
// written with the same operations as the folder's tables, and SQL of a Connection reaching
// them. Only platform/db includes this.
//
// On the server every table of the ward carries one column more than in a folder, the row's
// number kRowIdColumn: it keeps the order rows were written in, which a table file keeps in its
// rowid and which the suite's lists and printouts rely on. It is never shown as a field.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>
#include <optional>

#include <sqlite3.h>

#include "platform/db/db.h"
#include "platform/db/server.h"

namespace lumera::db::detail {

inline constexpr char kRowIdColumn[] = "lumera_rowid";

// The engine's own tables of a ward (its records), as a text[] literal: never one of the suite's
// tables, so no listing shows them.
QString internalTables();

// A session of the ward's server taken from this process's pool, given back when the last copy
// goes (a broken one or one left in a transaction is closed instead).
std::shared_ptr<ServerConnection> takeSession(const ServerPlace& place);

// A table's structure and rows in the order they were written.
struct TableData {
  TableDef def;
  QList<QVariantList> rows;
};

// The name the ward gives the table (its case may differ from the one asked for), or an empty
// text when the ward has no such table.
QString serverName(ServerConnection& c, const QString& table);
// Throws naming the table, the ward and the server when it is missing.
QString requireServerName(ServerConnection& c, const QString& table);
TableDef serverStructure(ServerConnection& c, const QString& name);
// A ward's table as the server knows it: its name there and its oid (0 where the ward keeps no
// record of its tables; an empty name where it has no such table).
struct ServerTableRef {
  QString name;
  qint64 oid = 0;
};
// The tables' references in one round trip.
std::vector<ServerTableRef> serverTableRefs(ServerConnection& c, const QStringList& tables);
// Throws as requireServerName does.
ServerTableRef requireServerRef(ServerConnection& c, const QString& table);
[[noreturn]] void missingOnServer(ServerConnection& c, const QString& table);
// The structure of a table found by serverTableRefs, kept for the process once read.
TableDef serverStructure(ServerConnection& c, const ServerTableRef& ref);
TableData readServer(ServerConnection& c, const QString& name);
// Creates the table under name in c's transaction: fields, the byte rules of text fields,
// indexes, and the row number.
void createServer(ServerConnection& c, const TableDef& def, const QString& name);
// Drops the ward's table name (as the server spells it) and its record of a first row.
void dropServer(ServerConnection& c, const QString& name);
// Writes rows into the table name of structure def, many at a time; fields by def's order.
// With emptyFirst, the table's old rows go in the same statement.
void insertServer(ServerConnection& c, const QString& name, const TableDef& def, const QList<QVariantList>& rows,
                  bool emptyFirst = false);
// Makes dest (name as given, created if missing) a copy of data within c's transaction.
void putServer(ServerConnection& c, const QString& dest, const TableData& data);
void putServer(ServerConnection& c, const QString& dest, const TableData& data, const ServerTableRef& existing);

// Tells the ward's watchers (ChangeWatch) that tables changed, when c's transaction commits.
void notifyChanged(ServerConnection& c, const QStringList& tables);
QString changeChannel(const QString& ward);

// A table of a folder: structure and rows in rowid order.
TableData readFolder(const QString& path);
// Writes data as the new table file path under destName; guard applies the exact byte rule.
void writeFolder(const QString& path, const QString& destName, const TableData& data, bool guard);

// Whatever location the table is in.
TableData readAny(const Location& loc, const QString& table);

// Table locks on the server: advisory locks of one session per ward and process, which the
// server lets go when the process ends however it ends.
struct ServerLockKey {
  QString label;   // the table or step as messages name it
  QString display; // the server, without password
  QString ward;
  qint64 key = 0;
  std::shared_ptr<const ServerPlace> place;
};
ServerLockKey serverLockKey(const ServerPlace& place, const QString& what);
// One attempt; true when had. Throws when the server cannot be asked.
bool trySharedOnServer(const ServerLockKey& k);
bool tryExclusiveOnServer(const ServerLockKey& k);
void releaseOnServer(const ServerLockKey& k, bool exclusive);
// Whether the process still holds the lock: a server that lost the lock session (a restart)
// let it go; it is taken again on a new session unless another program took it meanwhile.
// Throws when the server cannot be reached.
bool serverLockHeld(const ServerLockKey& k);
// Takes again, on new sessions, what sessions the servers lost held. No round trip while they live.
void keepServerLocks();
// The same for several locks of one ward in one round trip: whether each was had; each key
// once. The release takes locks of any wards, each with its kind.
std::vector<bool> tryManyOnServer(const std::vector<ServerLockKey>& keys, bool exclusive);
void releaseManyOnServer(const std::vector<std::pair<ServerLockKey, bool>>& locks);
// The workstations and programs holding the lock, for a message.
QString serverHolders(const ServerLockKey& k);

// SQL of a Connection over the ward's tables: each one a virtual table of the connection's
// in-memory database, reading and writing through the connection's own server session (so a
// transaction of the connection is one transaction on the server too).
struct ServerLink {
  explicit ServerLink(const Location& loc);
  ~ServerLink();
  std::shared_ptr<const ServerPlace> place;
  std::shared_ptr<ServerConnection> session;
  // A write that failed inside a transaction: the transaction may only roll back.
  bool failed = false;
  // The tables written in the transaction, for the ward's watchers.
  QStringList written;
  bool moduleRegistered = false;
};

// Makes the ward's table (base name) known to the connection's SQL as temp.<base>; detaching
// drops that name again (never the ward's table).
void attachServerTable(sqlite3* db, ServerLink& link, const QString& base);
void detachServerTable(sqlite3* db, const QString& base);

}  // namespace lumera::db::detail
