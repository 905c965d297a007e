// The ward's tables on the server: sessions, names, structures, rows both ways, and table locks
// as advisory locks.
#include "platform/db/server_engine.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/db/folder.h"
#include "platform/db/sqlite_file.h"

namespace lumera::db::detail {

namespace {

QString poolKey(const ServerPlace& p) { return p.server + QLatin1Char('\n') + p.ward; }

std::mutex& poolMutex() {
  static std::mutex m;
  return m;
}

// Idle sessions by server and ward. A new session costs the server a process of its own; a
// window that runs a statement per click would otherwise pay that each time.
QHash<QString, std::vector<ServerConnection*>>& pool() {
  static QHash<QString, std::vector<ServerConnection*>> p;
  return p;
}

// Idle sessions kept, of every ward together: a server allows some hundred sessions for every
// workstation of the ward.
constexpr int kIdleSessions = 4;

int idleCount() {
  int n = 0;
  for (const auto& v : pool()) n += int(v.size());
  return n;
}

Kind kindOfServerType(const QString& type) {
  if (type.startsWith(QLatin1String("character varying"))) return Kind::Text;
  if (type == QLatin1String("text")) return Kind::Memo;
  if (type == QLatin1String("smallint")) return Kind::Short;
  if (type == QLatin1String("integer") || type == QLatin1String("bigint")) return Kind::Integer;
  if (type == QLatin1String("double precision") || type == QLatin1String("real") || type.startsWith(QLatin1String("numeric")))
    return Kind::Float;
  if (type == QLatin1String("date")) return Kind::Date;
  if (type == QLatin1String("boolean")) return Kind::Logical;
  if (type == QLatin1String("bytea")) return Kind::Picture;
  return Kind::Memo;
}

}  // namespace

std::shared_ptr<ServerConnection> takeSession(const ServerPlace& place) {
  const QString key = poolKey(place);
  ServerConnection* c = nullptr;
  {
    std::lock_guard<std::mutex> g(poolMutex());
    auto& idle = pool()[key];
    while (!idle.empty() && !c) {
      c = idle.back();
      idle.pop_back();
      // A session of a server that restarted meanwhile is of no use; the next one is.
      if (!c->alive()) {
        delete c;
        c = nullptr;
      }
    }
  }
  if (!c) c = new ServerConnection(place.server, place.ward);
  return std::shared_ptr<ServerConnection>(c, [key](ServerConnection* s) {
    if (s->alive()) {
      std::lock_guard<std::mutex> g(poolMutex());
      // A session of another ward gives way to this one: a program works in one ward.
      if (idleCount() >= kIdleSessions)
        for (auto it = pool().begin(); it != pool().end(); ++it)
          if (it.key() != key && !it->empty()) {
            delete it->back();
            it->pop_back();
            break;
          }
      auto& idle = pool()[key];
      if (idleCount() < kIdleSessions) {
        idle.push_back(s);
        return;
      }
    }
    delete s;
  });
}

QString serverName(ServerConnection& c, const QString& table) { return serverTableRefs(c, {table}).front().name; }

QString requireServerName(ServerConnection& c, const QString& table) {
  const QString name = serverName(c, table);
  if (name.isEmpty()) missingOnServer(c, table);
  return name;
}

void missingOnServer(ServerConnection& c, const QString& table) {
  throw Error(QStringLiteral("サーバー %1 のワード %2 にテーブル %3 がありません").arg(c.server(), c.ward(), BaseName(table)));
}

TableDef serverStructure(ServerConnection& c, const QString& name) {
  TableDef def;
  def.name = name;
  // Columns, byte rules and indexes in one round trip: a plan's save asks this of each of its
  // four tables.
  const Rows r = c.query(
      QStringLiteral(
          "SELECT (SELECT pg_catalog.json_agg(pg_catalog.json_build_array(a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
          "a.attnotnull) ORDER BY a.attnum) FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), "
          "(SELECT pg_catalog.json_agg(k.conname) FROM pg_catalog.pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'c'), "
          "(SELECT pg_catalog.json_agg(pg_catalog.json_build_array(coalesce(pg_catalog.obj_description(i.indexrelid, 'pg_class'), ic.relname), "
          "i.indisunique, (SELECT pg_catalog.json_agg(a.attname ORDER BY k.ord) FROM unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord) "
          "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum)) ORDER BY i.indexrelid) "
          "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid WHERE i.indrelid = c.oid AND NOT i.indisprimary) "
          "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
          "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind = 'r'"),
      {c.ward(), name}, name);
  const auto json = [&](int col) { return QJsonDocument::fromJson(r.value(0, col).toString().toUtf8()).array(); };
  const QJsonArray cols = r.isEmpty() ? QJsonArray() : json(0);
  if (cols.isEmpty())
    throw Error(QStringLiteral("サーバー %1 のワード %2 にテーブル %3 がありません").arg(c.server(), c.ward(), name));
  QHash<QString, int> sizes;
  for (const QJsonValue& v : json(1)) {
    const QString n = v.toString();
    if (!n.startsWith(QLatin1String("bytes:"))) continue;
    const int colon = n.lastIndexOf(QLatin1Char(':'));
    sizes.insert(n.mid(6, colon - 6), n.mid(colon + 1).toInt());
  }
  for (const QJsonValue& v : cols) {
    const QJsonArray col = v.toArray();
    Field f;
    f.name = col.at(0).toString();
    if (f.name == QLatin1String(kRowIdColumn)) continue;
    f.kind = kindOfServerType(col.at(1).toString());
    f.required = col.at(2).toBool();
    if (f.kind == Kind::Text) f.size = sizes.value(f.name);
    def.fields << f;
  }
  for (const QJsonValue& v : json(2)) {
    const QJsonArray ix = v.toArray();
    Index x;
    x.name = ix.at(0).toString();
    x.unique = ix.at(1).toBool();
    for (const QJsonValue& f : ix.at(2).toArray()) x.fields << f.toString();
    def.indexes << x;
  }
  return def;
}

std::vector<ServerTableRef> serverTableRefs(ServerConnection& c, const QStringList& tables) {
  std::vector<ServerTableRef> out(size_t(tables.size()));
  QStringList names;
  for (const QString& t : tables) {
    checkName(t);
    names << BaseName(t);
  }
  // Names compare without regard to case, as in a folder; they are ASCII apart from caseless
  // Japanese, so lower() of any collation does. Of several spellings the first in name order.
  if (!c.keepsFirstRows()) {
    // A ward made before its record of tables: the catalog, a scan of every table, index and
    // sequence of the database for each name.
    for (qsizetype i = 0; i < names.size(); ++i) {
      const Rows r = c.query(QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                            "ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind = 'r' "
                                            "AND lower(c.relname) = lower($2) ORDER BY c.relname LIMIT 1"),
                             {c.ward(), names[i]});
      if (!r.isEmpty()) out[size_t(i)].name = r.value(0, 0).toString();
    }
    return out;
  }
  // The record has the index on names without case that the catalog lacks.
  const Rows r = c.query(QStringLiteral("SELECT DISTINCT ON (k.i) k.i, f.name, f.rel::oid::bigint FROM unnest($1::text[]) WITH ORDINALITY AS k(name, i) "
                                        "JOIN %1 f ON lower(f.name) = lower(k.name) "
                                        "JOIN pg_catalog.pg_class c ON c.oid = f.rel::oid AND c.relname = f.name ORDER BY k.i, f.name")
                             .arg(c.table(QString::fromLatin1(kFirstRowsTable))),
                         {ServerTextArray(names)});
  for (const QVariantList& row : r.data) {
    const qsizetype i = row.at(0).toLongLong() - 1;
    if (i >= 0 && i < names.size()) out[size_t(i)] = {row.at(1).toString(), row.at(2).toLongLong()};
  }
  return out;
}

