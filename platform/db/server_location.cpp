// Location's operations on the tables a ward keeps on its server. What must change together
// changes in one server transaction; the table locks are the server's advisory locks.
#include "platform/db/server_location.h"

#include <QDate>
#include <QTemporaryDir>
#include <QFile>

#include <mutex>
#include <utility>

#include "platform/db/folder.h"
#include "platform/db/lock.h"
#include "platform/db/server_engine.h"
#include "platform/db/sqlite_file.h"

namespace lumera::db::detail {

namespace {

std::shared_ptr<ServerConnection> session(const Location& loc) { return takeSession(*loc.server()); }

// A name's text for LIKE without case: its wildcards stand for themselves.
QString likeText(QString t) {
  return t.toLower().replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('%'), QLatin1String("\\%")).replace(QLatin1Char('_'), QLatin1String("\\_"));
}

QString serverWhere(ServerConnection& c) { return QStringLiteral("サーバー %1 のワード %2").arg(c.server(), c.ward()); }

}  // namespace

bool serverExists(const Location& loc, const QString& table) {
  auto c = session(loc);
  return !serverName(*c, table).isEmpty();
}

void serverRequire(const Location& loc, const QString& table) {
  auto c = session(loc);
  requireServerName(*c, table);
}

bool serverExistsAny(const Location& loc, const QStringList& tables) {
  auto c = session(loc);
  for (const ServerTableRef& r : serverTableRefs(*c, tables))
    if (!r.name.isEmpty()) return true;
  return false;
}

void serverRequireAll(const Location& loc, const QStringList& tables) {
  auto c = session(loc);
  const std::vector<ServerTableRef> refs = serverTableRefs(*c, tables);
  for (qsizetype i = 0; i < tables.size(); ++i)
    if (refs[size_t(i)].name.isEmpty()) missingOnServer(*c, tables[i]);
}

QStringList serverTables(const Location& loc, const QString& prefix, const QString& suffix) {
  auto c = session(loc);
  // The ward's record of its tables is indexed by their names without case; the server's
  // catalog is not, and holds every table, index and sequence of every ward.
  const Rows r = c->keepsFirstRows()
                     ? c->query(QStringLiteral("SELECT f.name FROM %1 f JOIN pg_catalog.pg_class c ON c.oid = f.rel::oid AND c.relname = f.name "
                                               "WHERE lower(f.name) LIKE $1")
                                    .arg(c->table(QString::fromLatin1(kFirstRowsTable))),
                                {likeText(prefix) + QLatin1Char('%') + likeText(suffix)})
                     : c->query(QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                               "ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind = 'r' "
                                               "AND left(lower(c.relname), length($2)) = lower($2) "
                                               "AND right(lower(c.relname), length($4)) = lower($4) AND c.relname <> ALL($3::text[])"),
                                {c->ward(), prefix, internalTables(), suffix});
  QStringList out;
  for (const QVariantList& row : r.data) {
    const QString name = row.at(0).toString();
    if (loc.server()->shared(name)) out << name;
  }
  return out;
}

void serverCreate(const Location& loc, const TableDef& def) {
  auto c = session(loc);
  ServerTransaction tx(*c);
  if (!serverName(*c, def.name).isEmpty())
    throw Error(QStringLiteral("テーブル %1 はすでにあります（%2）").arg(BaseName(def.name), serverWhere(*c)));
  createServer(*c, def, BaseName(def.name));
  notifyChanged(*c, {BaseName(def.name)});
  tx.commit();
}

TableDef serverStructureOf(const Location& loc, const QString& table) {
  auto c = session(loc);
  return serverStructure(*c, requireServerName(*c, table));
}

void serverEmpty(const Location& loc, const QString& table, int waitMs) {
  auto c = session(loc);
  const QString name = requireServerName(*c, table);
  auto lock = TableLock::onServer(*loc.server(), table, true, waitMs);
  ServerTransaction tx(*c);
  c->exec(QStringLiteral("DELETE FROM %1").arg(c->table(name)), {}, name);
  notifyChanged(*c, {name});
  tx.commit();
}

