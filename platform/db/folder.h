#pragma once
// The folder engine's files: table names, temporary files, durable writes and renames, and
// entries that are no table. Only platform/db includes this.
#include <QString>
#include <QStringList>

#include "platform/db/db.h"

namespace lumera::db::detail {

// Work tables hold scratch data that every program empties before use; they need no fsync.
bool isWorkTable(const QString& base);

// A private file of dir for a new copy of table base, named so that removeStaleTempFiles()
// knows whose it is.
QString tempPathIn(const QString& dir, const QString& base);
void removeFileAndJournal(const QString& path);
void syncDir(const QString& dir);
// Throws db::Error when the file cannot be made durable.
void syncFile(const QString& path);
bool renameFile(const QString& from, const QString& to);
// Throws db::Error for a name that could leave the folder or is no table's.
void checkName(const QString& table);

// Only a regular file is a table. A symbolic link could lead a restore to a file outside the
// folder, and a FIFO or a device would hang or fail whoever opens it.
bool isRegularFile(const QString& path);
// What an entry that is not a regular file is, in words; empty for a regular file or none.
QString irregularKind(const QString& path);

// How a table's structure differs from the expected one, in the check's words (fields by
// position with kind, size and NOT NULL; indexes by name); empty when it does not.
QStringList structureProblems(const TableDef& got, const TableDef& expected);

[[noreturn]] void notRegular(const QString& table, const QString& entry);
// A table that is not there; an entry of its name that is no regular file is named as such.
[[noreturn]] void missing(const QString& dir, const QString& table);

}  // namespace lumera::db::detail
