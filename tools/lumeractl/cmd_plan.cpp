// lumeractl plan dates: all 28 dates of a stored plan from one base date, as the editor's
// "日付一括設定" sets them, saved through the plan storage module. For batch work, such as moving
// the plans of a postponed operation list.
#include <QDate>

#include "careplot/PlanWork.h"
#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/PlanDates.h"
#include "tools/lumeractl/commands.h"
#include "tools/lumeractl/options.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;

namespace {

const QString kCommand = QStringLiteral("plan");

int planDates(const QStringList& args) {
  lumeractl::Options o(kCommand);
  o.positional(QStringLiteral("ID"))
      .requiredOption(QStringLiteral("--base"), QStringLiteral("YYYY-MM-DD"))
      .option(QStringLiteral("--day"), QStringLiteral("N"))
      .flag(QStringLiteral("--only-empty"))
      .option(QStringLiteral("--labels"), QStringLiteral("none|surgery|admission"));
  if (const int rc = o.parse(args); rc >= 0) return rc;

  // planId accepts both forms named in the message below and gives an empty string for anything
  // else.
  const QString id = lumeractl::planId(o.arg(0));
  if (id.isEmpty())
    return lumeractl::usageError(kCommand, QStringLiteral("看護計画は 0001001_1 か、一覧の表示どおり D_0001001_1_H の形で"
                                                          "指定してください: ") + o.arg(0));
  PlanDateSetting s;
  s.Base = QDate::fromString(o.value(QStringLiteral("--base")), QStringLiteral("yyyy-MM-dd"));
  if (!s.Base.isValid())
    return lumeractl::usageError(kCommand, QStringLiteral("--base は 2026-12-28 の形の日付です: ") +
                                               o.value(QStringLiteral("--base")));
  bool dayGiven = o.isSet(QStringLiteral("--day"));
  if (dayGiven) {
    bool ok = false;
    // Only the number's form is checked here; whether it lies between 1 and 28 is left to
    // CheckPlanDateSetting.
    s.BaseDay = o.value(QStringLiteral("--day")).toInt(&ok);
    if (!ok)
      return lumeractl::usageError(kCommand, QStringLiteral("--day は1～28の数字です: ") + o.value(QStringLiteral("--day")));
  }
  s.OnlyEmpty = o.isSet(QStringLiteral("--only-empty"));
  // Without --labels the value is "none", and the explanations are not changed.
  const QString labels = o.value(QStringLiteral("--labels"), QStringLiteral("none"));
  if (labels == QLatin1String("surgery")) {
    s.Labels = DayLabels::Surgery;
    // Only the surgery labels get a base label; admission labels leave BaseLabel as it was.
    s.BaseLabel = DefaultSurgeryLabel();
  } else if (labels == QLatin1String("admission")) {
    s.Labels = DayLabels::Admission;
  } else if (labels != QLatin1String("none")) {
    return lumeractl::usageError(kCommand, QStringLiteral("--labels は none（変更しない）, surgery（術前n日／手術日／術後n日目）, "
                                                          "admission（入院n日目）のどれかです: ") + labels);
  }
  // What can be told from the command line alone is refused before the plan is touched; the
  // base date is checked again below against the day the plan gives.
  if (dayGiven) {
    // This check runs only with --day, because without it BaseDay is known only once the plan's
    // header has been read.
    const QString wrong = CheckPlanDateSetting(s);
    if (!wrong.isEmpty()) {
      err() << "エラー: " << wrong << '\n';
      // It returns 2, the usage status, without the usage text.
      return 2;
    }
  }

  // The editor keeps its unsaved edits in the work tables this command loads the plan into.
  if (const QString busy = TLMKK::PlanInUse(id); !busy.isEmpty()) {
    err() << "エラー: " << busy << '\n';
    return 1;
  }
  // Made first: it finishes a save that a killed program left between its renames.
  TLMKK kk;
  // The plan exists only if its H table is found in the plan location.
  if (!AliasLocation(ConstDef::kAliasKango).exists(MakeTableNameH(id))) {
    err() << "エラー: 看護計画 " << id << " がありません\n";
    return 1;
  }
  // The stored plan is copied into the work tables; the header below and the later save both act
  // on those copies.
  if (kk.OpenOrgtoWKKK(id) != 0) {
    err() << "エラー: 看護計画を開けません: " << kk.ErrMsg << '\n';
    return 1;
  }
  TPlanHeader header(kk.Connection());
  if (header.Load() != 0) {
    err() << "エラー: " << header.ErrMsg << '\n';
    return 1;
  }
  // Per the usage text, the default is the day whose explanation is 手術日, or else day 1.
  if (!dayGiven) s.BaseDay = DefaultBaseDay(header.Values());
  if (const QString wrong = CheckPlanDateSetting(s); !wrong.isEmpty()) {
    err() << "エラー: " << wrong << '\n';
    return 2;
  }
  // The map holds QDate values for dates and strings for explanations, and the type decides which
  // counter a change goes to. Each comparison adds 1 only when the stored value differs.
  const QVariantMap values = PlanDateValues(s, header.Values());
  int dates = 0, texts = 0;
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
    if (it.value().typeId() == QMetaType::QDate)
      dates += header.Date(it.key()) != it.value().toDate();
    else
      texts += header.Text(it.key()) != it.value().toString();
  }
  const QString range = QStringLiteral("第1日 %1 ～ 第28日 %2（基準日 第%3日 %4）")
                            .arg(PlanDayText(PlanDayDate(s, 1)), PlanDayText(PlanDayDate(s, 28)))
                            .arg(s.BaseDay)
                            .arg(PlanDayText(s.Base));
  // When nothing differs, nothing is written, and the range is still shown.
  if (dates == 0 && texts == 0) {
    out() << id << ": 変更はありません。" << range << '\n';
    return 0;
  }
  // SetValues changes only the work tables; SetWKKKtoOrg then writes them back to the stored plan.
  if (!header.SetValues(values)) {
    err() << "エラー: " << header.ErrMsg << '\n';
    return 1;
  }
  if (kk.SetWKKKtoOrg() != 0) {
    err() << "エラー: テーブル更新でエラー発生(SetWKKKtoOrg)：" << kk.ErrMsg << '\n';
    return 1;
  }
  out() << id << ": " << range << '\n'
        << "日付 " << dates << " 日、日付説明 " << texts << " 日を変更して保存しました。\n";
  return 0;
}

int cmdPlan(const QStringList& args) {
  // The only subcommand is "dates".
  return lumeractl::runSubcommand(kCommand, args, {{QStringLiteral("dates"), planDates}});
}

const bool registered = lumeractl::Register(
    QStringLiteral("plan"),
    QStringLiteral("lumeractl plan dates ID --base YYYY-MM-DD [--day N] [--only-empty] [--labels none|surgery|admission]\n"
                   "                                 set the 28 dates of a stored plan to consecutive days, day N\n"
                   "                                 (default: the day explained as 手術日, else 1) on the base date;\n"
                   "                                 --only-empty keeps dates and explanations already set; --labels\n"
                   "                                 fills the explanations: 術前n日/手術日/術後n日目 or 入院n日目.\n"
                   "                                 Refused while a plan editor is open"),
    cmdPlan);

}  // namespace