void serverRemove(const Location& loc, const QStringList& tables) {
  auto c = session(loc);
  QList<std::shared_ptr<TableLock>> locks;
  QStringList names;
  for (const QString& t : tables) {
    const QString name = serverName(*c, t);
    if (name.isEmpty()) continue;
    locks << TableLock::onServer(*loc.server(), t, true, 0);
    names << name;
  }
  if (names.isEmpty()) return;
  // A plan's four tables go in one transaction: all of them or none.
  ServerTransaction tx(*c);
  for (const QString& n : names) dropServer(*c, n);
  notifyChanged(*c, names);
  tx.commit();
}

void serverPack(const Location& loc, const QString& table) {
  // The server packs its tables itself (autovacuum): nothing is rewritten, so nobody's use stands
  // in the way. Waiting for a ward's masters to be free would keep a busy ward's launchers from
  // ever reaching their backup.
  serverRequire(loc, table);
}

void serverReplace(const Location& dest, const QStringList& dests, const Location& src, const QStringList& srcs, int waitMs) {
  if (dests.size() != srcs.size() || dests.isEmpty()) throw Error(QStringLiteral("置き換えるテーブルの指定が正しくありません"));
  // A table replaced by itself stays as it is, as a folder's does; its own two locks would
  // otherwise stand in each other's way.
  const auto same = [&](int i) {
    return src.onServer(srcs[i]) && src.server()->server == dest.server()->server && src.server()->ward == dest.server()->ward &&
           BaseName(srcs[i]).compare(BaseName(dests[i]), Qt::CaseInsensitive) == 0;
  };
  if (dests.size() == 1 && same(0)) return serverRequire(src, srcs[0]);
  QList<std::shared_ptr<TableLock>> locks;
  for (const QString& d : dests) locks << TableLock::onServer(*dest.server(), d, true, waitMs);
  for (const QString& s : srcs) locks << TableLock::shared(src, s, waitMs);
  QList<TableData> data;
  for (const QString& s : srcs) data << readAny(src, s);
  serverCommit(dest, dests, data);
}

void serverCommit(const Location& dest, const QStringList& dests, const QList<TableData>& data) {
  auto c = session(dest);
  ServerTransaction tx(*c);
  const std::vector<ServerTableRef> existing = serverTableRefs(*c, dests);
  for (int i = 0; i < dests.size(); ++i) putServer(*c, dests[i], data[i], existing[size_t(i)]);
  QStringList names;
  for (const QString& d : dests) names << BaseName(d);
  notifyChanged(*c, names);
  tx.commit();
}

