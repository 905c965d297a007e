// lumeractl print: a stored plan in one of its four forms, the plan list or the patient list, to
// a PDF file.
#include <QFileInfo>

#include "careplot/print/LM_KKListPrint.h"
#include "careplot/print/LM_KKPrint.h"
#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/LMKangoRizirerList.h"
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

// The plan list as the plan program prints it: the same search, the same condition text.
int printPlans(QStringList args) {
  QString search, pdf;
  bool searched = false;
  while (!args.isEmpty()) {
    const QString a = args.takeFirst();
    if (a == QLatin1String("--search") && !args.isEmpty() && !searched) {
      search = args.takeFirst();
      searched = true;
    } else if (a == QLatin1String("--pdf") && !args.isEmpty()) {
      pdf = args.takeFirst();
    } else {
      return usage();
    }
  }
  if (pdf.isEmpty()) return usage();

  // The list window's search items: the field searched and the words the printout names it by.
  struct Item {
    const char* field;
    const char* caption;
  };
  static const Item items[] = {{"Path", "パス名"},
                               {"KanjaName", "患者名"},
                               {"SakuseiSha", "作成者"},
                               {"Doctor", "医師名"},
                               {"Nurse", "看護師名"}};
  const Item* item = nullptr;
  QString key;
  if (searched) {
    const qsizetype eq = search.indexOf(QLatin1Char('='));
    const QString name = search.left(eq);
    for (const Item& i : items)
      if (eq > 0 && (name == QLatin1String(i.field) || name == QString::fromUtf8(i.caption))) item = &i;
    if (!item) {
      err() << "エラー: 検索項目は Path, KanjaName, SakuseiSha, Doctor, Nurse のいずれかを"
               " 項目=キーワード で指定してください: "
            << search << '\n';
      return 2;
    }
    key = search.mid(eq + 1).trimmed();
    if (key.isEmpty()) {
      err() << "エラー: あいまい検索エラー：検索対象キーワードを入力してください\n";
      return 2;
    }
  }

  TLMKKList list;
  if (list.MakeListKango() != 0) {
    err() << "エラー: 看護計画一覧表示エラー：" << list.ErrMsg << '\n';
    return 1;
  }
  if (item && list.SearchList(QString::fromUtf8(item->field), key) != 0) {
    err() << "エラー: あいまい検索エラー：" << list.ErrMsg << '\n';
    return 1;
  }
  const QString condition =
      item ? QString::fromUtf8(item->caption) + QStringLiteral(" に ") + key + QStringLiteral(" を含む")
           : QStringLiteral("全件");
  // As in the window, a condition that cannot be stored does not stop the print.
  if (list.SetPrintInfo(condition) != 0) err() << "注意: 情報セット:" << list.ErrMsg << '\n';
  const report::Output o{report::Destination::Pdf, QFileInfo(pdf).absoluteFilePath(), nullptr};
  if (PrintPlanList(list, o) != 0) {
    err() << "エラー: 印刷エラー:" << list.ErrMsg << '\n';
    return 1;
  }
  out() << o.pdfFile << '\n' << list.Select().size() << " 件\n";
  return 0;
}

int cmdPrint(QStringList args) {
  if (args.value(0) == QLatin1String("patients")) return printPatients(args.mid(1));
  if (args.value(0) == QLatin1String("plans")) return printPlans(args.mid(1));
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
                   "  lumeractl print plans [--search FIELD=KEY] --pdf FILE\n"
                   "                                 print the plan list, all plans or those whose FIELD\n"
                   "                                 (Path, KanjaName, SakuseiSha, Doctor or Nurse) contains KEY\n"
                   "  lumeractl print patients [--order kana|number] --pdf FILE\n"
                   "                                 print the patient list"),
    cmdPrint);

}  // namespace
