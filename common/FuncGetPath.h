#pragma once
// Named data locations (aliases). An alias is a name with a PATH; the table of aliases is one
// small text file shared by every program of the suite, so a change made by one program is seen
// by every program started afterwards.
#include <QMap>
#include <QString>

#include "platform/db/db.h"

namespace lumera {

// Reads the PATH of an alias. 0 on success (Path may be empty when the alias has no PATH),
// -1 with ErrMsg on failure (unknown alias, missing or broken alias file).
int GetAliasPath(const QString& AliasName, QString& Path, QString& ErrMsg);

// Points an alias at Dir when the folder exists (creating the alias if needed); removes the
// alias when Dir does not exist. 0 on success, -1 with ErrMsg.
int SetAliasPath(const QString& AliasName, const QString& Dir, QString& ErrMsg);

// The folder holding aliases.conf: $LUMERA_CONFIG_DIR, else $XDG_CONFIG_HOME/lumera, else
// ~/.config/lumera.
QString AliasConfigDir();
QString AliasFilePath();

// Every alias of the file (names as written). -1 with ErrMsg when the file is broken.
int ReadAliases(QMap<QString, QString>& Aliases, QString& ErrMsg);

// The ward's server of an alias: with a server, the alias's shared tables (the masters of
// LUMERA, the stored plans of LUMERA_KANGO) are the ward's, and its folder keeps this
// workstation's own. aliases.conf holds it as "ALIAS.server=URI" and "ALIAS.ward=NAME".
// Server is empty for an alias that is a folder alone. 0 on success, -1 with ErrMsg.
int GetAliasServer(const QString& AliasName, QString& Server, QString& Ward, QString& ErrMsg);
// Points the alias's shared tables at the ward (an empty Server makes it a folder alone again).
// A server text with a password is refused: the file is readable by everyone of the PC.
int SetAliasServer(const QString& AliasName, const QString& Server, const QString& Ward, QString& ErrMsg);

// The table location an alias points at; throws db::Error with the alias's failure text.
db::Location AliasLocation(const QString& AliasName);
// The location of a folder: LUMERA's or LUMERA_KANGO's own (with its ward, if it has one) when
// Dir is that alias's folder, else the folder alone.
db::Location FolderLocation(const QString& Dir);
// The folder a caller has just bound to AliasName with SetAliasPath, to work in. Taken from the
// caller, not read back from the alias file: another program (the command line tool, a second
// window) may bind the same alias to its own folder in between, and a backup would land there.
// Fails as AliasLocation does for a folder that could not be bound.
db::Location BoundAliasLocation(const QString& AliasName, const QString& Dir);

}  // namespace lumera
