#pragma once
// Location's operations for the tables a ward keeps on its server; Location calls them for every
// table its server place claims. Only platform/db includes this.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "platform/db/db.h"

namespace lumera::db::detail {

struct TableData;

bool serverExists(const Location& loc, const QString& table);
void serverRequire(const Location& loc, const QString& table);
void serverRequireAll(const Location& loc, const QStringList& tables);
bool serverExistsAny(const Location& loc, const QStringList& tables);
// The ward's tables that loc claims whose names begin with prefix (without regard to case).
QStringList serverTables(const Location& loc, const QString& prefix = {}, const QString& suffix = {});
void serverCreate(const Location& loc, const TableDef& def);
TableDef serverStructureOf(const Location& loc, const QString& table);
void serverEmpty(const Location& loc, const QString& table, int waitMs);
// Drops the tables that exist, in one transaction, each locked exclusively first.
void serverRemove(const Location& loc, const QStringList& tables);
void serverPack(const Location& loc, const QString& table);
// dests[i] of dest (on the server) become copies of srcs[i] of src (either kind), together.
void serverReplace(const Location& dest, const QStringList& dests, const Location& src, const QStringList& srcs, int waitMs);
// Writes data as dests in one transaction; the caller holds the locks.
void serverCommit(const Location& dest, const QStringList& dests, const QList<TableData>& data);
// Appends where either table is on the server.
int serverAppend(const Location& dest, const QString& destTable, const Location& src, const QString& srcTable);
QStringList serverCheck(const Location& loc, const QString& table, const TableDef* expected);
QList<QByteArray> serverSnapshot(const Location& loc, const QStringList& tables, int waitMs);
// Location::versions of tables of the ward: the transaction that last wrote each table.
QStringList serverVersions(const Location& loc, const QStringList& tables);
QList<std::optional<QVariantList>> serverFirstRows(const Location& loc, const QStringList& tables, const QStringList& columns);
QList<std::pair<QString, QVariantList>> serverFirstRowsOf(const Location& loc, const QString& prefix, const QString& suffix,
                                                          const QStringList& columns);

}  // namespace lumera::db::detail
