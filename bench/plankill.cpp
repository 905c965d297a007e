// plankill — plan backups, deletions and restores killed at random moments; no plan may end up
// half there or mixed, in the installation or in the backup folder, and nothing may be left over.
//
//   build/bench/plankill [--rounds R] [--plans N] [--seed S] [backup|delete|restore]…
//                        (default 100 rounds of each, 60 plans)
//
// Every plan exists in two states that differ in all four tables: "new" as saved, "old" with
// the path name "旧" and the last row of the day, row and cell tables gone. Each round sets the
// stage, starts this program again as the worker, kills it with SIGKILL at a random moment of
// its work (within the time a whole run takes), does what comes next and counts:
//   backup   live plans new, the backup folder old; the worker backs up every plan into the
//            folder as the plan data control program does. Next: a backup into the folder or a
//            restore from it (RecoverPlanFolder). Counted in the backup folder.
//   delete   every plan live; the worker deletes them all through the plan list. Next: the next
//            start's sweep. Counted in the installation.
//   restore  live plans old; the worker restores every plan from a backup of the new ones.
//            Next: the next start's sweep. Counted in the installation and the backup folder.
// Half plans are counted before any repair (check --repair would hide them); debris is the
// engine's temporary tables and intent records.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/killing.h"
#include "bench/manyplans.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirerList.h"
#include "common/LM_KKBKUP.h"
#include "common/SelectBackUpDate.h"

using namespace lumera;

namespace {

int worker(const QString& mode, const QString& folder, const QStringList& ids) {
  QString err;
  if (mode == QLatin1String("backup") && KKBackupPlans(ids, folder, err) != 0) {
    std::fprintf(stderr, "backup: %s\n", err.toUtf8().constData());
    return 4;
  }
  if (mode == QLatin1String("restore") && KKRestorePlans(ids, folder, err) != 0) {
    std::fprintf(stderr, "restore: %s\n", err.toUtf8().constData());
    return 4;
  }
  if (mode == QLatin1String("delete")) {
    TLMKKList list;
    if (list.MakeListKango() != 0 || list.DeleteSelectedPlans() != 0) {
      std::fprintf(stderr, "delete: %s\n", list.ErrMsg.toUtf8().constData());
      return 4;
    }
  }
  return 0;
}

// A folder's table files replaced by those of another (nothing runs on either meanwhile).
void copyFolder(const QString& from, const QString& to) {
  for (const QString& f : QDir(to).entryList(QDir::Files | QDir::Hidden)) QFile::remove(to + QLatin1Char('/') + f);
  for (const QString& f : QDir(from).entryList({QStringLiteral("*.db")}, QDir::Files))
    if (!QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f)) qFatal("copy %s", qPrintable(f));
}

int debris(const QString& dir) {
  return int(QDir(dir).entryList({QStringLiteral(".tmp-*"), QStringLiteral(".intent-*")}, QDir::Files | QDir::Hidden).size());
}

struct Tally {
  int half = 0, mixed = 0, damaged = 0, debris = 0, ended = 0, oldPlans = 0, newPlans = 0, gone = 0;
};

