#pragma once
// A ward on a server: the schema that holds what every workstation of the ward shares (the
// masters, the patient master and the stored plans), created with the same tables as a folder
// installation; and the moves of a folder installation onto a ward and back.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/db/db.h"

namespace lumera {

// The tables a ward keeps on its server: the M_, D_ and S_ masters of the folder installation.
// Work, print and template tables stay with each workstation.
QList<db::TableDef> WardTables();

// Creates the schema Ward on Server with every table of WardTables() and, with Demo, the demo
// masters of a folder installation; all in one transaction, so a failure leaves the server as it
// was. A ward that exists already is refused. 0 on success, -1 with ErrMsg; Log receives one line
// per thing created.
int CreateWard(const QString& Server, const QString& Ward, bool Demo, QString* ErrMsg, QStringList* Log = nullptr);

// The structure a stored plan's table ("D_0000012_3_H", …) takes in the ward: its template's,
// under the plan table's own name. nullptr for a name that is no plan table.
std::optional<db::TableDef> WardPlanTable(const QString& Table);

// Writes the masters of MasterDir (alias LUMERA's folder) and every stored plan of KangoDir
// (LUMERA_KANGO's) into the ward, all in one server transaction. Every table is checked first;
// a ward that holds masters or plans already is refused unless Merge, and with Merge any row or
// plan the ward has already is refused by name. Nothing is written unless all is. 0 on success,
// -1 with ErrMsg.
int ImportToWard(const QString& Server, const QString& Ward, const QString& MasterDir, const QString& KangoDir, bool Merge,
                 QString* ErrMsg, QStringList* Log = nullptr);

// Writes the ward's masters and plans as a folder installation into Dir ("Dir/Data" for LUMERA,
// "Dir/KangoData" for LUMERA_KANGO, every table of the suite in place), reading the ward as one
// consistent view. Dir must be empty or not exist; a failure leaves it as it was. 0 on success,
// -1 with ErrMsg.
int ExportWard(const QString& Server, const QString& Ward, const QString& Dir, QString* ErrMsg, QStringList* Log = nullptr);

}  // namespace lumera
