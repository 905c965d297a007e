// serverkill — a workstation of a ward killed with SIGKILL in the middle of plan saves on the
// ward's server; no plan may end up half saved, no row may be lost, and no table lock may outlive
// the killed program.
//
//   build/bench/serverkill [--rounds R] [--plans N] [--seed S]   (default 100 rounds, 10 plans)
//
// The server is LUMERA_BENCH_PG (a libpq URI) when set; otherwise a cluster of this run
// (scripts/pg-cluster.sh), stopped at the end. The installation is a workstation of a ward of its
// own. Every plan exists in two states that differ in all four tables: "new" as the worker saves
// it (40 rows, every field of all 28 days) and "old" (the path name "旧", the last row and the
// last day gone). Each round makes every plan old, starts this program again as the worker, which
// opens each plan in turn, makes it new in the editor's work tables and saves it through the plan
// storage, and kills it at a random moment of a randomly chosen save. After each kill, once the
// server has ended the killed program's sessions (at most a few seconds), a fresh session counts
// the advisory locks left on the server; then every plan's four tables are read:
//   half plans   plans whose four tables are not all of one state (or not all there)
//   lost rows    rows a table lacks (or has over) against the nearer of the two states
// and the next start's sweep runs, as the workstation's next program would run it.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <sys/prctl.h>

#include "bench/benchserver.h"
#include "bench/fullplan.h"
#include "bench/killing.h"
#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/SelectBackUpDate.h"

using namespace lumera;

