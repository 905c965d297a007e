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
#include "tools/lumeractl/options.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;

namespace {

const QString kCommand = QStringLiteral("print");

// The patient list in the order the patient program would show it.
int printPatients(const QStringList& args) {
  lumeractl::Options o(kCommand);
  o.option(QStringLiteral("--order"), QStringLiteral("kana|number")).requiredOption(QStringLiteral("--pdf"), QStringLiteral("FILE"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  // Without --order, the list is sorted by kana.
  const QString order = o.value(QStringLiteral("--order"), QStringLiteral("kana")), pdf = o.value(QStringLiteral("--pdf"));
  if (order != QLatin1String("kana") && order != QLatin1String("number"))
    return lumeractl::usageError(kCommand, QStringLiteral("--order は kana（五十音順）か number（患者番号順）です: ") + order);
  TLMCKanjaList list;
  // A sort is done only if the load succeeded; both failures give the same message.
  if (list.LoadList() != 0 || (order == QLatin1String("kana") ? list.SortByKana() : list.SortByKanjaNO()) != 0) {
    err() << "エラー: 患者データロードエラー：" << list.ErrMsg << '\n';
    return 1;
  }
  report::Output dest;
  dest.destination = report::Destination::Pdf;
  // The path is made absolute, so the line printed at the end names the file whatever the working
  // folder.
  dest.pdfFile = QFileInfo(pdf).absoluteFilePath();
  if (list.PrintList(dest) != 0) {
    err() << "エラー: 患者データ印刷エラー：" << list.ErrMsg << '\n';
    return 1;
  }
  out() << dest.pdfFile << '\n';
  return 0;
}

// The plan list as the plan program prints it: the same search, the same condition text.
int printPlans(const QStringList& args) {
  lumeractl::Options o(kCommand);
  o.option(QStringLiteral("--search"), QStringLiteral("FIELD=KEY")).requiredOption(QStringLiteral("--pdf"), QStringLiteral("FILE"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const bool searched = o.isSet(QStringLiteral("--search"));
  const QString search = o.value(QStringLiteral("--search")), pdf = o.value(QStringLiteral("--pdf"));

  // The list window's search items: the field searched and the words the printout names it by.
  struct Item {
    const char* field;
    const char* caption;
  };
  // A search may name an item by its field or by its caption, so "Doctor=…" and "医師名=…" both work.
  static const Item items[] = {{"Path", "パス名"},
                               {"KanjaName", "患者名"},
                               {"SakuseiSha", "作成者"},
                               {"Doctor", "医師名"},
                               {"Nurse", "看護師名"}};
  const Item* item = nullptr;
  QString key;
  if (searched) {
    // With no '=' in the text, indexOf gives -1, left(-1) is the whole text, and eq > 0 fails. An
    // empty name as in "=abc" fails too. For "Doctor=山田", eq is 6, the name is Doctor and the key
    // is 山田.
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
    // The key is trimmed, so "Path= " leaves an empty key and is refused.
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
  if (!list.KanjaErrMsg.isEmpty()) err() << "注意: " << list.KanjaErrMsg << '\n';
  // The list is narrowed only when a search was given; otherwise every plan is printed.
  if (item && list.SearchList(QString::fromUtf8(item->field), key) != 0) {
    err() << "エラー: あいまい検索エラー：" << list.ErrMsg << '\n';
    return 1;
  }
  // This text is what the printout shows as its condition, for example "医師名 に 山田 を含む".
  const QString condition =
      item ? QString::fromUtf8(item->caption) + QStringLiteral(" に ") + key + QStringLiteral(" を含む")
           : QStringLiteral("全件");
  // As in the window, a condition that cannot be stored does not stop the print.
  if (list.SetPrintInfo(condition) != 0) err() << "注意: 情報セット:" << list.ErrMsg << '\n';
  // The third member of the output is left null.
  const report::Output dest{report::Destination::Pdf, QFileInfo(pdf).absoluteFilePath(), nullptr};
  if (PrintPlanList(list, dest) != 0) {
    err() << "エラー: 印刷エラー:" << list.ErrMsg << '\n';
    return 1;
  }
  // The count is the size of the list after the search, which is what was printed.
  out() << dest.pdfFile << '\n' << list.Select().size() << " 件\n";
  return 0;
}

int printPlan(const QStringList& args) {
  lumeractl::Options o(kCommand);
  o.positional(QStringLiteral("ID"))
      .requiredOption(QStringLiteral("--form"), QStringLiteral("A4|A4S|B4|staff"))
      .requiredOption(QStringLiteral("--pdf"), QStringLiteral("FILE"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const QString form = o.value(QStringLiteral("--form")), pdf = o.value(QStringLiteral("--pdf"));
  static const QStringList forms = {QStringLiteral("A4"), QStringLiteral("A4S"), QStringLiteral("B4"), QStringLiteral("staff")};
  // The form is checked before the ID, so a wrong form is reported first.
  if (!forms.contains(form))
    return lumeractl::usageError(kCommand, QStringLiteral("--form は A4（患者向け A4）, A4S（A4 小）, B4（患者向け B4）, "
                                                          "staff（職員向け）のどれかです: ") + form);
  const QString id = lumeractl::planId(o.arg(0));
  if (id.isEmpty())
    return lumeractl::usageError(kCommand, QStringLiteral("看護計画は 0001001_1 か、一覧の表示どおり D_0001001_1_H の形で"
                                                          "指定してください: ") + o.arg(0));

  // The plan is loaded into the work tables, where an open editor keeps its unsaved edits.
  if (const QString busy = TLMKK::PlanInUse(id); !busy.isEmpty()) {
    err() << "エラー: " << busy << '\n';
    return 1;
  }
  // Made first: it finishes a save that a killed program left between its renames.
  TLMKK kk;
  if (!AliasLocation(ConstDef::kAliasKango).exists(MakeTableNameH(id))) {
    err() << "エラー: 看護計画 " << id << " がありません\n";
    return 1;
  }
  // This open differs from the one in plan dates only by the extra true argument.
  if (kk.OpenOrgtoWKKK(id, true) != 0) {
    err() << "エラー: 看護計画を開けません: " << kk.ErrMsg << '\n';
    return 1;
  }
  // The patient's name as the editor shows it; a plan whose patient was deleted prints without.
  QString name;
  {
    TLMCKanja kanja;
    // The patient number is taken from the plan ID.
    if (kanja.FindKanja(KanjaCDFromTableID(id)) == 0) name = kanja.GetShimei();
    else err() << "注意: " << kanja.ErrMsg << '\n';
    kanja.ClearKanja();
  }
  // The name is set even when it is empty, which is how a plan whose patient was deleted is
  // printed.
  if (kk.SetKanjaName(name) != 0) {
    err() << "エラー: " << kk.ErrMsg << '\n';
    return 1;
  }

  TLMCKKPrint print;
  print.Output.destination = report::Destination::Pdf;
  print.Output.pdfFile = QFileInfo(pdf).absoluteFilePath();
  int rc = -1;
  // Any form other than A4, A4S or B4 reaching this chain is "staff", since the list above allows
  // only those four.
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

int cmdPrint(const QStringList& args) {
  // "plan", "plans" and "patients" each choose their own printer; all three write a PDF.
  return lumeractl::runSubcommand(kCommand, args,
                                  {{QStringLiteral("plan"), printPlan},
                                   {QStringLiteral("plans"), printPlans},
                                   {QStringLiteral("patients"), printPatients}});
}

// Registration runs during static initialization, like the other command files.
const bool registered = lumeractl::Register(
    QStringLiteral("print"),
    QStringLiteral("lumeractl print plan ID --form A4|A4S|B4|staff --pdf FILE\n"
                   "                                 print a stored plan (patient A4, compact A4, B4 or staff form);\n"
                   "                                 ID as the plan list shows it (D_0001001_1_H) or 0001001_1\n"
                   "  lumeractl print plans [--search FIELD=KEY] --pdf FILE\n"
                   "                                 print the plan list, all plans or those whose FIELD\n"
                   "                                 (Path, KanjaName, SakuseiSha, Doctor or Nurse) contains KEY\n"
                   "  lumeractl print patients [--order kana|number] --pdf FILE\n"
                   "                                 print the patient list"),
    cmdPrint);

}  // namespace
