// keepkill — a restore of many plans killed at random moments; every plan must stay whole.
//
//   build/bench/keepkill [--plans N] [--rounds R] [--seed S]     (default 200 plans, 20 rounds)
//
// The backup folder holds every plan as it is; the live plans then differ from it in all four
// tables (header path name "旧", one row fewer in the day, row and cell tables). Each round puts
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
#include <QThread>

#include <csignal>
#include <cstdio>

#include "bench/manyplans.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/Install.h"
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

qlonglong count(db::Connection& c, const QString& table) {
  return c.query(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(db::BaseName(table))).value(0, 0).toLongLong();
}

// The old state of a plan: another path name and the last row of the other three tables gone.
void makeOld(const db::Location& loc, const QString& id) {
  db::Connection c(loc);
  const QStringList t = PlanTableNames(id);
  c.exec(QStringLiteral("UPDATE \"%1\" SET \"説明\" = '旧'").arg(db::BaseName(t[0])));
  for (int i = 1; i < 4; ++i)
    c.exec(QStringLiteral("DELETE FROM \"%1\" WHERE rowid = (SELECT max(rowid) FROM \"%1\")").arg(db::BaseName(t[i])));
}

struct Shape {
  QString path;
  qlonglong d, r, c;
};

Shape shapeOf(const db::Location& loc, const QString& id) {
  db::Connection c(loc);
  const QStringList t = PlanTableNames(id);
  Shape s;
  s.path = c.query(QStringLiteral("SELECT \"説明\" FROM \"%1\"").arg(db::BaseName(t[0]))).value(0, 0).toString();
  s.d = count(c, t[1]);
  s.r = count(c, t[2]);
  s.c = count(c, t[3]);
  return s;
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
  qputenv("LUMERA_CONFIG_DIR", tmp.filePath(QStringLiteral("cfg")).toUtf8());
  QString err;
  if (CreateInstallation(tmp.filePath(QStringLiteral("root")), false, &err) != 0) qFatal("%s", qPrintable(err));
  const db::Location kango = AliasLocation(ConstDef::kAliasKango);
  const QStringList ids = bench::MakeManyPlans(kango, plans);
  const QString newDir = tmp.filePath(QStringLiteral("backup")), oldDir = tmp.filePath(QStringLiteral("old"));
  QDir().mkpath(newDir);
  QDir().mkpath(oldDir);
  if (KKBackupPlans(ids, newDir, err) != 0) qFatal("%s", qPrintable(err));
  const Shape fresh = shapeOf(kango, ids[0]);
  for (const QString& id : ids) makeOld(kango, id);
  const Shape old = shapeOf(kango, ids[0]);
  if (KKBackupPlans(ids, oldDir, err) != 0) qFatal("%s", qPrintable(err));

  // How long a whole restore takes: the kills fall anywhere within it.
  QElapsedTimer clock;
  clock.start();
  {
    QProcess p;
    p.start(app.applicationFilePath(), QStringList{QStringLiteral("--worker"), newDir} + ids);
    p.waitForFinished(-1);
  }
  const int full = int(clock.elapsed());
  std::printf("seed %u: %d plans, a whole restore takes %d ms; %d kills\n", seed, plans, full, rounds);

  int mixed = 0, damaged = 0, ended = 0, allOld = 0, allNew = 0, killedPlansNew = 0;
  for (int r = 0; r < rounds; ++r) {
    if (KKRestorePlans(ids, oldDir, err) != 0) qFatal("reset: %s", qPrintable(err));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(app.applicationFilePath(), QStringList{QStringLiteral("--worker"), newDir} + ids);
    p.waitForStarted();
    // Within the first 70 % of a whole restore, so that the kills land in it even when the
    // machine is less busy than during the measurement.
    QThread::msleep(rng.bounded(std::max(full * 7 / 10, 10)));
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
    if (p.exitStatus() == QProcess::NormalExit) ++ended;
    SweepInterruptedWork();
    int news = 0;
    for (const QString& id : ids) {
      for (const QString& t : PlanTableNames(id)) damaged += kango.check(t).isEmpty() ? 0 : 1;
      const Shape s = shapeOf(kango, id);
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