// Sorts the plans of a folder: whole new, whole old, gone, mixed or half there.
void sortPlans(const db::Location& loc, const QStringList& ids, const bench::PlanShape& fresh, const bench::PlanShape& old, Tally& t) {
  t.half += int(FindIncompletePlans(loc).size());
  for (const QString& id : ids) {
    if (!loc.exists(MakeTableNameH(id))) {
      bool any = false;
      for (const QString& table : PlanTableNames(id)) any = any || loc.exists(table);
      if (!any) ++t.gone;
      continue;  // a part without header is a half plan, counted above
    }
    bool whole = true;
    for (const QString& table : PlanTableNames(id)) {
      whole = whole && loc.exists(table);
      if (loc.exists(table)) t.damaged += loc.check(table).isEmpty() ? 0 : 1;
    }
    if (!whole) continue;
    const bench::PlanShape s = bench::PlanShapeOf(loc, id);
    if (s == fresh) ++t.newPlans;
    else if (s == old) ++t.oldPlans;
    else {
      ++t.mixed;
      std::printf("  plan %s mixed (path %s, rows %lld/%lld/%lld)\n", id.toUtf8().constData(), s.path.toUtf8().constData(), s.d,
                  s.r, s.c);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("--worker")) return worker(args.value(1), args.value(2), args.mid(3));
  int plans = 60, rounds = 100;
  quint32 seed = QRandomGenerator::system()->generate();
  QStringList modes;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--plans")) plans = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--rounds")) rounds = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--seed")) seed = args.value(++i).toUInt();
    else modes << args[i];
  }
  if (modes.isEmpty()) modes = {"backup", "delete", "restore"};
  std::printf("seed %u: %d plans, %d kills each\n", seed, plans, rounds);
  std::fflush(stdout);
  QRandomGenerator rng(seed);
  bool clean = true;

  for (const QString& mode : modes) {
    QTemporaryDir tmp;
    bench::MakeInstallation(tmp);
    QString err;
    const db::Location kango = AliasLocation(ConstDef::kAliasKango);
    const QStringList ids = bench::MakeManyPlans(kango, plans);
    const QString newDir = tmp.filePath(QStringLiteral("new")), oldDir = tmp.filePath(QStringLiteral("old")),
                  target = tmp.filePath(QStringLiteral("target"));
    for (const QString& d : {newDir, oldDir, target}) QDir().mkpath(d);
    if (KKBackupPlans(ids, newDir, err) != 0) qFatal("%s", qPrintable(err));
    const bench::PlanShape fresh = bench::PlanShapeOf(kango, ids[0]);
    for (const QString& id : ids) bench::MakePlanOld(kango, id);
    const bench::PlanShape old = bench::PlanShapeOf(kango, ids[0]);
    if (KKBackupPlans(ids, oldDir, err) != 0) qFatal("%s", qPrintable(err));

    // The stage of a round, and the folder the worker works with.
    QString folder;
    // A backup leaves the live plans as they are: they are made new once.
    if (mode == QLatin1String("backup") && KKRestorePlans(ids, newDir, err) != 0) qFatal("reset: %s", qPrintable(err));
    auto stage = [&] {
      if (mode == QLatin1String("backup")) {
        copyFolder(oldDir, target);
        folder = target;
      } else if (mode == QLatin1String("delete")) {
        if (KKRestorePlans(ids, newDir, err) != 0) qFatal("reset: %s", qPrintable(err));
      } else {
        if (KKRestorePlans(ids, oldDir, err) != 0) qFatal("reset: %s", qPrintable(err));
        folder = newDir;
      }
    };
    auto start = [&](QProcess& p) { bench::StartWorker(p, app.applicationFilePath(), QStringList{mode, folder} + ids); };
    // How long a whole run takes: the kills fall anywhere within it.
    stage();
    QElapsedTimer clock;
    clock.start();
    {
      QProcess p;
      start(p);
      p.waitForFinished(-1);
      if (p.exitCode() != 0) qFatal("%s: the worker failed on its own", qPrintable(mode));
    }
    const int full = int(clock.elapsed());

    Tally t;
    clock.restart();
    for (int r = 0; r < rounds; ++r) {
      stage();
      QProcess p;
      start(p);
      // Within the first 80 % of a whole run, so that the kills land in it even when the machine
      // is less busy than during the measurement.
      if (bench::KillAtRandom(p, rng, full * 8 / 10)) ++t.ended;
      // What comes next: the next start's sweep, and the next use of the backup folder.
      SweepInterruptedWork();
      if (mode == QLatin1String("backup")) {
        RecoverPlanFolder(target);
        sortPlans(db::Location(target), ids, fresh, old, t);
        t.debris += debris(target);
      } else {
        sortPlans(kango, ids, fresh, old, t);
        if (mode == QLatin1String("restore")) t.debris += debris(newDir);
      }
      t.debris += debris(kango.dir());
    }
    std::printf("%-8s %d kills in %.1f s (a whole run %d ms): %d half plans, %d mixed plans, %d damaged tables, %d debris; "
                "plans found new %d, old %d, gone %d; %d workers ended before the kill\n",
                mode.toUtf8().constData(), rounds, clock.elapsed() / 1000.0, full, t.half, t.mixed, t.damaged, t.debris,
                t.newPlans, t.oldPlans, t.gone, t.ended);
    std::fflush(stdout);
    clean = clean && t.half == 0 && t.mixed == 0 && t.damaged == 0 && t.debris == 0;
  }
  return clean ? 0 : 1;
}
