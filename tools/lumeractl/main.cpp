// lumeractl — the administrator's command-line tool over the suite's modules: set up an
// installation, look at and check its tables. Ward IT uses it for scripting and nightly jobs.
#include <QApplication>
#include <QCollator>
#include <QTextStream>

#include "common/FuncGetPath.h"
#include "common/Install.h"
#include <QDir>

#include <sys/stat.h>
#include <unistd.h>
#include "common/Schemas.h"
#include "platform/db/db.h"

using namespace lumera;

namespace {

QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}
QTextStream& err() {
  static QTextStream s(stderr);
  return s;
}

const char kUsage[] =
    "usage:\n"
    "  lumeractl init [--demo] [ROOT]   create an installation (default ROOT: $LUMERA_HOME or\n"
    "                                   ~/.local/share/lumera); never destroys data\n"
    "  lumeractl tables ALIAS           list the tables of a location with their row counts\n"
    "  lumeractl check                  check every table of LUMERA and LUMERA_KANGO\n";

int cmdInit(QStringList args) {
  const bool demo = args.removeAll(QStringLiteral("--demo")) > 0;
  if (args.size() > 1) {
    err() << kUsage;
    return 2;
  }
  const QString root = args.value(0, DefaultInstallRoot());
  QString msg;
  QStringList log;
  const int rc = CreateInstallation(root, demo, &msg, &log);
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
  if (args.size() != 1) {
    err() << kUsage;
    return 2;
  }
  const db::Location loc = AliasLocation(args[0]);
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

int cmdCheck() {
  int problems = 0;
  int checked = 0;
  for (const auto& [alias, list] : {std::pair{QStringLiteral("LUMERA"), &Schemas::MasterLocationTables()},
                                    std::pair{QStringLiteral("LUMERA_KANGO"), &Schemas::KangoLocationTables()}}) {
    const db::Location loc = AliasLocation(alias);
    for (const QString& t : loc.removeStaleTempFiles())
      out() << alias << '/' << t << ": 中断された書き込みの一時ファイルを削除しました\n";
    for (const db::TableDef& d : *list)
      if (!loc.exists(d.name)) {
        out() << alias << '/' << d.name << ": テーブルがありません\n";
        ++problems;
      }
    for (const QString& t : sortedTables(loc)) {
      const db::TableDef* expected = alias == QLatin1String("LUMERA") && t.startsWith(QLatin1String("D_項目"))
                                         ? Schemas::Find(t)
                                         : expectedStructure(t);
      const QStringList p = loc.check(t, expected);
      ++checked;
      for (const QString& line : p) {
        out() << alias << '/' << t << ": " << line << '\n';
        ++problems;
      }
    }
  }
  out() << checked << " テーブルを確認しました。問題: " << problems << " 件\n";
  return problems == 0 ? 0 : 1;
}

// Qt warns on every start without a runtime folder (cron, ssh); give it the one it would pick.
void quietRuntimeDir() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const QString dir = QStringLiteral("/tmp/runtime-%1").arg(::getuid());
  QDir().mkpath(dir);
  ::chmod(QFile::encodeName(dir).constData(), 0700);
  qputenv("XDG_RUNTIME_DIR", dir.toUtf8());
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures and reports are drawn without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  quietRuntimeDir();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("lumeractl"));
  QStringList args = app.arguments().mid(1);
  const QString cmd = args.value(0);
  args = args.mid(1);
  try {
    if (cmd == QLatin1String("init")) return cmdInit(args);
    if (cmd == QLatin1String("tables")) return cmdTables(args);
    if (cmd == QLatin1String("check")) return cmdCheck();
  } catch (const db::Error& e) {
    err() << "エラー: " << e.message() << '\n';
    return 1;
  }
  err() << kUsage;
  return 2;
}
