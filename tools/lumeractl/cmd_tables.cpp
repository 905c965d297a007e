// lumeractl init, tables, check: set up an installation and look at its tables.
#include <QCollator>

#include <algorithm>

#include "common/CommonFunc.h"
#include "common/FuncGetPath.h"
#include "common/SelectBackUpDate.h"
#include "common/Install.h"
#include "common/Schemas.h"
#include "platform/db/db.h"
#include "tools/lumeractl/commands.h"
#include "tools/lumeractl/options.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;

namespace {

int cmdInit(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("init"));
  o.flag(QStringLiteral("--demo")).flag(QStringLiteral("--switch")).optionalPositional(QStringLiteral("ROOT"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const bool demo = o.isSet(QStringLiteral("--demo"));
  const QString root = o.args().isEmpty() ? DefaultInstallRoot() : o.arg(0);
  if (!o.isSet(QStringLiteral("--switch"))) {
    const QString current = OtherInstallationWithData(root);
    if (!current.isEmpty()) {
      err() << "エラー: エイリアス LUMERA / LUMERA_KANGO はデータのあるインストール先 " << current
            << " を指しています。" << root << " に切り替えると、どのプログラムからもそのデータが見えなくなります。"
               "切り替えるときは --switch を付けてください。\n";
      return 1;
    }
  }
  QString msg;
  QStringList log;
  int rc = CreateInstallation(root, demo, &msg, &log);
  // The manual follows the programs: a set-up run again after an upgrade brings the new one.
  if (rc == 0) rc = InstallManual(root, &msg, &log);
  for (const auto& l : log) out() << l << '\n';
  if (rc != 0) {
    err() << "エラー: " << msg << '\n';
    return 1;
  }
  out() << "インストール先: " << root << '\n';
  return 0;
}

QStringList sortedTables(const db::Location& loc) {
  QStringList t = loc.tables();
  QCollator coll;
  coll.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(t.begin(), t.end(), [&](const QString& a, const QString& b) { return coll.compare(a, b) < 0; });
  return t;
}

int cmdTables(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("tables"));
  if (const int rc = o.positional(QStringLiteral("ALIAS")).parse(args); rc >= 0) return rc;
  const db::Location loc = AliasLocation(o.arg(0));
  db::Connection c(loc);
  for (const QString& t : sortedTables(loc)) {
    QString count;
    try {
      count = QString::number(c.query(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(t)).value(0, 0).toLongLong());
    } catch (const db::Error& e) {
      count = QStringLiteral("読めません: ") + e.message();
    }
    out() << t << '\t' << count << '\n';
  }
  return 0;
}

// The structure a table of the location must have: its own, or its template's for a plan table.
const db::TableDef* expectedStructure(const QString& table) {
  if (const db::TableDef* d = Schemas::Find(table)) return d;
  if (table.startsWith(QLatin1String("D_"))) {
    if (table.endsWith(QLatin1String("_H"))) return &Schemas::PlanHeader();
    if (table.endsWith(QLatin1String("_D"))) return &Schemas::PlanDays();
    if (table.endsWith(QLatin1String("_R"))) return &Schemas::PlanRows();
    if (table.endsWith(QLatin1String("_C"))) return &Schemas::PlanCells();
  }
  return nullptr;
}

int cmdCheck(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("check"));
  o.flag(QStringLiteral("--repair"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const bool repair = o.isSet(QStringLiteral("--repair"));
  int problems = 0;
  int checked = 0;
  // Debris of killed programs first: a finished grouped replacement changes what is checked.
  for (const QString& l : SweepInterruptedWork()) out() << l << '\n';
  for (const auto& [alias, list] : {std::pair{QStringLiteral("LUMERA"), &Schemas::MasterLocationTables()},
                                    std::pair{QStringLiteral("LUMERA_KANGO"), &Schemas::KangoLocationTables()}}) {
    db::Location loc;
    try {
      loc = AliasLocation(alias);
    } catch (const db::Error& e) {
      out() << alias << ": " << e.message() << '\n';
      ++problems;
      continue;
    }
    for (const QString& e : loc.irregularTables()) {
      out() << alias << '/' << e << ": 通常のファイルではないため、テーブルとして使えません\n";
      ++problems;
    }
    for (const db::TableDef& d : *list)
      if (!loc.exists(d.name)) {
        out() << alias << '/' << d.name << ": テーブルがありません\n";
        ++problems;
      }
    for (const QString& t : sortedTables(loc)) {
      const db::TableDef* expected = alias == QLatin1String("LUMERA") && t.startsWith(QLatin1String("D_項目"))
                                         ? Schemas::Find(t)
                                         : expectedStructure(t);
      if (repair) {
        try {
          if (loc.needsUpgrade(t)) {
            loc.upgrade(t);
            out() << alias << '/' << t << ": 新しい形式にしました\n";
          }
        } catch (const db::Error& e) {
          out() << alias << '/' << t << ": " << e.message() << '\n';
        }
      }
      if (repair) {
        // Texts another tool wrote past their field's byte limit: cut as input is cut, so the
        // plan opens, prints and is backed up again.
        try {
          if (!loc.overLimit(t).isEmpty())
            for (const db::OverLimit& cut : loc.cutOverLimit(t))
              out() << alias << '/' << t << ": 「" << cut.field << "」を " << cut.limit << " バイトで切り詰めました（"
                    << cut.rows << " 行）\n";
        } catch (const db::Error& e) {
          out() << alias << '/' << t << ": " << e.message() << '\n';
        }
      }
      QStringList notes;
      const QStringList p = loc.check(t, expected, &notes);
      ++checked;
      for (const QString& line : notes) out() << alias << '/' << t << ": " << line << '\n';
      for (const QString& line : p) {
        out() << alias << '/' << t << ": " << line << '\n';
        ++problems;
      }
    }
    if (alias != QLatin1String("LUMERA_KANGO")) continue;
    for (const TIncompletePlan& plan : FindIncompletePlans(loc)) {
      if (repair) {
        try {
          out() << alias << ": " << RepairIncompletePlan(loc, plan) << '\n';
          continue;
        } catch (const db::Error& e) {
          out() << alias << ": " << e.message() << '\n';
        }
      }
      out() << alias << ": 計画 " << plan.TableID << " のテーブルが足りません: " << plan.Missing.join(QStringLiteral(", "))
            << (repair ? QString() : QStringLiteral("（lumeractl check --repair で補うか削除します）")) << '\n';
      ++problems;
    }
  }
  out() << checked << " テーブルを確認しました。問題: " << problems << " 件\n";
  return problems == 0 ? 0 : 1;
}

const bool registered =
    lumeractl::Register("init",
                        "lumeractl init [--demo] [--switch] [ROOT]\n"
                        "                                 create an installation (default ROOT: $LUMERA_HOME or\n"
                        "                                 ~/.local/share/lumera) and point the aliases at it; never\n"
                        "                                 destroys data. --switch: also when the aliases point at\n"
                        "                                 another installation that holds data",
                        cmdInit) &&
    lumeractl::Register("tables", "lumeractl tables ALIAS           list the tables of a location with their row counts",
                        cmdTables) &&
    lumeractl::Register("check",
                        "lumeractl check [--repair]       check every table of LUMERA and LUMERA_KANGO, finish or clear\n"
                        "                                 what killed programs left; --repair also brings tables of\n"
                        "                                 older versions to the current form, cuts texts longer than\n"
                        "                                 their field's byte limit at the limit, and completes (header\n"
                        "                                 kept) or removes (no header) plans missing tables",
                        cmdCheck);

}  // namespace
