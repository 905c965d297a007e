// lumeractl plans: the stored plans, as the plan list builds them.
#include <QDate>

#include "common/CommonFunc.h"
#include "common/LMKangoRizirerList.h"
#include "tools/lumeractl/commands.h"
#include "tools/lumeractl/options.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;

namespace {

// A null date gives an empty field, so the tab-separated columns stay aligned.
QString date(const db::Rows& r, int row, const char* field) {
  const QVariant v = r.value(row, QString::fromUtf8(field));
  return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
}

int cmdPlans(const QStringList& args) {
  if (const int rc = lumeractl::Options(QStringLiteral("plans")).parse(args); rc >= 0) return rc;
  TLMKKList list;
  if (list.MakeListKango() != 0) {
    err() << "エラー: " << list.ErrMsg << '\n';
    return 1;
  }
  // A patient-data problem is shown as a warning, and the list is still printed.
  if (!list.KanjaErrMsg.isEmpty()) err() << "注意: " << list.KanjaErrMsg << '\n';
  const db::Rows& r = list.Select();
  out() << "ID\tパス名\t患者番号\t患者名\t作成日\t更新日\t入院日\t退院予定日\t退院日\n";
  for (int i = 0; i < r.size(); ++i) {
    // The stored table name is shown as the plan's ID, the form that the other commands accept.
    out() << TableIDFromName(r.value(i, QStringLiteral("TableName")).toString()) << '\t'
          << r.value(i, QStringLiteral("Path")).toString() << '\t' << r.value(i, QStringLiteral("KanjaCD")).toString()
          << '\t' << r.value(i, QStringLiteral("KanjaName")).toString() << '\t' << date(r, i, "SakuseiBi") << '\t'
          << date(r, i, "KoshinBi") << '\t' << date(r, i, "NyuinBi") << '\t' << date(r, i, "TaiinYoteiBi") << '\t'
          << date(r, i, "TaiinBi") << '\n';
  }
  // The count goes after the rows, so the table can be read up to the last line.
  out() << r.size() << " 件\n";
  return 0;
}

const bool registered = lumeractl::Register(
    "plans", "lumeractl plans                  list the stored plans (id, path name, patient, dates)", cmdPlans);

}  // namespace
