// lumeractl print plan: a stored plan printed to a PDF file in one of its four forms.
#include <QFileInfo>

#include "careplot/print/LM_KKPrint.h"
#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/LM_Kanja.h"
#include "tools/lumeractl/commands.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;
using lumeractl::usage;

namespace {

int cmdPrint(QStringList args) {
  if (args.value(0) != QLatin1String("plan")) return usage();
  args.removeFirst();
  QString form, pdf, id;
  while (!args.isEmpty()) {
    const QString a = args.takeFirst();
    if (a == QLatin1String("--form") && !args.isEmpty()) form = args.takeFirst();
    else if (a == QLatin1String("--pdf") && !args.isEmpty()) pdf = args.takeFirst();
    else if (!a.startsWith(QLatin1String("--")) && id.isEmpty()) id = a;
    else return usage();
  }
  static const QStringList forms = {QStringLiteral("A4"), QStringLiteral("A4S"), QStringLiteral("B4"), QStringLiteral("staff")};
  if (id.isEmpty() || pdf.isEmpty() || !forms.contains(form)) return usage();

  TLMKK kk;
  if (!AliasLocation(ConstDef::kAliasKango).exists(MakeTableNameH(id))) {
    err() << "エラー: 看護計画 " << id << " がありません\n";
    return 1;
  }
  if (kk.OpenOrgtoWKKK(id) != 0) {
    err() << "エラー: 看護計画を開けません: " << kk.ErrMsg << '\n';
    return 1;
  }
  // The patient's name as the editor shows it; a plan whose patient was deleted prints without.
  QString name;
  {
    TLMCKanja kanja;
    if (kanja.FindKanja(KanjaCDFromTableID(id)) == 0) name = kanja.GetShimei();
    else err() << "注意: " << kanja.ErrMsg << '\n';
    kanja.ClearKanja();
  }
  if (kk.SetKanjaName(name) != 0) {
    err() << "エラー: " << kk.ErrMsg << '\n';
    return 1;
  }

  TLMCKKPrint print;
  print.Output.destination = report::Destination::Pdf;
  print.Output.pdfFile = QFileInfo(pdf).absoluteFilePath();
  int rc = -1;
  if (form == QLatin1String("A4")) rc = print.PrintKanjaA4();
  else if (form == QLatin1String("A4S")) rc = print.PrintKanjaA4Small();
  else if (form == QLatin1String("B4")) rc = print.PrintKanjaB4();
  else rc = print.PrintShokuin();
  if (rc != 0) {
    err() << "印刷エラー:" << print.ErrMsg << '\n';
    return 1;
  }
  out() << print.Output.pdfFile << '\n';
  return 0;
}

const bool registered = lumeractl::Register(
    QStringLiteral("print"),
    QStringLiteral("lumeractl print plan TABLEID --form A4|A4S|B4|staff --pdf FILE\n"
                   "                                 print a stored plan (patient A4, compact A4, B4 or staff form)"),
    cmdPrint);

}  // namespace
