#pragma once
// The dialog that asks where a report goes: preview, printer or a PDF file, with the printer
// setup. Its title is "Output Options".
#include <QDialog>

#include "platform/report/report.h"

class QLineEdit;
class QPrintDialog;
class QPrinter;
class QRadioButton;

namespace lumera::report {

class OutputOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  // The printer setup works on printer, which the caller then prints with, and offers what out
  // allows.
  OutputOptionsDialog(QPrinter* printer, const Output& out, QWidget* parent = nullptr);
  Destination destination() const;
  // The PDF file chosen (".pdf" added when the name has no extension).
  QString fileName() const;
  // Whether its printer setup offers copies, collation and duplex.
  bool offersCopiesAndDuplex() const { return copiesAndDuplex_; }

 private:
  QPrinter* printer_;
  bool copiesAndDuplex_ = true;
  QRadioButton* preview_ = nullptr;
  QRadioButton* printerButton_ = nullptr;
  QRadioButton* file_ = nullptr;
  QLineEdit* fileName_ = nullptr;
};

// The printer's dialog as every report uses it: no file output and no page range (a report
// prints whole), and copies, collation and duplex only where the report allows them.
void LimitPrintDialog(QPrintDialog& dlg, bool copiesAndDuplex);

}  // namespace lumera::report
