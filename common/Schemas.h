#pragma once
// Every table of the suite: fields in stored order with their kinds, byte sizes and keys. The
// set-up creates them from here, the check compares against them, and the plan tables take the
// structure of their templates.
#include <QList>

#include "platform/db/db.h"

namespace lumera::Schemas {

// Masters and the masters' work tables (alias LUMERA).
const QList<db::TableDef>& MasterLocationTables();
// Templates, plan work tables, the plan list and the print tables (alias LUMERA_KANGO).
const QList<db::TableDef>& KangoLocationTables();

// A table of either list by name (without regard to case); nullptr when unknown.
const db::TableDef* Find(const QString& name);

// The structure every stored plan table takes: header, days, rows, cells.
const db::TableDef& PlanHeader();  // Template_DH
const db::TableDef& PlanDays();    // Template_DD
const db::TableDef& PlanRows();    // Template_DR
const db::TableDef& PlanCells();   // Template_DRD

// A table read from outside the installation (a backup folder, an archive's extraction) before
// it replaces or fills anything: a regular file holding that table with the structure of the
// suite's table of its name (Expected, when given, for tables named per plan). Throws db::Error
// naming the table and what is wrong.
void RequireStructure(const db::Location& Location, const QString& Table, const db::TableDef* Expected = nullptr);

}  // namespace lumera::Schemas
