// killloop — kills a program at random moments of its work and checks what it left.
//
//   build/bench/killloop [--rounds N] [--seed S] [save|restore|autobackup|extract]…
//
// Each round starts this program again as the worker (a plan saved again and again, the demo
// plans restored again and again, the automatic backup, an extraction that alternates between
// two archives), kills it with SIGKILL after a random 5–300 ms, then does what the next start
// of the suite does (the sweep) and checks: damaged tables, incomplete plans left after
// `check --repair`'s repair, debris left after the sweep, rows lost from the plans and masters,
// and extractions that left members of two archives mixed. It prints one line per kind of work.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

#include "common/CommonFunc.h"
#include "common/FuncGetPath.h"
#include "common/Install.h"
#include "common/LMKangoRizirer.h"
#include "common/LM_KKBKUP.h"
#include "common/SelectBackUpDate.h"
#include "common/comDir.h"
#include "lumera/ExitMaintenance.h"
#include "platform/lha/lha.h"

using namespace lumera;

namespace {

class Quiet : public TExitMaintenanceView {
 public:
  void Progress(int) override {}
  void ErrorBox(const QString&) override {}
  void PlainBox(const QString&) override {}
  void InfoBox(const QString&) override {}
};

QStringList planIds(const db::Location& kango) {
  QStringList ids;
  for (const QString& t : kango.tablesWithPrefix(QStringLiteral("D_")))
    if (IsHeaderTable(t)) ids << TableIDFromName(t);
  ids.sort();
  return ids;
}

// Rows of every plan table and master: what must never change under a kill.
QMap<QString, qlonglong> rowCounts(const db::Location& data, const db::Location& kango) {
  QMap<QString, qlonglong> out;
  for (const db::Location* loc : {&data, &kango}) {
    db::Connection c(*loc);
    for (const QString& t : loc->tables()) {
      if (!t.startsWith(QLatin1String("D_")) && !t.startsWith(QLatin1String("M_")) && !t.startsWith(QLatin1String("S_")))
        continue;
      out.insert(t, c.query(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(t)).value(0, 0).toLongLong());
    }
  }
  return out;
}

int worker(const QString& mode, const QString& arg) {
  const db::Location kango = AliasLocation(QStringLiteral("LUMERA_KANGO"));
  if (mode == QLatin1String("save")) {
    TLMKK kk;
    if (kk.OpenOrgtoWKKK(planIds(kango).first()) != 0) return 3;
    for (int i = 0;; ++i) {
      // Two versions of the same plan, with the same number of rows in every table.
      kk.Connection().exec(QStringLiteral("UPDATE \"WK_HEAD_看護計画\" SET \"説明\" = ?"), {QString::number(i % 2)});
      if (kk.SetWKKKtoOrg() != 0) return 4;
    }
  }
  if (mode == QLatin1String("restore")) {
    QString err;
    for (;;)
      if (KKRestorePlans(planIds(kango), arg, err) != 0) return 4;
  }
  if (mode == QLatin1String("autobackup")) {
    Quiet view;
    for (;;) {
      TExitMaintenance m(view);
      m.Run();
    }
  }
  if (mode == QLatin1String("extract")) {
    const QStringList archives = arg.split(QLatin1Char('|'));
    for (int i = 0;; ++i) lha::ExtractArchive(archives[i % 2], archives[2]);
  }
  return 2;
}

// Files of our own making that a sweep must have removed.
int debris(const QStringList& dirs) {
  int n = 0;
  for (const QString& d : dirs)
    n += int(QDir(d).entryList({QStringLiteral(".tmp-*"), QStringLiteral(".intent-*"), QStringLiteral(".lumera-extract-*"),
                                QStringLiteral(".*.lzh.*.tmp")},
                               QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                 .size());
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("--worker")) return worker(args.value(1), args.value(2));
  int rounds = 100;
  quint32 seed = QRandomGenerator::system()->generate();
  QStringList modes;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--rounds")) rounds = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--seed")) seed = args.value(++i).toUInt();
    else modes << args[i];
  }
  if (modes.isEmpty()) modes = {"save", "restore", "autobackup", "extract"};
  std::printf("seed %u, %d rounds each\n", seed, rounds);
  QRandomGenerator rng(seed);

  for (const QString& mode : modes) {
    QTemporaryDir tmp;
    qputenv("LUMERA_CONFIG_DIR", tmp.filePath(QStringLiteral("cfg")).toUtf8());
    QString err;
    if (CreateInstallation(tmp.filePath(QStringLiteral("root")), true, &err) != 0) {
      std::fprintf(stderr, "%s\n", err.toUtf8().constData());
      return 1;
    }
    const db::Location data = AliasLocation(QStringLiteral("LUMERA"));
    const db::Location kango = AliasLocation(QStringLiteral("LUMERA_KANGO"));
    QString backupDir, workDir;
    TLCDir().GetBackupDir(backupDir);
    TLCDir().GetWorkDir(workDir);
    QString arg;
    const QString target = tmp.filePath(QStringLiteral("target"));
    if (mode == QLatin1String("restore")) {
      arg = tmp.filePath(QStringLiteral("planbackup"));
      QDir().mkpath(arg);
      if (KKBackupPlans(planIds(kango), arg, err) != 0) return 1;
    }
    if (mode == QLatin1String("extract")) {
      // Two archives with the same member names and different contents.
      QString detail;
      const QString a = tmp.filePath(QStringLiteral("a.lzh")), b = tmp.filePath(QStringLiteral("b.lzh"));
      PackArchive(nullptr, a, {data.dir() + QStringLiteral("/M_*.*"), data.dir() + QStringLiteral("/D_*.*")}, &detail);
      db::Connection(data).exec(QStringLiteral("UPDATE \"D_項目詳細\" SET \"詳細名称\" = 'B'"));
      db::Connection(data).exec(QStringLiteral("UPDATE \"M_患者情報\" SET \"氏名\" = 'B'"));
      PackArchive(nullptr, b, {data.dir() + QStringLiteral("/M_*.*"), data.dir() + QStringLiteral("/D_*.*")}, &detail);
      arg = a + QLatin1Char('|') + b + QLatin1Char('|') + target;
    }
    const QMap<QString, qlonglong> before = rowCounts(data, kango);
    int damaged = 0, incomplete = 0, left = 0, lost = 0, mixed = 0, repaired = 0, ended = 0;
    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < rounds; ++r) {
      QProcess p;
      p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      p.start(app.applicationFilePath(), {QStringLiteral("--worker"), mode, arg});
      p.waitForStarted();
      QThread::msleep(5 + rng.bounded(296));
      ::kill(pid_t(p.processId()), SIGKILL);
      p.waitForFinished();
      // A worker that ended by itself failed at its work: that is no kill of a writer.
      if (p.exitStatus() == QProcess::NormalExit) ++ended;
      // The next start of the suite.
      SweepInterruptedWork();
      if (mode == QLatin1String("extract")) lha::RecoverExtractions(target);
      for (const db::Location* loc : {&data, &kango})
        for (const QString& t : loc->tables()) damaged += loc->check(t).isEmpty() ? 0 : 1;
      for (const TIncompletePlan& plan : FindIncompletePlans(kango)) {
        ++repaired;
        RepairIncompletePlan(kango, plan);
      }
      incomplete += int(FindIncompletePlans(kango).size());
      left += debris({data.dir(), kango.dir(), backupDir, workDir, target});
      const QMap<QString, qlonglong> now = rowCounts(data, kango);
      for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (now.value(it.key(), -1) != it.value()) ++lost;
      if (mode == QLatin1String("extract") && QFileInfo::exists(target + QStringLiteral("/D_項目詳細.db"))) {
        // Members of one extraction only: two tables that differ between the archives must
        // come from the same one.
        db::Connection t{db::Location(target)};
        const bool detailsB = t.query(QStringLiteral("SELECT count(*) FROM \"D_項目詳細\" WHERE \"詳細名称\" = 'B'")).value(0, 0).toLongLong() > 0;
        const bool patientsB = t.query(QStringLiteral("SELECT count(*) FROM \"M_患者情報\" WHERE \"氏名\" = 'B'")).value(0, 0).toLongLong() > 0;
        if (detailsB != patientsB) ++mixed;
      }
    }
    std::printf("%-10s %3d kills in %5.1f s: %d damaged tables, %d incomplete plans repaired, %d left after repair, "
                "%d leftover debris, %d row counts changed, %d mixed members, %d workers that failed by themselves\n",
                mode.toUtf8().constData(), rounds, clock.elapsed() / 1000.0, damaged, repaired, incomplete, left, lost, mixed,
                ended);
    std::fflush(stdout);
  }
  return 0;
}
