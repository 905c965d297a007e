#pragma once
// A ward on a server: the schema that holds what every workstation of the ward shares (the
// masters and the patient master), created with the same tables as a folder installation.
#include <QList>
#include <QString>
#include <QStringList>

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

}  // namespace lumera
