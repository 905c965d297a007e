// keepkill — a restore of many plans killed at random moments; every plan must stay whole.
//
//   build/bench/keepkill [--plans N] [--rounds R] [--seed S]     (default 200 plans, 20 rounds)
//
// The backup folder holds every plan as it is; the live plans then differ from it in all four
// tables (header path name "旧", the last day row gone, the last row gone with its cells). Each round puts
// the live plans back to that old state, starts this program again as the worker, which
// restores all plans from the backup as the plan data control program does, kills it with
// SIGKILL at a random moment of the restore, does what the next start of the suite does (the
// sweep) and then sorts every plan: all four tables old, all four new, or a mix, which must
// never happen.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/killing.h"
#include "bench/manyplans.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LM_KKBKUP.h"
#include "common/SelectBackUpDate.h"

using namespace lumera;

namespace {

int worker(const QString& folder, const QStringList& ids) {
  QString err;
  if (KKRestorePlans(ids, folder, err) != 0) {
    std::fprintf(stderr, "restore: %s\n", err.toUtf8().constData());
    return 4;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("--worker")) return worker(args.value(1), args.mid(2));
  int plans = 200, rounds = 20;
  quint32 seed = QRandomGenerator::system()->generate();
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--plans")) plans = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--rounds")) rounds = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--seed")) seed = args.value(++i).toUInt();
  }
  QRandomGenerator rng(seed);
  QTemporaryDir tmp;
  bench::MakeInstallation(tmp);
  QString err;
  const db::Location kango = AliasLocation(ConstDef::kAliasKango);
  const QStringList ids = bench::MakeManyPlans(kango, plans);
  const QString newDir = tmp.filePath(QStringLiteral("backup")), oldDir = tmp.filePath(QStringLiteral("old"));
  QDir().mkpath(newDir);
  QDir().mkpath(oldDir);
  if (KKBackupPlans(ids, newDir, err) != 0) qFatal("%s", qPrintable(err));
  const bench::PlanShape fresh = bench::PlanShapeOf(kango, ids[0]);
  for (const QString& id : ids) bench::MakePlanOld(kango, id);
  const bench::PlanShape old = bench::PlanShapeOf(kango, ids[0]);
  if (KKBackupPlans(ids, oldDir, err) != 0) qFatal("%s", qPrintable(err));

  // How long a whole restore takes: the kills fall anywhere within it.
  QElapsedTimer clock;
  clock.start();
  {
    QProcess p;
    bench::StartWorker(p, app.applicationFilePath(), QStringList{newDir} + ids);
    p.waitForFinished(-1);
    if (p.exitCode() != 0) qFatal("the restore itself fails");
  }
  const int full = int(clock.elapsed());
  std::printf("seed %u: %d plans, a whole restore takes %d ms; %d kills\n", seed, plans, full, rounds);

  int mixed = 0, damaged = 0, ended = 0, allOld = 0, allNew = 0, killedPlansNew = 0;
  for (int r = 0; r < rounds; ++r) {
    if (KKRestorePlans(ids, oldDir, err) != 0) qFatal("reset: %s", qPrintable(err));
    QProcess p;
    bench::StartWorker(p, app.applicationFilePath(), QStringList{newDir} + ids);
    // Within the first 70 % of a whole restore, so that the kills land in it even when the
    // machine is less busy than during the measurement.
    if (bench::KillAtRandom(p, rng, full * 7 / 10)) ++ended;
    SweepInterruptedWork();
    int news = 0;
    for (const QString& id : ids) {
      for (const QString& t : PlanTableNames(id)) damaged += kango.check(t).isEmpty() ? 0 : 1;
      const bench::PlanShape s = bench::PlanShapeOf(kango, id);
      const int n = (s.path == fresh.path) + (s.d == fresh.d) + (s.r == fresh.r) + (s.c == fresh.c);
      const int o = (s.path == old.path) + (s.d == old.d) + (s.r == old.r) + (s.c == old.c);
      if (n == 4) ++news;
      else if (o != 4) {
        ++mixed;
        std::printf("  round %d: plan %s mixed (path %s, rows %lld/%lld/%lld)\n", r + 1, id.toUtf8().constData(),
                    s.path.toUtf8().constData(), s.d, s.r, s.c);
      }
    }
    killedPlansNew += news;
    if (news == 0) ++allOld;
    if (news == plans) ++allNew;
  }
  std::printf("%d kills (%d during the restore): %d plans mixed, %d damaged tables, %d rounds before the first plan, %d after the last, "
              "%.0f plans restored per kill on average, %d workers that ended by themselves\n",
              rounds, rounds - ended, mixed, damaged, allOld, allNew, double(killedPlansNew) / rounds, ended);
  return mixed == 0 && damaged == 0 ? 0 : 1;
}
