#pragma once
// The dialog that asks where a report goes: preview, printer or a PDF file, with the printer
// setup. Its title is "Output Options".
#include <QDialog>

#include "platform/report/report.h"

class QLineEdit;
class QPrinter;
class QRadioButton;

namespace lumera::report {

class OutputOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  // The printer setup works on printer, which the caller then prints with.
  explicit OutputOptionsDialog(QPrinter* printer, QWidget* parent = nullptr);
  Destination destination() const;
  // The PDF file chosen (".pdf" added when the name has no extension).
  QString fileName() const;

 private:
  QPrinter* printer_;
  QRadioButton* preview_ = nullptr;
  QRadioButton* printerButton_ = nullptr;
  QRadioButton* file_ = nullptr;
  QLineEdit* fileName_ = nullptr;
};

}  // namespace lumera::report
