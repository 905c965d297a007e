#pragma once
// The plan list's print: report "Report2" of the layout "KKList" over the rows of the plan list
// as shown and the search condition and print date in WP_INFO_看護計画一覧.
#include <QString>

#include "platform/db/db.h"
#include "platform/report/report.h"

namespace lumera {

class TLMKKList;

class TLMCKKListPrint {
 public:
  // Finds the layout in the program folder; a failure is kept in ErrMsg.
  TLMCKKListPrint();

  // ListRows: the plan list's rows in the order shown (fields of WK_看護計画一覧). WP_INFO_看護計画一覧
  // is filled by the caller. 0 (also when the output dialog is cancelled), or -1 with ErrMsg.
  int PrintKKList(const db::Rows& ListRows);
  // The same with the condition row given (a list's own WP_INFO_看護計画一覧).
  int PrintKKList(const db::Rows& ListRows, const db::Rows& InfoRows);

  report::Output Output;
  QString ProjectFile;
  QString ErrMsg;
};

// Prints the plan list as the list module shows it (its current search), with the condition and
// date SetPrintInfo stored. 0 (also when the output dialog is cancelled), or -1 with the report's
// text in List.ErrMsg. It lives beside the report, not in the list module: the list belongs to
// the common library, on which the print side is built.
int PrintPlanList(TLMKKList& List, const report::Output& Out = {});

}  // namespace lumera
