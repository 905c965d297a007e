// lumeractl print: a stored plan in one of its four forms, or the patient list, to a PDF file.
#include <QFileInfo>

#include "careplot/print/LM_KKPrint.h"
#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/LM_Kanja.h"
#include "rosterly/LM_KanjaList.h"
#include "tools/lumeractl/commands.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;
using lumeractl::usage;

namespace {

// The patient list in the order the patient program would show it.
int printPatients(QStringList args) {
  QString order = QStringLiteral("kana"), pdf;
  while (!args.isEmpty()) {
    const QString a = args.takeFirst();
    if (a == QLatin1String("--order") && !args.isEmpty()) order = args.takeFirst();
    else if (a == QLatin1String("--pdf") && !args.isEmpty()) pdf = args.takeFirst();
    else return usage();
  }
  if (pdf.isEmpty() || (order != QLatin1String("kana") && order != QLatin1String("number"))) return usage();
  TLMCKanjaList list;
  if (list.LoadList() != 0 || (order == QLatin1String("kana") ? list.SortByKana() : list.SortByKanjaNO()) != 0) {
    err() << "エラー: 患者データロードエラー：" << list.ErrMsg << '\n';
    return 1;
  }
  report::Output o;
  o.destination = report::Destination::Pdf;
  o.pdfFile = QFileInfo(pdf).absoluteFilePath();
  if (list.PrintList(o) != 0) {
    err() << "エラー: 患者データ印刷エラー：" << list.ErrMsg << '\n';
    return 1;
  }
  out() << o.pdfFile << '\n';
  return 0;
}

int cmdPrint(QStringList args) {
  if (args.value(0) == QLatin1String("patients")) return printPatients(args.mid(1));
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
                   "                                 print a stored plan (patient A4, compact A4, B4 or staff form)\n"
                   "  lumeractl print patients [--order kana|number] --pdf FILE\n"
                   "                                 print the patient list"),
    cmdPrint);

}  // namespace