namespace {

// Structures of the ward's tables by server and oid: the engine never alters a table (one of
// another structure is a new table, of a new oid), and a save asked the catalog for each of its
// four tables every time.
std::mutex& structureMutex() {
  static std::mutex m;
  return m;
}
QHash<QString, TableDef>& structures() {
  static QHash<QString, TableDef> s;
  return s;
}

}  // namespace

ServerTableRef requireServerRef(ServerConnection& c, const QString& table) {
  const ServerTableRef ref = serverTableRefs(c, {table}).front();
  if (ref.name.isEmpty()) missingOnServer(c, table);
  return ref;
}

TableDef serverStructure(ServerConnection& c, const ServerTableRef& ref) {
  if (ref.oid == 0) return serverStructure(c, ref.name);
  const QString key = c.server() + QLatin1Char('\n') + QString::number(ref.oid);
  {
    std::lock_guard<std::mutex> g(structureMutex());
    const auto it = structures().constFind(key);
    if (it != structures().constEnd() && it->name == ref.name) return *it;
  }
  const TableDef def = serverStructure(c, ref.name);
  std::lock_guard<std::mutex> g(structureMutex());
  // A bound to what a process keeps: a ward's tables a few times over.
  if (structures().size() > 100000) structures().clear();
  structures().insert(key, def);
  return def;
}

