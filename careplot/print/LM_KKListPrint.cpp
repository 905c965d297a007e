/*
 * Prints the plan list through the KKList report project found in the program folder. The list
 * rows and the condition rows are passed as two named data sets, with the application name as a
 * parameter. PrintPlanList takes both from a TLMKKList and copies any failure text into the list's
 * ErrMsg.
 */
#include "careplot/print/LM_KKListPrint.h"

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirerList.h"
#include "common/comDir.h"

namespace lumera {

TLMCKKListPrint::TLMCKKListPrint() {
  TLCDir dir;
  QString pg;
  if (dir.GetPgDir(pg) != 0) {
    ErrMsg = dir.ErrMsg;
    return;
  }
  ProjectFile = report::ProjectFileName(pg, QStringLiteral("KKList"));
}

int TLMCKKListPrint::PrintKKList(const db::Rows& ListRows) {
  if (ProjectFile.isEmpty()) return -1;  // the folder failure is in ErrMsg
  try {
    // The one-argument form reads the condition rows itself from the plans database, in the order
    // they were inserted.
    db::Connection c(AliasLocation(ConstDef::kAliasKango));
    return PrintKKList(ListRows, c.query(QStringLiteral("SELECT * FROM \"WP_INFO_看護計画一覧\" ORDER BY rowid")));
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKKListPrint::PrintKKList(const db::Rows& ListRows, const db::Rows& InfoRows) {
  if (ProjectFile.isEmpty()) return -1;  // the folder failure is in ErrMsg
  report::Data data;
  data.sets[QStringLiteral("RvDataSetConnectionWKI_KKList")] = InfoRows;
  data.sets[QStringLiteral("RvDataSetConnectionKKList")] = ListRows;
  data.params[QStringLiteral("AppName")] = QStringLiteral("Lumera");
  return report::RunReport(ProjectFile, QStringLiteral("Report2"), data, Output, &ErrMsg);
}

int PrintPlanList(TLMKKList& List, const report::Output& Out) {
  TLMCKKListPrint print;
  print.Output = Out;
  db::Rows info;
  try {
    // A database failure while reading the condition stops the print before the report is run.
    info = List.PrintInfo();
  } catch (const db::Error& e) {
    List.ErrMsg = e.message();
    return -1;
  }
  if (print.PrintKKList(List.Select(), info) != 0) {
    List.ErrMsg = print.ErrMsg;
    return -1;
  }
  return 0;
}

}  // namespace lumera