int serverAppend(const Location& dest, const QString& destTable, const Location& src, const QString& srcTable) {
  auto destLock = TableLock::shared(dest, destTable);
  auto srcLock = TableLock::shared(src, srcTable);
  const TableData from = readAny(src, srcTable);
  QList<int> pick;  // for each field of dest, the source's field or -1
  if (dest.onServer(destTable)) {
    auto c = session(dest);
    const QString name = requireServerName(*c, destTable);
    const TableDef to = serverStructure(*c, name);
    TableDef matched;
    matched.name = name;
    for (const Field& f : to.fields)
      if (const int i = from.def.fieldIndex(f.name); i >= 0) {
        matched.fields << f;
        pick << i;
      }
    QList<QVariantList> rows;
    for (const QVariantList& r : from.rows) {
      QVariantList out;
      for (const int i : pick) out << r.value(i);
      rows << out;
    }
    ServerTransaction tx(*c);
    insertServer(*c, name, matched, rows);
    notifyChanged(*c, {name});
    tx.commit();
    return matched.fields.isEmpty() ? 0 : int(rows.size());
  }
  // Into a table of the folder from one of the server.
  const QString path = dest.filePath(destTable);
  if (path.isEmpty()) missing(dest.dir(), destTable);
  FileDb f(path);
  if (isWorkTable(BaseName(destTable))) f.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  const TableDef to = readStructure(f);
  for (const QString& g : guardStatements(to.fields, QStringLiteral("main"), to.name, QStringLiteral("guard"))) f.exec(g, destTable);
  QStringList cols, ph;
  for (const Field& fd : to.fields)
    if (const int i = from.def.fieldIndex(fd.name); i >= 0) {
      cols << quoted(fd.name);
      ph << QStringLiteral("?");
      pick << i;
    }
  if (cols.isEmpty()) return 0;
  f.exec(QStringLiteral("BEGIN"));
  sqlite3_stmt* st = nullptr;
  const QByteArray sql =
      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoted(to.name), cols.join(QLatin1Char(',')), ph.join(QLatin1Char(','))).toUtf8();
  int rc = sqlite3_prepare_v2(f.handle(), sql.constData(), int(sql.size()), &st, nullptr);
  for (const QVariantList& r : from.rows) {
    if (rc != SQLITE_OK) break;
    for (int k = 0; k < pick.size(); ++k) bindValue(st, k + 1, r.value(pick[k]));
    rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    sqlite3_reset(st);
  }
  const QString msg = rc == SQLITE_OK ? QString() : translate(f.handle(), rc, destTable);
  sqlite3_finalize(st);
  if (!msg.isNull()) {
    f.exec(QStringLiteral("ROLLBACK"));
    throw Error(msg);
  }
  f.exec(QStringLiteral("COMMIT"), destTable);
  return int(from.rows.size());
}

QStringList serverCheck(const Location& loc, const QString& table, const TableDef* expected) {
  QStringList problems;
  try {
    auto c = session(loc);
    const QString name = serverName(*c, table);
    if (name.isEmpty()) return {QStringLiteral("テーブル %1 がありません（%2）").arg(BaseName(table), serverWhere(*c))};
    const TableDef got = serverStructure(*c, name);
    if (!expected) return problems;
    problems << structureProblems(got, *expected);
  } catch (const Error& e) {
    problems << e.message();
    return problems;
  }
  // The ward's table, not a file of this PC: said where it is.
  const QString where = QStringLiteral("（サーバー %1 のワード %2）").arg(ServerDisplayName(loc.server()->server), loc.server()->ward);
  for (QString& p : problems) p += where;
  return problems;
}

QList<QByteArray> serverSnapshot(const Location& loc, const QStringList& tables, int waitMs) {
  QList<std::shared_ptr<TableLock>> locks;
  for (const QString& t : tables) locks << TableLock::onServer(*loc.server(), t, false, waitMs);
  auto c = session(loc);
  // One view of the ward for every table: an archive holds the masters of one moment.
  c->begin();
  QList<TableData> data;
  QStringList names;
  try {
    c->exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    for (const QString& t : tables) {
      const QString name = requireServerName(*c, t);
      names << name;
      data << readServer(*c, name);
    }
    c->commit();
  } catch (...) {
    try {
      c->rollback();
    } catch (const Error&) {
    }
    throw;
  }
  // Archives and backups exchange table files: the same a folder installation would give.
  QTemporaryDir dir;
  if (!dir.isValid()) throw Error(QStringLiteral("一時フォルダを作成できません"));
  QList<QByteArray> out;
  for (int i = 0; i < data.size(); ++i) {
    const QString path = dir.filePath(QStringLiteral("t%1.db").arg(i));
    writeFolder(path, names[i], data[i], false);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("テーブル %1 を読めません").arg(names[i]));
    out << f.readAll();
  }
  return out;
}