TableData readServer(ServerConnection& c, const QString& name) {
  TableData t;
  t.def = serverStructure(c, name);
  QStringList cols;
  for (const Field& f : t.def.fields) cols << c.quote(f.name);
  if (cols.isEmpty()) return t;
  t.rows = c.query(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                       .arg(cols.join(QLatin1Char(',')), c.table(name), c.quote(QLatin1String(kRowIdColumn))),
                   {}, name)
               .data;
  return t;
}

void createServer(ServerConnection& c, const TableDef& def, const QString& name) { CreateServerTable(c, def, name); }

void dropServer(ServerConnection& c, const QString& name) {
  if (c.keepsFirstRows())
    c.exec(QStringLiteral("DELETE FROM %1 WHERE rel = pg_catalog.to_regclass($1)").arg(c.table(QString::fromLatin1(kFirstRowsTable))),
           {c.table(name)}, name);
  c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(c.table(name)), {}, name);
}

namespace {

// A value as an element of an array in the server's text form, converted as a parameter of a
// statement is (ServerConnection::run): the server reads it with the field type's own input.
void appendElement(QByteArray& out, const QVariant& v) {
  if (v.isNull() || !v.isValid()) {
    out += "NULL";
    return;
  }
  QByteArray t;
  switch (v.typeId()) {
    case QMetaType::QByteArray:
      t = "\\x" + v.toByteArray().toHex();
      break;
    case QMetaType::Bool:
      t = v.toBool() ? "true" : "false";
      break;
    case QMetaType::QDate:
      if (!v.toDate().isValid()) {
        out += "NULL";
        return;
      }
      t = v.toDate().toString(Qt::ISODate).toLatin1();
      break;
    case QMetaType::Double:
    case QMetaType::Float: {
      // Whole numbers (a plan's row and day numbers) as such: the exact digits of any double
      // cost a thousand cells of a plan a good part of their save.
      const double d = v.toDouble();
      t = std::trunc(d) == d && std::fabs(d) < 9007199254740992.0 ? QByteArray::number(qint64(d)) : QByteArray::number(d, 'g', 17);
      break;
    }
    default:
      t = v.toString().toUtf8();
  }
  out += '"';
  if (t.contains('"') || t.contains('\\')) {
    for (const char ch : t) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
  } else {
    out += t;
  }
  out += '"';
}

}  // namespace

void insertServer(ServerConnection& c, const QString& name, const TableDef& def, const QList<QVariantList>& rows, bool emptyFirst) {
  if (rows.isEmpty() || def.fields.isEmpty()) {
    if (emptyFirst) c.exec(QStringLiteral("DELETE FROM %1").arg(c.table(name)), {}, name);
    return;
  }
  // One array a field, unnested into rows in their order: a plan's thousand cells were a
  // statement of thousands of parameters, whose parsing cost the server more than the rows.
  QStringList cols, arrays;
  for (int i = 0; i < def.fields.size(); ++i) {
    cols << c.quote(def.fields[i].name);
    arrays << QStringLiteral("$%1::%2[]").arg(i + 1).arg(ServerColumnType(def.fields[i]));
  }
  const QString sql = QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(%3)")
                          .arg(c.table(name), cols.join(QLatin1Char(',')), arrays.join(QLatin1Char(',')));
  // The old rows go in the statement that writes the first new ones (both see the rows as they
  // were before it): a round trip less for each table of a save. Not where a unique index would
  // still see the old rows' keys.
  bool unique = false;
  for (const Index& ix : def.indexes) unique = unique || ix.unique;
  if (emptyFirst && unique) {
    c.exec(QStringLiteral("DELETE FROM %1").arg(c.table(name)), {}, name);
    emptyFirst = false;
  }
  const QString emptyingSql = QStringLiteral("WITH gone AS (DELETE FROM %1) ").arg(c.table(name)) + sql;
  const int width = int(def.fields.size());
  constexpr int kPerStatement = 5000;
  for (int start = 0; start < rows.size(); start += kPerStatement) {
    const int end = std::min<int>(int(rows.size()), start + kPerStatement);
    QVariantList params;
    for (int i = 0; i < width; ++i) {
      QByteArray a("{");
      for (int r = start; r < end; ++r) {
        if (r > start) a += ',';
        appendElement(a, i < rows[r].size() ? rows[r][i] : QVariant());
      }
      a += '}';
      params << QString::fromUtf8(a);
    }
    c.exec(emptyFirst && start == 0 ? emptyingSql : sql, params, name);
  }
}