namespace {

// The worker's program name, which names its sessions on the server (application_name), so that
// the end of the killed program's sessions can be seen.
constexpr char kWorkerName[] = "serverkill-wk";

// Opens each plan, makes it new in the work tables and saves it; says "S id" before and "D id"
// after each save.
int worker(const QStringList& ids) {
  TLMKK kk;
  for (const QString& id : ids) {
    if (kk.OpenOrgtoWKKK(id) != 0) {
      std::fprintf(stderr, "open %s: %s\n", id.toUtf8().constData(), kk.ErrMsg.toUtf8().constData());
      return 4;
    }
    bench::FillFullPlan(kk);
    std::printf("S %s\n", id.toUtf8().constData());
    std::fflush(stdout);
    if (kk.SetWKKKtoOrg() != 0) {
      std::fprintf(stderr, "save %s: %s\n", id.toUtf8().constData(), kk.ErrMsg.toUtf8().constData());
      return 4;
    }
    std::printf("D %s\n", id.toUtf8().constData());
    std::fflush(stdout);
  }
  return 0;
}

// The next line the worker writes, or an empty text when it ended without one.
QString nextLine(QProcess& p) {
  while (!p.canReadLine()) {
    if (p.state() == QProcess::NotRunning) return {};
    p.waitForReadyRead(1000);
  }
  return QString::fromUtf8(p.readLine()).trimmed();
}

qlonglong scalar(db::ServerConnection& c, const QString& sql, const QVariantList& params = {}) {
  return c.query(sql, params).value(0, 0).toLongLong();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--worker") == 0) {
    ::prctl(PR_SET_NAME, kWorkerName);
    QCoreApplication app(argc, argv);
    return worker(app.arguments().mid(2));
  }
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  int plans = 10, rounds = 100;
  quint32 seed = QRandomGenerator::system()->generate();
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--plans")) plans = std::max(1, args.value(++i).toInt());
    else if (args[i] == QLatin1String("--rounds")) rounds = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--seed")) seed = args.value(++i).toUInt();
  }
  QRandomGenerator rng(seed);

  bench::BenchServer server;
  QTemporaryDir tmp;
  bench::MakeInstallation(tmp);
  const QString root = tmp.filePath(QStringLiteral("root"));
  const QString ward = bench::MakeWard(server.uri(), root + QStringLiteral("/Data"), root + QStringLiteral("/KangoData"));
  std::printf("seed %u: %d plans, %d kills; server %s%s, ward %s\n", seed, plans, rounds,
              db::ServerDisplayName(server.uri()).toUtf8().constData(), server.own() ? " (a cluster of this run)" : "",
              ward.toUtf8().constData());
  std::fflush(stdout);
  const db::Location kango = AliasLocation(ConstDef::kAliasKango);

  // The plans, saved new; and one plan more, saved old, that every round copies them back from.
  QStringList ids;
  QString oldId;
  {
    TLMKK kk;
    for (int i = 0; i <= plans; ++i) {
      const QString patient = QStringLiteral("%1").arg(200001 + i, 7, 10, QLatin1Char('0'));
      if (kk.NewWKKK(patient) != 0) qFatal("new plan: %s", kk.ErrMsg.toUtf8().constData());
      bench::FillFullPlan(kk);
      if (i == plans) {
        db::Connection& c = kk.Connection();
        c.exec(QStringLiteral("UPDATE WK_HEAD_看護計画 SET 説明 = '旧', 日付28 = NULL, 日付説明28 = NULL, 患者向メモ28 = NULL, "
                              "職員向メモ28 = NULL"));
        c.exec(QStringLiteral("DELETE FROM WK_看護計画 WHERE 行 = (SELECT max(行) FROM WK_看護計画)"));
      }
      if (kk.SetWKKKtoOrg() != 0) qFatal("save: %s", kk.ErrMsg.toUtf8().constData());
      if (i < plans) ids << kk.TableID();
      else oldId = kk.TableID();
    }
  }
  const bench::PlanShape fresh = bench::PlanShapeOf(kango, ids[0]), old = bench::PlanShapeOf(kango, oldId);
  if (fresh.path == old.path || fresh.d == old.d || fresh.r == old.r || fresh.c == old.c)
    qFatal("the two states of a plan do not differ in every table");
  std::printf("a plan new: %lld day rows, %lld rows, %lld cells; old: %lld, %lld, %lld\n", fresh.d, fresh.r, fresh.c, old.d,
              old.r, old.c);

  auto stage = [&] {
    for (const QString& id : ids) kango.replaceTogether(PlanTableNames(id), kango, PlanTableNames(oldId));
  };
  auto start = [&](QProcess& p) { bench::StartWorker(p, app.applicationFilePath(), ids); };

  // A whole run first: how long one save takes, for the moment of the kill within one.
  qint64 saveMs = 0;
  {
    stage();
    QProcess p;
    start(p);
    QElapsedTimer clock;
    QList<qint64> took;
    for (QString line; !(line = nextLine(p)).isEmpty();) {
      if (line.startsWith(QLatin1Char('S'))) clock.start();
      else took << clock.elapsed();
    }
    p.waitForFinished(-1);
    if (p.exitCode() != 0 || took.size() != plans) qFatal("the worker failed on its own");
    std::sort(took.begin(), took.end());
    saveMs = std::max<qint64>(1, took[took.size() / 2]);
  }
  std::printf("a save takes %lld ms (median of a whole run)\n", saveMs);
  std::fflush(stdout);

  int half = 0, inSave = 0, found[2] = {0, 0}, lingering = 0;
  qlonglong lost = 0, locks = 0, waitedMax = 0, minSessions = std::numeric_limits<qlonglong>::max();
  const QString workerSessions =
      QStringLiteral("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE application_name LIKE $1");
  const QVariantList workerName{QString::fromLatin1(kWorkerName) + QStringLiteral("@%")};
  db::ServerConnection watch(server.uri(), ward);
  QElapsedTimer total;
  total.start();
  for (int r = 0; r < rounds; ++r) {
    stage();
    QProcess p;
    start(p);
    // The save to kill, and when within it.
    const QString target = ids[int(rng.bounded(quint32(ids.size())))];
    for (QString line;;) {
      line = nextLine(p);
      if (line.isEmpty()) qFatal("the worker ended before the save of %s", qPrintable(target));
      if (line == QLatin1String("S ") + target) break;
    }
    // The worker's sessions are there to be seen (else the wait below would prove nothing).
    minSessions = std::min(minSessions, scalar(watch, workerSessions, workerName));
    QThread::usleep(rng.bounded(quint32(saveMs * 1000)));
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(-1);
    bool saved = false;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
      saved = saved || line.trimmed() == QLatin1String("D ") + target;
    if (!saved) ++inSave;

    // A fresh session, once the server has ended the killed program's own.
    db::ServerConnection check(server.uri(), ward);
    QElapsedTimer waited;
    waited.start();
    while (scalar(check, workerSessions, workerName) > 0 && waited.elapsed() < 5000) QThread::msleep(10);
    if (scalar(check, workerSessions, workerName) > 0) ++lingering;
    waitedMax = std::max(waitedMax, waited.elapsed());
    locks += scalar(check, QStringLiteral("SELECT count(*) FROM pg_catalog.pg_locks WHERE locktype = 'advisory'"));

    for (const QString& id : ids) {
      const QStringList t = PlanTableNames(id);
      bench::PlanShape s;
      bool whole = true;
      {
        db::Connection c(kango);
        for (int k = 0; k < 4; ++k) {
          if (!kango.exists(t[k])) {
            whole = false;
            continue;
          }
          if (k == 0) s.path = c.query(QStringLiteral("SELECT \"説明\" FROM \"%1\"").arg(db::BaseName(t[0]))).value(0, 0).toString();
          if (k == 1) s.d = bench::CountRows(c, t[1]);
          if (k == 2) s.r = bench::CountRows(c, t[2]);
          if (k == 3) s.c = bench::CountRows(c, t[3]);
        }
      }
      // Rows against the nearer whole state, table by table (a missing table has none).
      const auto off = [](qlonglong n, qlonglong a, qlonglong b) { return std::min(std::abs(n - a), std::abs(n - b)); };
      lost += off(s.d, fresh.d, old.d) + off(s.r, fresh.r, old.r) + off(s.c, fresh.c, old.c);
      if (whole && s == fresh) ++found[0];
      else if (whole && s == old) ++found[1];
      else {
        ++half;
        std::printf("  round %d: plan %s half (path %s, rows %lld/%lld/%lld%s)\n", r + 1, id.toUtf8().constData(),
                    s.path.toUtf8().constData(), s.d, s.r, s.c, whole ? "" : ", tables missing");
      }
    }
    SweepInterruptedWork();
  }
  std::printf("%d kills in %.1f s, %d of them inside a save: %d half plans, %lld lost rows, %lld advisory locks left "
              "behind; plans found new %d, old %d; the killed program's sessions (at least %lld each time) ended within %lld ms "
              "(%d not within 5 s)\n",
              rounds, total.elapsed() / 1000.0, inSave, half, lost, locks, found[0], found[1], minSessions, waitedMax, lingering);
  std::fflush(stdout);
  if (!server.own()) bench::DropWard(server.uri(), ward);
  return half == 0 && lost == 0 && locks == 0 && lingering == 0 && minSessions > 0 ? 0 : 1;
}
