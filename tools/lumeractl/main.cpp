// lumeractl — the administrator's command-line tool over the suite's modules.
#include <QCoreApplication>
#include <QTextStream>

#include "common/Install.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QTextStream out(stdout);
  QTextStream err(stderr);
  if (args.value(0) == QLatin1String("init")) {
    bool demo = args.removeAll(QStringLiteral("--demo")) > 0;
    const QString root = args.value(1, lumera::DefaultInstallRoot());
    QString msg;
    QStringList log;
    const int rc = lumera::CreateInstallation(root, demo, &msg, &log);
    for (const auto& l : log) out << l << '\n';
    if (rc != 0) {
      err << msg << '\n';
      return 1;
    }
    out << "installation ready: " << root << '\n';
    return 0;
  }
  err << "usage: lumeractl init [--demo] [ROOT]\n";
  return 2;
}