QStringList serverVersions(const Location& loc, const QStringList& tables) {
  auto c = session(loc);
  QStringList out;
  if (c->keepsFirstRows()) {
    // Every change rewrites the table's record of its first row, in the change's transaction:
    // the transaction that wrote each record is the table's version. One round trip for a plan.
    QStringList lowered;
    for (const QString& t : tables) {
      checkName(t);
      lowered << BaseName(t).toLower();
    }
    const Rows r = c->query(QStringLiteral("SELECT lower(f.name), f.xmin::text FROM %1 f JOIN pg_catalog.pg_class c "
                                           "ON c.oid = f.rel::oid AND c.relname = f.name WHERE lower(f.name) = ANY($1::text[])")
                                .arg(c->table(QString::fromLatin1(kFirstRowsTable))),
                            {ServerTextArray(lowered)});
    QHash<QString, QString> byName;
    for (const QVariantList& row : r.data) byName.insert(row.at(0).toString(), row.at(1).toString());
    for (const QString& l : lowered) out << byName.value(l);
    return out;
  }
  for (const QString& t : tables) {
    const QString name = serverName(*c, t);
    if (name.isEmpty()) {
      out << QString();
      continue;
    }
    out << c->query(QStringLiteral("SELECT pg_catalog.md5(coalesce(pg_catalog.string_agg(t::text, E'\\n' ORDER BY t.%1), '')) FROM %2 t")
                        .arg(c->quote(QLatin1String(kRowIdColumn)), c->table(name)),
                    {}, name)
               .value(0, 0)
               .toString();
  }
  return out;
}

namespace {

// A value of a recorded first row (the text jsonb gives for it) as a read of the column of that
// type gives it.
// Per server and asked-for columns: the columns' types of each table (by oid), one a line.
std::mutex& columnTypesMutex() {
  static std::mutex m;
  return m;
}
QHash<QString, QHash<qint64, QString>>& columnTypes() {
  static QHash<QString, QHash<qint64, QString>> t;
  return t;
}

QVariant fromJsonText(const QVariant& text, const QString& type) {
  if (text.isNull() || type.isEmpty()) return QVariant();
  const QString t = text.toString();
  if (type == QLatin1String("boolean")) return t == QLatin1String("true");
  if (type == QLatin1String("bytea")) return QByteArray::fromHex(t.mid(2).toLatin1());
  if (type == QLatin1String("smallint") || type == QLatin1String("integer") || type == QLatin1String("bigint"))
    return t.toLongLong();
  if (type == QLatin1String("double precision") || type == QLatin1String("real") || type.startsWith(QLatin1String("numeric")))
    return t.toDouble();
  if (type == QLatin1String("date")) return QDate::fromString(t, Qt::ISODate);
  return t;
}

}  // namespace

// The expressions reading the columns out of a recorded first row, their names added to params.
QString recordedColumns(const QStringList& columns, QVariantList& params) {
  QString out;
  for (const QString& col : columns) {
    params << col;
    out += QStringLiteral(", f.first ->> $%1::text").arg(params.size());
  }
  return out;
}