namespace {

bool sameFields(const TableDef& a, const TableDef& b) {
  if (a.fields.size() != b.fields.size() || a.indexes.size() != b.indexes.size()) return false;
  for (int i = 0; i < a.fields.size(); ++i) {
    const Field& x = a.fields[i];
    const Field& y = b.fields[i];
    if (x.name != y.name || x.kind != y.kind || x.size != y.size || x.required != y.required) return false;
  }
  for (int i = 0; i < a.indexes.size(); ++i)
    if (a.indexes[i].name != b.indexes[i].name || a.indexes[i].fields != b.indexes[i].fields ||
        a.indexes[i].unique != b.indexes[i].unique)
      return false;
  return true;
}

}  // namespace

void putServer(ServerConnection& c, const QString& dest, const TableData& data, const ServerTableRef& existing) {
  const QString name = existing.name.isEmpty() ? BaseName(dest) : existing.name;
  if (!existing.name.isEmpty() && sameFields(serverStructure(c, existing), data.def)) {
    // The same structure: only the rows change, and the table keeps its identity on the server.
    insertServer(c, name, data.def, data.rows, true);
    return;
  }
  if (!existing.name.isEmpty()) dropServer(c, name);
  createServer(c, data.def, name);
  insertServer(c, name, data.def, data.rows);
}

void putServer(ServerConnection& c, const QString& dest, const TableData& data) {
  putServer(c, dest, data, serverTableRefs(c, {dest}).front());
}

}  // namespace lumera::db::detail

namespace lumera::db {

void InsertServerRows(ServerConnection& c, const TableDef& def, const QList<QVariantList>& rows) {
  detail::insertServer(c, BaseName(def.name), def, rows);
}

}  // namespace lumera::db

