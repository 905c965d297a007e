// lumeractl init, tables, check: set up an installation and look at its tables.
#include <QCollator>

#include <algorithm>

#include "common/CommonFunc.h"
#include "common/FuncGetPath.h"
#include "common/SelectBackUpDate.h"
#include "common/Install.h"
#include "common/Schemas.h"
#include "common/ServerWard.h"
#include "platform/db/db.h"
#include "platform/db/server.h"
#include "tools/lumeractl/commands.h"
#include "tools/lumeractl/options.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;

namespace {

// Creates the installation at ROOT and points the aliases at it. With --server, the ward is
// verified first and both aliases are then pointed at it. Exit 2 for --ward without --server or
// for --demo with --server; exit 1 for any other failure.
int cmdInit(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("init"));
  o.flag(QStringLiteral("--demo"))
      .flag(QStringLiteral("--switch"))
      .option(QStringLiteral("--server"), QStringLiteral("URI"))
      .option(QStringLiteral("--ward"), QStringLiteral("NAME"))
      .optionalPositional(QStringLiteral("ROOT"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const bool demo = o.isSet(QStringLiteral("--demo"));
  // Without ROOT the installation goes to DefaultInstallRoot().
  const QString root = o.args().isEmpty() ? DefaultInstallRoot() : o.arg(0);
  const QString server = o.value(QStringLiteral("--server"));
  const QString ward = o.value(QStringLiteral("--ward"), QString::fromLatin1(db::kDefaultWard));
  // isSet is used rather than value, because value already returns the default ward when --ward is
  // absent.
  if (o.isSet(QStringLiteral("--ward")) && server.isEmpty()) {
    err() << "エラー: --ward は --server と一緒に指定してください\n";
    return 2;
  }
  if (!server.isEmpty()) {
    if (demo) {
      err() << "エラー: --demo は --server と一緒には使えません（デモのワードは lumeractl server init --demo で作ります）\n";
      return 2;
    }
    // The ward must be there with every table before this PC is pointed at it: a workstation of a
    // ward that does not answer could not even start.
    try {
      // Any db::Error from connecting, requireWard or listing the tables is caught below and ends
      // with exit 1 before anything is created.
      db::ServerConnection c(server, ward);
      c.requireWard();
      const QStringList there = c.tables();
      QStringList missing;
      // Names are compared case-insensitively, so a table listed in lower case still counts as
      // present.
      for (const db::TableDef& d : WardTables())
        if (!there.contains(d.name, Qt::CaseInsensitive)) missing << d.name;
      if (!missing.isEmpty())
        throw db::Error(QStringLiteral("サーバー %1 のワード %2 にテーブルがありません: %3")
                            .arg(c.server(), c.ward(), missing.join(QStringLiteral(", "))));
    } catch (const db::Error& e) {
      err() << "エラー: " << e.message() << '\n';
      return 1;
    }
  }
  if (!o.isSet(QStringLiteral("--switch"))) {
    // A non-empty result is the other installation with data that the aliases point at now.
    // Switching away from it without --switch is refused.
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
  // Each later step runs only while rc is still 0, so msg keeps the first failure's text.
  int rc = CreateInstallation(root, demo, &msg, &log);
  // The manual follows the programs: a set-up run again after an upgrade brings the new one.
  if (rc == 0) rc = InstallManual(root, &msg, &log);
  // The folder keeps this workstation's own tables; the masters, patients and plans are the ward's.
  for (const QString& alias : {QStringLiteral("LUMERA"), QStringLiteral("LUMERA_KANGO")}) {
    // Without --server the loop stops at once and no alias is changed. On a failure it stops
    // before the next alias.
    if (rc != 0 || server.isEmpty()) break;
    rc = SetAliasServer(alias, server, ward, msg);
    if (rc == 0) log << QStringLiteral("エイリアス %1 の共有テーブル = サーバー %2 のワード %3").arg(alias, db::ServerDisplayName(server), ward);
  }
  for (const auto& l : log) out() << l << '\n';
  if (rc != 0) {
    err() << "エラー: " << msg << '\n';
    return 1;
  }
  out() << "インストール先: " << root << '\n';
  return 0;
}

// Sorts case-insensitively with QCollator, so the order is the same for every command that lists
// tables.
QStringList sortedTables(const db::Location& loc) {
  QStringList t = loc.tables();
  QCollator coll;
  coll.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(t.begin(), t.end(), [&](const QString& a, const QString& b) { return coll.compare(a, b) < 0; });
  return t;
}

// Prints one line per table: its row count, or the read error in place of a count. It returns 0
// even when some counts fail. A db::Error from AliasLocation or the connection reaches main, which
// exits with 1.
int cmdTables(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("tables"));
  if (const int rc = o.positional(QStringLiteral("ALIAS")).parse(args); rc >= 0) return rc;
  const db::Location loc = AliasLocation(o.arg(0));
  db::Connection c(loc);
  for (const QString& t : sortedTables(loc)) {
    QString count;
    try {
      // The name is put in double quotes so that mixed-case and non-ASCII names are used exactly
      // as listed. Each name comes from the location's own table list.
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
  // An exact schema wins. Otherwise a "D_" name is matched to a plan template by its suffix; for
  // example, "D_0001001_1_H" gives PlanHeader. Any other name gets nullptr.
  if (const db::TableDef* d = Schemas::Find(table)) return d;
  if (table.startsWith(QLatin1String("D_"))) {
    if (table.endsWith(QLatin1String("_H"))) return &Schemas::PlanHeader();
    if (table.endsWith(QLatin1String("_D"))) return &Schemas::PlanDays();
    if (table.endsWith(QLatin1String("_R"))) return &Schemas::PlanRows();
    if (table.endsWith(QLatin1String("_C"))) return &Schemas::PlanCells();
  }
  return nullptr;
}

// Checks both aliases and counts problems; notes, repairs and interrupted-work lines are printed
// but not counted. Exit 1 if any problem remains.
int cmdCheck(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("check"));
  o.flag(QStringLiteral("--repair"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const bool repair = o.isSet(QStringLiteral("--repair"));
  int problems = 0;
  int checked = 0;
  // Debris of killed programs first: a finished grouped replacement changes what is checked.
  for (const QString& l : SweepInterruptedWork()) out() << l << '\n';
  // Each alias is paired with the tables it must contain.
  for (const auto& [alias, list] : {std::pair{QStringLiteral("LUMERA"), &Schemas::MasterLocationTables()},
                                    std::pair{QStringLiteral("LUMERA_KANGO"), &Schemas::KangoLocationTables()}}) {
    db::Location loc;
    try {
      // An alias that cannot be resolved counts as one problem, and the rest of its checks are
      // skipped.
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
    // Each required table that is absent counts once.
    for (const db::TableDef& d : *list)
      if (!loc.exists(d.name)) {
        out() << alias << '/' << d.name << ": テーブルがありません\n";
        ++problems;
      }
    for (const QString& t : sortedTables(loc)) {
      // In LUMERA a name starting "D_項目" gets only an exact schema match, never a plan template.
      // For example, a "D_項目…_H" table is not checked as a plan header, and expected is null if no
      // schema matches.
      const db::TableDef* expected = alias == QLatin1String("LUMERA") && t.startsWith(QStringLiteral("D_項目"))
                                         ? Schemas::Find(t)
                                         : expectedStructure(t);
      // The upgrade comes before the check below, so the check sees the new form. An upgrade error
      // is printed but not counted; the check then reports what is still wrong.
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
          // cutOverLimit runs only when overLimit reports something. Each field that was cut is
          // printed with its byte limit and the number of rows.
          if (!loc.overLimit(t).isEmpty())
            for (const db::OverLimit& cut : loc.cutOverLimit(t))
              out() << alias << '/' << t << ": 「" << cut.field << "」を " << cut.limit << " バイトで切り詰めました（"
                    << cut.rows << " 行）\n";
        } catch (const db::Error& e) {
          out() << alias << '/' << t << ": " << e.message() << '\n';
        }
      }
      QStringList notes;
      // Notes are informational and only printed. Each line in p is a problem and counts.
      const QStringList p = loc.check(t, expected, &notes);
      ++checked;
      for (const QString& line : notes) out() << alias << '/' << t << ": " << line << '\n';
      for (const QString& line : p) {
        out() << alias << '/' << t << ": " << line << '\n';
        ++problems;
      }
    }
    // Incomplete plans are looked for only in LUMERA_KANGO.
    if (alias != QLatin1String("LUMERA_KANGO")) continue;
    for (const TIncompletePlan& plan : FindIncompletePlans(loc)) {
      if (repair) {
        try {
          // A successful repair prints its result and skips the count. If the repair throws,
          // control falls through, so the plan is reported and counted as a problem.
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
  // Any problem, repaired or not, gives exit 1.
  return problems == 0 ? 0 : 1;
}

// All three commands are registered in one && chain. Each Register returns true, so every call in
// it runs.
const bool registered =
    lumeractl::Register("init",
                        "lumeractl init [--demo] [--switch] [--server URI [--ward NAME]] [ROOT]\n"
                        "                                 create an installation (default ROOT: $LUMERA_HOME or\n"
                        "                                 ~/.local/share/lumera) and point the aliases at it; never\n"
                        "                                 destroys data. --switch: also when the aliases point at\n"
                        "                                 another installation that holds data. --server: make this PC a\n"
                        "                                 workstation of the ward NAME (default lumera) on that server:\n"
                        "                                 masters, patients and plans are the ward's, ROOT keeps this\n"
                        "                                 PC's work, print and template tables",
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