// Rows of name, oid, whether the first row is missing and the columns' texts in the record, as
// names and values of the columns' types. The types come from what this process learnt of each
// table before: the engine never alters a table (one of another structure is a new table, of a
// new oid), and asking the catalog for the types of every table with every list cost the server
// more than all the rest of the list. A table gone meanwhile is left out.
QList<std::pair<QString, QVariantList>> typedFirstRows(ServerConnection& c, const Location& loc, const Rows& present,
                                                       const QStringList& columns) {
  const QString cacheKey = loc.server()->server + QLatin1Char('\n') + columns.join(QLatin1Char('\n'));
  QHash<qint64, QString> types;  // oid → the columns' types, one a line
  QStringList unknown;
  {
    std::lock_guard<std::mutex> g(columnTypesMutex());
    const auto& known = columnTypes()[cacheKey];
    for (const QVariantList& r : present.data) {
      const qint64 oid = r.at(1).toLongLong();
      const auto k = known.constFind(oid);
      if (k != known.constEnd()) types.insert(oid, *k);
      else unknown << QString::number(oid);
    }
  }
  if (!unknown.isEmpty()) {
    const Rows t = c.query(
        QStringLiteral("SELECT t.oid::bigint, (SELECT pg_catalog.string_agg(coalesce(pg_catalog.format_type(a.atttypid, a.atttypmod), ''), "
                       "E'\\n' ORDER BY k.i) FROM unnest($2::text[]) WITH ORDINALITY AS k(name, i) LEFT JOIN pg_catalog.pg_attribute a "
                       "ON a.attrelid = t.oid AND a.attname = k.name AND a.attnum > 0 AND NOT a.attisdropped) "
                       "FROM unnest($1::oid[]) AS t(oid) WHERE (SELECT true FROM pg_catalog.pg_class c WHERE c.oid = t.oid)"),
        {ServerTextArray(unknown), ServerTextArray(columns)});
    std::lock_guard<std::mutex> g(columnTypesMutex());
    auto& known = columnTypes()[cacheKey];
    for (const QVariantList& r : t.data) {
      types.insert(r.at(0).toLongLong(), r.at(1).toString());
      known.insert(r.at(0).toLongLong(), r.at(1).toString());
    }
  }
  QList<std::pair<QString, QVariantList>> out;
  out.reserve(present.size());
  for (const QVariantList& r : present.data) {
    const auto kind = types.constFind(r.at(1).toLongLong());
    if (kind == types.constEnd()) continue;
    QVariantList first;
    if (!r.at(2).toBool()) {
      const QStringList typeList = kind->split(QLatin1Char('\n'));
      first.reserve(columns.size());
      for (int j = 0; j < columns.size(); ++j) first << fromJsonText(r.at(3 + j), typeList.value(j));
    }
    out.append({r.at(0).toString(), std::move(first)});
  }
  return out;
}

QList<std::optional<QVariantList>> serverFirstRows(const Location& loc, const QStringList& tables, const QStringList& columns) {
  QList<std::optional<QVariantList>> out;
  for (int i = 0; i < tables.size(); ++i) out << std::nullopt;
  if (tables.isEmpty()) return out;
  auto c = session(loc);

  // Which of the tables are there, by their names on the server, and the types of the asked-for
  // columns in each, in the order asked (empty for a column the table lacks). Where the ward
  // records first rows, the asked-for columns of each table's first row come along, read in the
  // same snapshot as the names.
  QStringList lowered;
  for (const QString& t : tables) lowered << BaseName(t).toLower();
  const bool recorded = c->keepsFirstRows();
  QHash<QString, QString> nameOf;  // lower-case → server's name
  QHash<QString, QString> kindOf;  // server's name → its columns' types, one a line
  QHash<QString, QVariantList> firstOf;  // server's name → its recorded first row (empty: none)
  if (recorded) {
    // Names and first rows in one snapshot, the names checked against the server's catalog.
    QVariantList params{ServerTextArray(lowered)};
    const Rows present = c->query(QStringLiteral("SELECT c.relname, c.oid::bigint, f.first IS NULL%1 FROM %2 f "
                                                 "JOIN pg_catalog.pg_class c ON c.oid = f.rel::oid AND c.relname = f.name "
                                                 "WHERE lower(f.name) = ANY($1::text[])")
                                      .arg(recordedColumns(columns, params), c->table(QString::fromLatin1(kFirstRowsTable))),
                                  params);
    for (auto& [name, first] : typedFirstRows(*c, loc, present, columns)) {
      nameOf.insert(name.toLower(), name);
      firstOf.insert(name, first);
    }
  } else {
    // A ward made before the record: the names, and the types of the asked-for columns in the
    // order asked (empty for a column the table lacks), one row a table.
    const Rows present = c->query(
        QStringLiteral("SELECT c.relname, (SELECT pg_catalog.string_agg(coalesce(pg_catalog.format_type(a.atttypid, a.atttypmod), ''), "
                       "E'\\n' ORDER BY k.i) FROM unnest($3::text[]) WITH ORDINALITY AS k(name, i) LEFT JOIN pg_catalog.pg_attribute a "
                       "ON a.attrelid = c.oid AND a.attname = k.name AND a.attnum > 0 AND NOT a.attisdropped) "
                       "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = $1 AND c.relkind = 'r' AND lower(c.relname) = ANY($2::text[])"),
        {c->ward(), ServerTextArray(lowered), ServerTextArray(columns)});
    for (const QVariantList& r : present.data) {
      const QString name = r.at(0).toString();
      nameOf.insert(name.toLower(), name);
      kindOf.insert(name, r.at(1).toString());
    }
  }
  // The tables whose asked-for columns are of the same types, in the order asked: only these
  // can be read in one UNION (a field may be a number in one table and a text in another).
  QHash<QString, QList<int>> alike;
  QStringList kinds;
  for (int i = 0; i < tables.size(); ++i) {
    const QString name = nameOf.value(lowered[i]);
    if (name.isEmpty()) continue;
    if (const auto f = firstOf.constFind(name); f != firstOf.constEnd()) {
      out[i] = *f;
      continue;
    }
    out[i] = QVariantList();
    const QString kind = kindOf.value(name);
    if (!alike.contains(kind)) kinds << kind;
    alike[kind] << i;
  }
  // Many tables a statement: thousands of plans are a few round trips.
  constexpr int kPerStatement = 200;
  for (const QString& kind : kinds) {
    const QList<int>& group = alike[kind];
    const QStringList types = columns.isEmpty() ? QStringList() : kind.split(QLatin1Char('\n'));
    for (int start = 0; start < group.size(); start += kPerStatement) {
      QStringList parts;
      for (int k = start; k < std::min<int>(int(group.size()), start + kPerStatement); ++k) {
        const int i = group[k];
        QStringList cols{QString::number(i)};
        for (int j = 0; j < columns.size(); ++j) cols << (types.value(j).isEmpty() ? QStringLiteral("NULL") : c->quote(columns[j]));
        parts << QStringLiteral("(SELECT %1 FROM %2 ORDER BY %3 LIMIT 1)")
                     .arg(cols.join(QLatin1Char(',')), c->table(nameOf.value(lowered[i])), c->quote(QLatin1String(kRowIdColumn)));
      }
      const Rows r = c->query(parts.join(QStringLiteral(" UNION ALL ")));
      for (const QVariantList& row : r.data) {
        const int i = row.at(0).toInt();
        out[i] = row.mid(1);
      }
    }
  }
  return out;
}

