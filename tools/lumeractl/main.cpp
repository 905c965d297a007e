// lumeractl — the administrator's command-line tool over the suite's modules. Ward IT uses it
// for scripting and nightly jobs; tests and benchmarks drive the suite through it without a
// display.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/db/db.h"
#include "tools/lumeractl/commands.h"
#include "tools/lumeractl/options.h"

namespace lumeractl {

namespace {
struct Entry {
  QString usage;
  Command fn;
};
QMap<QString, Entry>& commands() {
  static QMap<QString, Entry> c;
  return c;
}
}  // namespace

bool Register(const QString& name, const QString& usageLines, Command fn) {
  commands().insert(name, Entry{usageLines, std::move(fn)});
  return true;
}

QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}
QTextStream& err() {
  static QTextStream s(stderr);
  return s;
}

namespace {
void printUsage(QTextStream& s) {
  s << "usage:\n";
  for (const Entry& e : commands()) s << "  " << e.usage << '\n';
  s << "  lumeractl COMMAND --help         the help of one command\n";
  s.flush();
}
}  // namespace

int usage() {
  printUsage(err());
  return 2;
}

QString usageOf(const QString& command) { return commands().value(command).usage; }

}  // namespace lumeractl

namespace {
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
  if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
    if (lumeractl::commands().contains(args.value(1))) return lumeractl::help(args.value(1));
    lumeractl::printUsage(lumeractl::out());
    return 0;
  }
  // A command of two words ("print items") is found before one of its first word.
  int words = 2;
  auto it = lumeractl::commands().find(args.mid(0, 2).join(QLatin1Char(' ')));
  if (args.size() < 2 || it == lumeractl::commands().end()) {
    words = 1;
    it = lumeractl::commands().find(cmd);
  }
  if (it == lumeractl::commands().end()) {
    if (!cmd.isEmpty()) lumeractl::err() << "エラー: 不明なコマンドです: " << cmd << '\n';
    return lumeractl::usage();
  }
  try {
    const int rc = it->fn(args.mid(words));
    lumeractl::out().flush();
    lumeractl::err().flush();
    return rc;
  } catch (const lumera::db::Error& e) {
    lumeractl::err() << "エラー: " << e.message() << '\n';
    return 1;
  }
}
