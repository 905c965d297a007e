// Where a report goes: the output dialog, the preview window, the printer or a PDF file.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

#include "platform/report/output_dialog.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"

namespace lumera::report {

namespace {

// The small window that tells which page is being made or printed.
class StatusWindow {
 public:
  StatusWindow(QWidget* parent, const QString& pattern) : pattern_(pattern) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    dlg_ = std::make_unique<QDialog>(parent);
    dlg_->setWindowTitle(QStringLiteral("Report Status"));
    dlg_->setObjectName(QStringLiteral("ReportStatus"));
    auto* lay = new QVBoxLayout(dlg_.get());
    label_ = new QLabel(dlg_.get());
    label_->setMinimumWidth(260);
    lay->addWidget(label_);
    dlg_->show();
  }
  void page(int n) {
    if (!dlg_) return;
    label_->setText(QString(pattern_).replace(QStringLiteral("%p"), QString::number(n)));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  void setPattern(const QString& p) { pattern_ = p; }

 private:
  QString pattern_;
  std::unique_ptr<QDialog> dlg_;
  QLabel* label_ = nullptr;
};

void preparePrinter(QPrinter& printer, const Report& r) {
  const Page& first = r.pages.first();
  printer.setFullPage(true);
  printer.setDocName(QStringLiteral("ReportPrinter Report"));
  printer.setPageLayout(QPageLayout(QPageSize(first.paper), first.orientation, QMarginsF(0, 0, 0, 0)));
}

int toPdf(const Project& pr, const QString& name, const Data& data, const QString& file, StatusWindow* status) {
  if (file.isEmpty()) throw Error(QStringLiteral("PDFファイル名が指定されていません"));
  const QFileInfo fi(file);
  if (!fi.absoluteDir().exists())
    throw Error(QStringLiteral("PDFファイルの保存先フォルダがありません: ") + fi.absolutePath());
  // The report is made into a temporary file first, so a failure never leaves half a PDF under
  // the chosen name.
  const QString tmp = fi.absoluteFilePath() + QStringLiteral(".part");
  QFile::remove(tmp);
  {
    QPdfWriter w(tmp);
    w.setResolution(600);
    w.setCreator(QStringLiteral("Lumera"));
    w.setTitle(name);
    try {
      pr.Render(name, data, &w, [&](int p) {
        if (status) status->page(p);
      });
    } catch (...) {
      QFile::remove(tmp);
      throw;
    }
  }
  if (QFileInfo(tmp).size() == 0) {
    QFile::remove(tmp);
    throw Error(QStringLiteral("PDFファイルを書き込めません: ") + file);
  }
  QFile::remove(file);
  if (!QFile::rename(tmp, file)) {
    QFile::remove(tmp);
    throw Error(QStringLiteral("PDFファイルを書き込めません: ") + file);
  }
  return 0;
}

// The printer's own dialog as a report allows it; plan forms print one single-sided copy, so
// their dialog hides the copies and the duplex choices and the printer is set to that.
int askPrinter(QPrinter& printer, const Output& out, QWidget* parent) {
  QPrintDialog dlg(&printer, parent);
  LimitPrintDialog(dlg, out.copiesAndDuplex);
  const int rc = dlg.exec();
  if (!out.copiesAndDuplex) {
    printer.setCopyCount(1);
    printer.setCollateCopies(false);
    printer.setDuplex(QPrinter::DuplexNone);
  }
  return rc;
}

int toPrinter(const Project& pr, const QString& name, const Data& data, QPrinter& printer, QWidget* parent) {
  StatusWindow status(parent, QStringLiteral("Printing page %p"));
  pr.Render(name, data, &printer, [&](int p) { status.page(p); });
  return 0;
}

int toPreview(const Project& pr, const QString& name, const Data& data, QPrinter& printer, QWidget* parent) {
  // Layout failures show as an error, not as an empty preview.
  pr.Paginate(name, data, &printer);
  QPrintPreviewDialog dlg(&printer, parent);
  dlg.setWindowTitle(QStringLiteral("Report Preview"));
  QString failure;
  // No status window here: the preview draws its pages while it is being shown, and letting
  // events through at that moment could close it before its own event loop runs.
  QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* p) {
    try {
      pr.Render(name, data, p);
    } catch (const Error& e) {
      failure = e.message();
    } catch (const db::Error& e) {
      failure = e.message();
    }
  });
  if (auto* w = dlg.findChild<QPrintPreviewWidget*>()) {
    w->setZoomMode(QPrintPreviewWidget::CustomZoom);
    w->setZoomFactor(1.0);
  }
  // The toolbar's fit buttons would otherwise still show "fit page" pressed at 100 %.
  for (QAction* a : dlg.findChildren<QAction*>()) {
    if (!a->isCheckable() || !a->objectName().startsWith(QLatin1String("fit"))) continue;
    if (QActionGroup* g = a->actionGroup()) g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    a->setChecked(false);
  }
  // Without a window manager (kiosk sessions) the maximised state alone leaves the window at its
  // small default size: it takes the screen's free area first.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    dlg.setGeometry(screen->availableGeometry());
  dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
  dlg.exec();
  if (!failure.isEmpty()) throw Error(failure);
  return 0;
}

}  // namespace