namespace lumera::db::detail {

QString changeChannel(const QString& ward) { return QStringLiteral("lumera:") + ward; }

void notifyChanged(ServerConnection& c, const QStringList& tables) {
  if (tables.isEmpty()) return;
  // The server takes a few thousand bytes a notification; a restore of many plans says "all".
  QString payload = tables.join(QLatin1Char('\n'));
  if (payload.toUtf8().size() > 7000) payload = QStringLiteral("*");
  // The ward's record of first rows changes with the tables, in the same transaction and the
  // same round trip.
  if (c.keepsFirstRows()) {
    QStringList names;
    for (const QString& t : tables) names << BaseName(t);
    c.query(QStringLiteral("SELECT %1.lumera_record_first_rows($1, $2::text[]), pg_catalog.pg_notify($3, $4)").arg(c.quote(c.ward())),
            {c.ward(), ServerTextArray(names), changeChannel(c.ward()), payload});
    return;
  }
  c.query(QStringLiteral("SELECT pg_catalog.pg_notify($1, $2)"), {changeChannel(c.ward()), payload});
}

TableData readFolder(const QString& path) {
  auto f = openForReading(path);
  TableData t;
  t.def = readStructure(*f);
  QList<int> kinds;
  for (const Field& fd : t.def.fields) kinds << int(fd.kind);
  if (t.def.fields.isEmpty()) return t;
  QStringList cols;
  for (const Field& fd : t.def.fields) cols << quoted(fd.name);
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(cols.join(QLatin1Char(',')), quoted(t.def.name)).toUtf8();
  int rc = sqlite3_prepare_v2(f->handle(), sql.constData(), int(sql.size()), &st, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    QVariantList row;
    row.reserve(kinds.size());
    for (int i = 0; i < kinds.size(); ++i) row << columnValue(st, i, kinds[i]);
    t.rows << row;
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw Error(translate(f->handle(), rc, t.def.name));
  return t;
}

void writeFolder(const QString& path, const QString& destName, const TableData& data, bool guard) {
  FileDb f(path, false, true);
  f.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
  f.exec(QStringLiteral("BEGIN"));
  const QStringList create = createStatements(data.def, destName);
  // The table first, then its rows, then the indexes: the same file a copy of a folder's table
  // gives.
  f.exec(create.first(), destName);
  if (guard)
    for (const QString& g : guardStatements(data.def.fields, QStringLiteral("main"), destName, QStringLiteral("guard")))
      f.exec(g, destName);
  if (!data.def.fields.isEmpty() && !data.rows.isEmpty()) {
    QStringList ph;
    for (int i = 0; i < data.def.fields.size(); ++i) ph << QStringLiteral("?");
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(destName), ph.join(QLatin1Char(','))).toUtf8();
    int rc = sqlite3_prepare_v2(f.handle(), sql.constData(), int(sql.size()), &st, nullptr);
    for (const QVariantList& row : data.rows) {
      if (rc != SQLITE_OK) break;
      for (int i = 0; i < data.def.fields.size(); ++i) bindValue(st, i + 1, i < row.size() ? row[i] : QVariant());
      rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
      sqlite3_reset(st);
    }
    if (rc != SQLITE_OK) {
      const QString msg = translate(f.handle(), rc, destName);
      sqlite3_finalize(st);
      throw Error(msg);
    }
    sqlite3_finalize(st);
  }
  for (int i = 1; i < create.size(); ++i) f.exec(create[i], destName);
  f.exec(QStringLiteral("COMMIT"));
}

TableData readAny(const Location& loc, const QString& table) {
  if (loc.onServer(table)) {
    auto c = takeSession(*loc.server());
    return readServer(*c, requireServerName(*c, table));
  }
  const QString path = loc.filePath(table);
  if (path.isEmpty()) missing(loc.dir(), table);
  return readFolder(path);
}

// ---------------------------------------------------------------------------------------------
// Advisory locks

namespace {

std::mutex& lockSessionMutex() {
  static std::mutex m;
  return m;
}

// What the process holds on a ward, as the server counts it (a lock taken twice is let go twice).
struct Taken {
  int shared = 0;
  int exclusive = 0;
};

struct LockSession {
  std::shared_ptr<const ServerPlace> place;
  ServerConnection* session = nullptr;
  std::map<qint64, Taken> held;
  // Held until the server lost the session, and taken by another program before this one could
  // take them again: the holder is told (serverLockHeld) and nothing is let go for them.
  std::set<qint64> lost;
};

QHash<QString, LockSession>& lockSessions() {
  static QHash<QString, LockSession> s;
  return s;
}

// On a new session, the locks the lost one held: a server that restarted, or that ended the
// session, let them go although their holders still count on them. The caller holds the mutex.
void takeAgain(ServerConnection& c, LockSession& ls) {
  for (auto it = ls.held.begin(); it != ls.held.end();) {
    const qint64 key = it->first;
    Taken got;
    bool all = true;
    auto take = [&](bool exclusive, int times, int& had) {
      for (int i = 0; all && i < times; ++i) {
        all = c.query(exclusive ? QStringLiteral("SELECT pg_catalog.pg_try_advisory_lock($1::bigint)")
                                : QStringLiteral("SELECT pg_catalog.pg_try_advisory_lock_shared($1::bigint)"),
                      {key})
                  .value(0, 0)
                  .toBool();
        if (all) ++had;
      }
    };
    take(true, it->second.exclusive, got.exclusive);
    take(false, it->second.shared, got.shared);
    if (all) {
      ++it;
      continue;
    }
    for (int i = 0; i < got.exclusive; ++i) c.query(QStringLiteral("SELECT pg_catalog.pg_advisory_unlock($1::bigint)"), {key});
    for (int i = 0; i < got.shared; ++i) c.query(QStringLiteral("SELECT pg_catalog.pg_advisory_unlock_shared($1::bigint)"), {key});
    ls.lost.insert(key);
    it = ls.held.erase(it);
  }
}

// The ward's lock session, alive: made again, with what the process held, when the server lost
// it. Throws when the server cannot be reached (what was held is then taken again next time).
// The caller holds the mutex.
ServerConnection& liveLockSession(const ServerPlace& place, LockSession& ls) {
  ServerConnection*& c = ls.session;
  if (c && !c->alive()) {
    delete c;
    c = nullptr;
  }
  if (!c) {
    auto fresh = std::make_unique<ServerConnection>(place.server, place.ward);
    takeAgain(*fresh, ls);
    c = fresh.release();
  }
  return *c;
}

// Runs f on the ward's lock session. The session of a ward where nothing is held any more goes
// when another ward's is needed.
template <typename F>
auto onLockSession(const ServerLockKey& k, F f) {
  std::lock_guard<std::mutex> g(lockSessionMutex());
  const QString key = poolKey(*k.place);
  if (!lockSessions().contains(key)) {
    for (auto it = lockSessions().begin(); it != lockSessions().end();) {
      if (it->held.empty() && it->lost.empty()) {
        delete it->session;
        it = lockSessions().erase(it);
      } else {
        ++it;
      }
    }
  }
  LockSession& ls = lockSessions()[key];
  if (!ls.place) ls.place = k.place;
  return f(liveLockSession(*k.place, ls), ls);
}

// Counts a lock as let go; true when the server still counts it (a lost one it does not). The
// caller holds the mutex.
bool letGo(LockSession& ls, qint64 key, bool exclusive) {
  auto it = ls.held.find(key);
  if (it == ls.held.end()) {
    ls.lost.erase(key);
    return false;
  }
  int& n = exclusive ? it->second.exclusive : it->second.shared;
  if (n <= 0) return false;
  --n;
  if (it->second.exclusive == 0 && it->second.shared == 0) ls.held.erase(it);
  return true;
}

QString oidText(quint32 v) { return QString::number(v); }

}  // namespace

ServerLockKey serverLockKey(const ServerPlace& place, const QString& what) {
  ServerLockKey k;
  k.label = what;
  k.display = ServerDisplayName(place.server);
  k.ward = place.ward;
  k.place = std::make_shared<const ServerPlace>(place);
  const QByteArray h = QCryptographicHash::hash((place.ward + QLatin1Char('\n') + what.toLower()).toUtf8(), QCryptographicHash::Sha1);
  qint64 v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | quint8(h[i]);
  k.key = v;
  return k;
}

bool trySharedOnServer(const ServerLockKey& k) {
  return onLockSession(k, [&](ServerConnection& c, LockSession& ls) {
    const bool got = c.query(QStringLiteral("SELECT pg_catalog.pg_try_advisory_lock_shared($1::bigint)"), {k.key}).value(0, 0).toBool();
    if (got) {
      ls.lost.erase(k.key);
      ++ls.held[k.key].shared;
    }
    return got;
  });
}

bool tryExclusiveOnServer(const ServerLockKey& k) {
  return onLockSession(k, [&](ServerConnection& c, LockSession& ls) {
    const bool got = c.query(QStringLiteral("SELECT pg_catalog.pg_try_advisory_lock($1::bigint)"), {k.key}).value(0, 0).toBool();
    if (got) {
      ls.lost.erase(k.key);
      ++ls.held[k.key].exclusive;
    }
    return got;
  });
}

void releaseOnServer(const ServerLockKey& k, bool exclusive) {
  releaseManyOnServer({{k, exclusive}});
}

bool serverLockHeld(const ServerLockKey& k) {
  return onLockSession(k, [&](ServerConnection&, LockSession& ls) { return ls.held.count(k.key) > 0; });
}

void keepServerLocks() {
  // The new sessions are made without the mutex: a server that does not answer may take seconds
  // to give up on, and a program letting go of a lock (a window closing) must not wait for that.
  std::vector<std::shared_ptr<const ServerPlace>> lost;
  {
    std::lock_guard<std::mutex> g(lockSessionMutex());
    for (const LockSession& ls : lockSessions())
      if (!ls.held.empty() && (!ls.session || !ls.session->alive())) lost.push_back(ls.place);
  }
  for (const auto& place : lost) {
    std::unique_ptr<ServerConnection> fresh;
    try {
      fresh = std::make_unique<ServerConnection>(place->server, place->ward);
    } catch (const Error&) {
      continue;  // not reachable yet: tried again next time
    }
    std::lock_guard<std::mutex> g(lockSessionMutex());
    auto it = lockSessions().find(poolKey(*place));
    // Meanwhile everything may have been let go, or a step of the program made the session anew.
    if (it == lockSessions().end() || it->held.empty() || (it->session && it->session->alive())) continue;
    delete it->session;
    it->session = nullptr;
    try {
      takeAgain(*fresh, *it);
      it->session = fresh.release();
    } catch (const Error&) {
      // Lost again: what was held is taken again next time.
    }
  }
}

std::vector<bool> tryManyOnServer(const std::vector<ServerLockKey>& keys, bool exclusive) {
  std::vector<bool> got(keys.size(), false);
  if (keys.empty()) return got;
  QStringList list;
  for (const ServerLockKey& k : keys) list << QString::number(k.key);
  return onLockSession(keys.front(), [&](ServerConnection& c, LockSession& ls) {
    const Rows r = c.query(QStringLiteral("SELECT k.i, %1(k.key) FROM unnest($1::bigint[]) WITH ORDINALITY AS k(key, i) ORDER BY k.i")
                               .arg(exclusive ? QStringLiteral("pg_catalog.pg_try_advisory_lock")
                                              : QStringLiteral("pg_catalog.pg_try_advisory_lock_shared")),
                           {ServerTextArray(list)});
    for (const QVariantList& row : r.data) {
      const qsizetype i = row.at(0).toLongLong() - 1;
      if (i >= 0 && i < qsizetype(got.size()) && row.at(1).toBool()) {
        got[size_t(i)] = true;
        const qint64 key = keys[size_t(i)].key;
        ls.lost.erase(key);
        ++(exclusive ? ls.held[key].exclusive : ls.held[key].shared);
      }
    }
    return got;
  });
}

void releaseManyOnServer(const std::vector<std::pair<ServerLockKey, bool>>& locks) {
  std::lock_guard<std::mutex> g(lockSessionMutex());
  // By ward: each has its own lock session.
  QHash<QString, std::pair<QStringList, QStringList>> byWard;  // exclusive, shared
  for (const auto& [k, exclusive] : locks) {
    const QString ward = poolKey(*k.place);
    auto it = lockSessions().find(ward);
    if (it == lockSessions().end() || !letGo(*it, k.key, exclusive)) continue;
    (exclusive ? byWard[ward].first : byWard[ward].second) << QString::number(k.key);
  }
  for (auto w = byWard.begin(); w != byWard.end(); ++w) {
    // A session the server lost took its locks with it.
    ServerConnection* c = lockSessions()[w.key()].session;
    if (!c || !c->alive()) continue;
    try {
      c->query(
          QStringLiteral("SELECT (SELECT count(pg_catalog.pg_advisory_unlock(k)) FROM unnest($1::bigint[]) AS k), "
                         "(SELECT count(pg_catalog.pg_advisory_unlock_shared(k)) FROM unnest($2::bigint[]) AS k)"),
          {ServerTextArray(w->first), ServerTextArray(w->second)});
    } catch (const Error&) {
      // Lost in this very moment: the same.
    }
  }
}

QString serverHolders(const ServerLockKey& k) {
  try {
    return onLockSession(k, [&](ServerConnection& c, LockSession&) {
      const quint64 u = quint64(k.key);
      const Rows r = c.query(QStringLiteral("SELECT DISTINCT a.application_name FROM pg_catalog.pg_locks l "
                                            "JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
                                            "WHERE l.locktype = 'advisory' AND l.classid = $1::oid AND l.objid = $2::oid "
                                            "AND l.objsubid = 1 AND l.granted AND l.pid <> pg_catalog.pg_backend_pid() ORDER BY 1"),
                             {oidText(quint32(u >> 32)), oidText(quint32(u & 0xffffffffu))});
      QStringList names;
      for (const QVariantList& row : r.data) names << row.at(0).toString();
      return names;
    }).join(QStringLiteral("、"));
  } catch (const Error&) {
    return {};
  }
}

}  // namespace lumera::db::detail

namespace lumera::db {

ChangeWatch::ChangeWatch(const Location& location) {
  if (!location.server()) return;
  session_ = std::make_unique<ServerConnection>(location.server()->server, location.server()->ward);
  session_->listen(detail::changeChannel(location.server()->ward));
}

ChangeWatch::~ChangeWatch() = default;

int ChangeWatch::socket() const { return session_ ? session_->socket() : -1; }

QStringList ChangeWatch::take() {
  QStringList out;
  if (!session_) return out;
  for (const QString& payload : session_->notifications())
    for (const QString& t : payload.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (!out.contains(t)) out << t;
  return out;
}

}  // namespace lumera::db
