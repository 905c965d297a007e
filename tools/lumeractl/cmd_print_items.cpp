// lumeractl print items: the care item list of the masters, as the care item program prints it,
// to a PDF file.
#include <QFileInfo>

#include "common/WorkTableModel.h"
#include "itemwell/LM_Komoku.h"
#include "tools/lumeractl/commands.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;
using lumeractl::usage;

namespace {

// Accepts exactly one "--pdf FILE" and nothing else. A second --pdf, a --pdf with no value after
// it, or any other word prints the usage of every command and returns 2.
int cmdPrintItems(QStringList args) {
  QString pdf;
  while (!args.isEmpty()) {
    const QString a = args.takeFirst();
    if (a == QLatin1String("--pdf") && !args.isEmpty() && pdf.isEmpty()) pdf = args.takeFirst();
    else return usage();
  }
  if (pdf.isEmpty()) return usage();
  TLMCKomoku komoku;
  // The masters are loaded into the work table first, because the list is printed from it. A
  // nonzero result ends the command with exit 1 and the object's ErrMsg.
  if (komoku.LoadMasterToWork() != 0) {
    err() << "エラー: 項目/詳細マスタ：読み込みエラー " << komoku.ErrMsg << '\n';
    return 1;
  }
  komoku.Output.destination = report::Destination::Pdf;
  // A relative FILE is made absolute against the current directory, so the path printed at the end
  // is the one written.
  komoku.Output.pdfFile = QFileInfo(pdf).absoluteFilePath();
  if (komoku.PrintKomokuList() != 0) {
    err() << "エラー: 項目データ印刷エラー：" << komoku.ErrMsg << '\n';
    return 1;
  }
  out() << komoku.Output.pdfFile << '\n' << komoku.WK_Komoku()->rowCount() << " 項目\n";
  return 0;
}

const bool registered = lumeractl::Register(
    QStringLiteral("print items"),
    QStringLiteral("lumeractl print items --pdf FILE   print the care item list of the masters"), cmdPrintItems);

}  // namespace