namespace {

// Qt's print dialog has no option for the copies and duplex choices: its own group boxes are
// hidden by their names, again whenever the dialog is shown (showing it refreshes its widgets).
class HideCopiesAndDuplex : public QObject {
 public:
  using QObject::QObject;
  static void apply(QWidget* dlg) {
    if (QWidget* copies = dlg->findChild<QWidget*>(QStringLiteral("copies"))) {
      copies->setEnabled(false);
      if (QWidget* group = copies->parentWidget(); group && group != dlg) group->hide();
    }
    if (QWidget* duplex = dlg->findChild<QWidget*>(QStringLiteral("duplex"))) {
      duplex->setEnabled(false);
      duplex->hide();
    }
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && watched->isWidgetType()) apply(static_cast<QWidget*>(watched));
    return false;
  }
};

}  // namespace

void LimitPrintDialog(QPrintDialog& dlg, bool copiesAndDuplex) {
  dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
  dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dlg.setOption(QAbstractPrintDialog::PrintCollateCopies, copiesAndDuplex);
  if (copiesAndDuplex) return;
  dlg.installEventFilter(new HideCopiesAndDuplex(&dlg));
  HideCopiesAndDuplex::apply(&dlg);
}

OutputOptionsDialog::OutputOptionsDialog(QPrinter* printer, const Output& out, QWidget* parent)
    : QDialog(parent), printer_(printer), copiesAndDuplex_(out.copiesAndDuplex) {
  setWindowTitle(QStringLiteral("Output Options"));
  setObjectName(QStringLiteral("OutputOptions"));
  auto* lay = new QVBoxLayout(this);
  auto* box = new QGroupBox(QStringLiteral("出力先"), this);
  auto* bl = new QVBoxLayout(box);
  preview_ = new QRadioButton(QStringLiteral("プレビュー"), box);
  preview_->setObjectName(QStringLiteral("RadioPreview"));
  printerButton_ = new QRadioButton(QStringLiteral("プリンタ"), box);
  printerButton_->setObjectName(QStringLiteral("RadioPrinter"));
  file_ = new QRadioButton(QStringLiteral("ファイル (PDF)"), box);
  file_->setObjectName(QStringLiteral("RadioFile"));
  preview_->setChecked(true);
  bl->addWidget(preview_);
  bl->addWidget(printerButton_);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file_);
  fileName_ = new QLineEdit(box);
  fileName_->setObjectName(QStringLiteral("EditFileName"));
  // Wide enough to read a path to a document folder.
  fileName_->setMinimumWidth(fileName_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 64);
  fileRow->addWidget(fileName_, 1);
  auto* browse = new QPushButton(QStringLiteral("参照..."), box);
  fileRow->addWidget(browse);
  bl->addLayout(fileRow);
  lay->addWidget(box);

  auto* setup = new QPushButton(QStringLiteral("プリンタの設定..."), this);
  setup->setObjectName(QStringLiteral("ButtonPrinterSetup"));
  setup->setEnabled(!QPrinterInfo::availablePrinterNames().isEmpty());
  printerButton_->setEnabled(setup->isEnabled());
  lay->addWidget(setup);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  lay->addWidget(buttons);

  auto syncFile = [this, browse] {
    fileName_->setEnabled(file_->isChecked());
    browse->setEnabled(file_->isChecked());
  };
  syncFile();
  connect(file_, &QRadioButton::toggled, this, syncFile);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("PDFファイル"), fileName_->text(),
                                                   QStringLiteral("PDF (*.pdf)"));
    if (!f.isEmpty()) fileName_->setText(f);
  });
  connect(setup, &QPushButton::clicked, this, [this] {
    Output limits;
    limits.copiesAndDuplex = copiesAndDuplex_;
    if (askPrinter(*printer_, limits, this) == QDialog::Accepted) printerButton_->setChecked(true);
  });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (file_->isChecked() && fileName_->text().trimmed().isEmpty()) {
      const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("PDFファイル"), QString(),
                                                     QStringLiteral("PDF (*.pdf)"));
      if (f.isEmpty()) return;
      fileName_->setText(f);
    }
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

