#pragma once
// Printing a plan. The wide work tables of the open plan become the print tables: one row per
// group of consecutive plan rows with the same item, one table per week, every text wrapped to
// the line length its printed column holds, empty rows removed, and all weeks gathered in the
// week-1 table. The report project "ProjectKK" then draws them as the patient form (A4, compact
// A4, B4) or the staff form.
#include <QString>

#include <memory>

#include "platform/db/db.h"
#include "platform/report/report.h"

class QPlainTextEdit;

namespace lumera {

class TLMCKKPrint {
 public:
  enum class Kind { Kanja, Shokuin };

  // Finds the image and program folders and the plan location. A failure is kept in ErrMsg and
  // every print then fails with it.
  TLMCKKPrint();
  ~TLMCKKPrint();

  // Each: 0, or -1 with ErrMsg. A cancelled output dialog is 0.
  int PrintKanjaA4();
  int PrintKanjaA4Small();
  int PrintKanjaB4();
  int PrintShokuin();

  // Number of weeks to print (1 … 4), or -1 with "1週目のデータがありません" when week 1 holds no
  // text of the kind. A week after an empty week is not printed.
  int CountPrintWeeks(Kind kind);
  // WP_HEAD_看護計画 from the plan header, the patient name and the hospital's basic information.
  int MakePrintHead();
  // The patient print tables for paper "A4", "A4S" (compact A4) or "B4".
  int MakeKanjaPrintData(const QString& Paper);
  // The staff print tables.
  int MakeShokuinPrintData();
  // Pictures of 0.32 in and fonts of 8 pt on page "Kanja_A4.MainPage", for this print only.
  int AdjustA4SmallLayout(report::Project& Project);

  // Where the reports go; the output dialog unless a caller (the command-line tool) says otherwise.
  report::Output Output;

  QString ImageDir;     // with a trailing "/"
  QString ProjectFile;  // the layout file "ProjectKK" in the program folder
  QString ErrMsg;

 private:
  int execute(const QString& Report, Kind kind, report::Project* adjusted = nullptr);
  int fail(const QString& message);

  std::unique_ptr<db::Connection> kango_;
  std::unique_ptr<db::Connection> master_;
  std::unique_ptr<QPlainTextEdit> wrapBox_;
  QString setupError_;
};

}  // namespace lumera