QList<std::pair<QString, QVariantList>> serverFirstRowsOf(const Location& loc, const QString& prefix, const QString& suffix,
                                                          const QStringList& columns) {
  auto c = session(loc);
  if (!c->keepsFirstRows()) {
    const QStringList names = serverTables(loc, prefix, suffix);
    const auto rows = serverFirstRows(loc, names, columns);
    QList<std::pair<QString, QVariantList>> out;
    for (int i = 0; i < names.size(); ++i)
      if (rows[i]) out.append({names[i], *rows[i]});
    return out;
  }
  // Names and first rows of one snapshot in one statement. The catalog vouches for each name
  // through the name the record's reference gives (a look-up in the session's cache), not a join
  // with it: that reads every table, index and sequence of every ward of the server.
  QVariantList params{likeText(prefix) + QLatin1Char('%') + likeText(suffix), c->ward()};
  const Rows present = c->query(QStringLiteral("SELECT f.name, f.rel::oid::bigint, f.first IS NULL%1 FROM %2 f WHERE lower(f.name) LIKE $1 "
                                               "AND f.rel::text IN (pg_catalog.quote_ident(f.name), "
                                               "pg_catalog.quote_ident($2) || '.' || pg_catalog.quote_ident(f.name))")
                                    .arg(recordedColumns(columns, params), c->table(QString::fromLatin1(kFirstRowsTable))),
                                params);
  QList<std::pair<QString, QVariantList>> out;
  for (auto& row : typedFirstRows(*c, loc, present, columns))
    if (loc.server()->shared(row.first)) out.append(std::move(row));
  return out;
}

}  // namespace lumera::db::detail