Destination OutputOptionsDialog::destination() const {
  if (printerButton_->isChecked()) return Destination::Printer;
  if (file_->isChecked()) return Destination::Pdf;
  return Destination::Preview;
}

QString OutputOptionsDialog::fileName() const {
  QString f = fileName_->text().trimmed();
  if (!f.isEmpty() && QFileInfo(f).suffix().isEmpty()) f += QStringLiteral(".pdf");
  return f;
}

int Project::Execute(const QString& ReportName, const Data& data, const Output& out) {
  try {
    if (!open_) throw Error(QStringLiteral("帳票レイアウトファイルが開かれていません"));
    const Report* r = FindReport(ReportName);
    if (!r) throw Error(QStringLiteral("帳票 %1 が帳票レイアウト %2 にありません").arg(ReportName, fileName_));
    Destination dest = out.destination;
    QString file = out.pdfFile;
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, *r);
    if (dest == Destination::Ask) {
      OutputOptionsDialog dlg(&printer, out, out.parent);
      if (dlg.exec() != QDialog::Accepted) return 0;
      dest = dlg.destination();
      file = dlg.fileName();
      preparePrinter(printer, *r);
      if (!out.copiesAndDuplex) {
        // preparePrinter keeps what the printer setup chose; the plan forms still print once.
        printer.setCopyCount(1);
        printer.setDuplex(QPrinter::DuplexNone);
      }
      if (dest == Destination::Pdf) {
        {
          StatusWindow status(out.parent, QStringLiteral("Generating page %p"));
          toPdf(*this, ReportName, data, file, &status);
        }
        // Nothing on the screen shows a file being written: the user is told where it went.
        ui::Dialogs::information(out.parent, QStringLiteral("PDFファイルに出力しました。\n") +
                                                 QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
        return 0;
      }
      if (dest == Destination::Printer) return toPrinter(*this, ReportName, data, printer, out.parent);
    }
    switch (dest) {
      case Destination::Pdf: return toPdf(*this, ReportName, data, file, nullptr);
      case Destination::Printer: {
        if (QPrinterInfo::availablePrinterNames().isEmpty()) throw Error(QStringLiteral("使えるプリンタがありません"));
        if (askPrinter(printer, out, out.parent) != QDialog::Accepted) return 0;
        preparePrinter(printer, *r);
        return toPrinter(*this, ReportName, data, printer, out.parent);
      }
      case Destination::Preview: return toPreview(*this, ReportName, data, printer, out.parent);
      case Destination::Ask: break;
    }
    return 0;
  } catch (const Error& e) {
    ErrMsg = e.message();
    return -1;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int RunReport(const QString& ProjectFile, const QString& ReportName, const Data& data, const Output& out,
              QString* ErrMsg) {
  Project p;
  if (p.Open(ProjectFile) != 0 || p.Execute(ReportName, data, out) != 0) {
    if (ErrMsg) *ErrMsg = p.ErrMsg;
    return -1;
  }
  return 0;
}

}  // namespace lumera::report
