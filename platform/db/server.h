#pragma once
// A ward's server: a connection to PostgreSQL (through libpq) that works in one schema, the ward.
//
// The server is given as a libpq connection URI ("postgresql:///lumera?host=/run/postgresql",
// "postgresql://nurse@db.example/lumera?sslmode=verify-full") or as the name of a service of
// pg_service.conf. Passwords stay where libpq keeps them (.pgpass, the service file, peer
// authentication): every text this class shows names the server without one, since messages end
// up in logs and on screens.
//
// Identifiers are quoted by libpq's own escaping and values are always bound parameters, so the
// Japanese table and field names work as they are and no input is ever pasted into SQL.
// Every failure is thrown as db::Error in Japanese, naming the server (and the table, where one
// is concerned).
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

#include "platform/db/db.h"

struct pg_conn;

namespace lumera::db {

// The ward's schema when none is given.
inline constexpr const char* kDefaultWard = "lumera";

// The server as it may be shown: the URI or connection string without its password, or
// "サービス NAME" for a service name.
QString ServerDisplayName(const QString& server);

// Whether a text names a ward the suite accepts: letters, digits and "_", not beginning with a
// digit nor with "pg_", at most 63 bytes (the server's limit for a name).
bool IsValidWardName(const QString& ward);

class ServerConnection {
 public:
  // Connects within at most 10 s (a URI may ask for less); throws db::Error saying whether the
  // server is down or unreachable, the URI is wrong, the login was refused or the database is
  // missing.
  explicit ServerConnection(const QString& server, const QString& ward = QString::fromLatin1(kDefaultWard));
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  QString server() const { return display_; }
  QString ward() const { return ward_; }

  // An identifier quoted for SQL ("M_患者情報" → "\"M_患者情報\"").
  QString quote(const QString& identifier) const;
  // A text quoted as a literal, for the few statements that take no parameters (COMMENT).
  QString literal(const QString& text) const;
  // A table of the ward, schema-qualified and quoted.
  QString table(const QString& name) const;

  // Whether the ward's schema exists; requireWard() throws a message naming it and the server.
  bool wardExists();
  void requireWard();
  // Names of the ward's tables, as the server keeps them (the suite's tables, not its record of
  // first rows).
  QStringList tables();
  // Whether the ward keeps its record of first rows (wards made by an older version do not);
  // asked of the server once a session.
  bool keepsFirstRows();

  // Statements with parameters $1, $2, … bound to params (QString, integers, double, bool,
  // QDate, QByteArray or null). table names the table a failure concerns in its message.
  Rows query(const QString& sql, const QVariantList& params = {}, const QString& table = {});
  int exec(const QString& sql, const QVariantList& params = {}, const QString& table = {});

  void begin();
  void commit();
  void rollback();
  bool inTransaction() const { return inTransaction_; }
  // Listening: the session's socket (to watch for readability) and the payloads of the
  // notifications that arrived on channel (each once); throws when the server is gone.
  void listen(const QString& channel);
  int socket() const;
  QStringList notifications();
  // Whether the server is still there for this session (it notices a server that went away
  // without sending anything).
  bool alive();

 private:
  struct Result;
  Result run(const QString& sql, const QVariantList& params, const QString& table);

  pg_conn* conn_ = nullptr;
  QString display_;
  QString ward_;
  bool inTransaction_ = false;
  int keepsFirstRows_ = -1;
  friend void CreateFirstRows(ServerConnection& c);
};

// Rolls back unless committed.
class ServerTransaction {
 public:
  explicit ServerTransaction(ServerConnection& c) : c_(c) { c_.begin(); }
  ~ServerTransaction();
  void commit();

 private:
  ServerConnection& c_;
  bool done_ = false;
};

// The ward's record of the first row of each of its tables (by the table's oid, with its name and
// the row as jsonb, null for an empty table), kept by the engine in the same transaction as
// every change it makes: a list of thousands of plans reads their headers from one table
// instead of opening thousands, which costs the server far more than a folder's files cost.
inline constexpr const char* kFirstRowsTable = "lumera_first_rows";
// Makes the record and the function that keeps it in a new ward (within the session's
// transaction).
void CreateFirstRows(ServerConnection& c);
// Records the first rows of these tables of the ward anew (names without regard to case; tables
// that are not there are passed over), within the session's transaction. The engine does it
// with every change; whoever writes the ward's tables with statements of their own calls it
// before committing.
void RecordFirstRows(ServerConnection& c, const QStringList& tables);

// The ward's record of the days whose automatic backup archives were made: one row a day (day
// date key, host text, made timestamptz, masters text, plans text), naming the workstation that
// made them and where, so that a ward's archives are made once a day whichever PC ends first.
inline constexpr const char* kArchivesTable = "lumera_archives";
// Makes the record in the session's ward unless it is there (wards made by older versions lack
// it). Within the session's transaction when one is open (a new ward); otherwise on its own, and
// two workstations making it at the same moment both find it made.
void CreateArchiveRecord(ServerConnection& c);

// One view of a whole ward at one moment, for archives whose masters and plans must belong
// together: a session of its own in one REPEATABLE READ, READ ONLY transaction, which ends when
// the object goes. Every table of the view is held against being dropped while it lasts (the
// server's weakest lock, which writes of rows never wait for), so that a plan deleted or
// rebuilt meanwhile is still read as the view saw it. A table's read is one statement on the
// view's session: several threads may ask, one at a time goes to the server.
class WardSnapshot {
 public:
  // Throws db::Error when the server or the ward cannot be had.
  explicit WardSnapshot(const ServerPlace& place);
  ~WardSnapshot();
  WardSnapshot(const WardSnapshot&) = delete;
  WardSnapshot& operator=(const WardSnapshot&) = delete;

  // Whether the view is of that place's ward.
  bool covers(const ServerPlace& place) const;
  // The ward's tables in the view, as the server names them (the suite's, not the engine's own
  // records).
  QStringList tables() const;
  // The moment of the view, by the server's clock.
  QDateTime taken() const { return taken_; }
  // The table as the bytes of a table file, as a folder installation would hold it; throws
  // db::Error naming the table when the view has none of that name (without regard to case).
  QByteArray tableFile(const QString& table);

 private:
  void take();
  std::unique_ptr<ServerConnection> session_;
  QString server_, ward_;
  QHash<QString, QString> names_;  // lower case → the server's name
  QDateTime taken_;
  std::mutex mutex_;
};

// Creates the table of structure def under name (def's own when empty) in the ward, within the
// session's transaction if one is open: its fields with their byte rules and NOT NULLs, its
// indexes (their names kept as comments, since the server's index names are the schema's), the
// row number every table of a ward carries, and (where the ward keeps them) its record as an
// empty table.
void CreateServerTable(ServerConnection& c, const TableDef& def, const QString& name = {});

// Adds rows (values in the order of def's fields) to the ward's table def.name, a few statements
// for any number of rows, within the session's transaction if one is open.
void InsertServerRows(ServerConnection& c, const TableDef& def, const QList<QVariantList>& rows);

// Texts as one text[] parameter ("{\"a\",\"b\"}"), for statements over many names at once.
QString ServerTextArray(const QStringList& texts);

// The column type a field takes on the server; a text's size is kept by its byte rule (a CHECK
// named "bytes:FIELD:SIZE", see ServerByteRule).
QString ServerColumnType(const Field& f);
// The CHECK expression that keeps a text field within its Shift-JIS byte size, as the suite counts
// them (text/sjis.h): one byte for ASCII and half-width katakana, two for everything else.
QString ServerByteRule(const ServerConnection& c, const Field& f);

}  // namespace lumera::db
