// bench_keep — the plan data control operations on many plans, against cp of the same files.
//
//   build/bench/bench_keep [--plans N]      (default 1,000 plans of 40 rows, all 28 days filled)
//
// Backs up every ticked plan into a folder, restores them all over the live plans, deletes them
// all, each through the plan list as the plan data control program does, and copies the same
// table files with cp in the same run. Prints the times and the ratios.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/benchsupport.h"
#include "bench/manyplans.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirerList.h"

using namespace lumera;

namespace {

double seconds(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

// cp of every plan table file of From into To, as a shell would run it, with the data flushed
// as the engine flushes its own (sync on the target folder's file system).
double cpAll(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp -- \"$1\"/D_*.db \"$2\"/ && sync -f \"$2\""),
                                 QStringLiteral("sh"), from, to});
  p.waitForFinished(-1);
  if (p.exitCode() != 0) qFatal("cp failed: %s", p.readAllStandardError().constData());
  return seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int plans = 1000;
  const QStringList args = app.arguments();
  if (const int i = args.indexOf(QStringLiteral("--plans")); i > 0) plans = args.value(i + 1).toInt();

  bench::TempInstallation inst;
  const db::Location kango = AliasLocation(ConstDef::kAliasKango);
  QElapsedTimer setup;
  setup.start();
  bench::MakeManyPlans(kango, plans);
  std::printf("%d plans of 40 rows × 28 days made in %.1f s\n", plans, seconds(setup));

  QTemporaryDir out;
  const QString bkup = out.path() + QStringLiteral("/backup");
  const QString cpDir = out.path() + QStringLiteral("/cp");
  QDir().mkpath(bkup);

  TLMKKList list;
  if (list.MakeListKango() != 0) qFatal("%s", qPrintable(list.ErrMsg));
  QElapsedTimer t;
  t.start();
  if (list.BackupSelectedPlans(bkup) != 0) qFatal("%s", qPrintable(list.ErrMsg));
  const double backup = seconds(t);
  const double cpBackup = cpAll(kango.dir(), cpDir);

  if (list.MakeListBKUP(bkup) != 0) qFatal("%s", qPrintable(list.ErrMsg));
  t.restart();
  if (list.RestoreSelectedPlans(bkup) != 0) qFatal("%s", qPrintable(list.ErrMsg));
  const double restore = seconds(t);
  const double cpRestore = cpAll(cpDir, out.path() + QStringLiteral("/cp2"));

  if (list.MakeListKango() != 0) qFatal("%s", qPrintable(list.ErrMsg));
  t.restart();
  if (list.DeleteSelectedPlans() != 0) qFatal("%s", qPrintable(list.ErrMsg));
  const double del = seconds(t);
  if (!kango.tablesWithPrefix(QStringLiteral("D_01")).isEmpty()) qFatal("plans left after the deletion");

  std::printf("backup  %d plans: %6.2f s   cp %6.2f s   ratio %.2f\n", plans, backup, cpBackup, backup / cpBackup);
  std::printf("restore %d plans: %6.2f s   cp %6.2f s   ratio %.2f\n", plans, restore, cpRestore, restore / cpRestore);
  std::printf("delete  %d plans: %6.2f s\n", plans, del);
  return 0;
}
