// The two table engines side by side in one run: a folder installation and a workstation of a
// ward whose shared tables are on a PostgreSQL server (over its Unix socket). Measured for both:
// the save and the load of a full plan (40 rows, 28 days), and the plan list over 5,000 plans.
//
//   build/bench/bench_server --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The server is LUMERA_BENCH_PG (a libpq URI) when set; otherwise the run starts a cluster of
// its own with scripts/pg-cluster.sh and stops it at the end. A ward of its own is made on the
// server for each installation and dropped again at the end.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <map>
#include <memory>

#include <sqlite3.h>

#include "bench/benchserver.h"
#include "bench/benchsupport.h"
#include "bench/fullplan.h"
#include "common/CommonFunc.h"
#include "common/LMKangoRizirer.h"
#include "common/LMKangoRizirerList.h"

using namespace lumera;

namespace {

constexpr int kListPlans = 5000;

enum Engine { Folder = 0, Server = 1 };
const char* engineName(int e) { return e == Folder ? "folder" : "server"; }

// The server of the run: made and stopped by main, while the application and Qt are whole.
bench::BenchServer* theServer = nullptr;
bench::BenchServer& server() { return *theServer; }

// The wards made in this run, dropped at its end.
QStringList& wards() {
  static QStringList w;
  return w;
}

QString patientCode(int p) { return QString("%1").arg(p, 7, 10, QChar('0')); }

// Fills the installation whose aliases are current with that many stored plans, five for each
// patient of the filled patient master, every one a copy of one plan with a full header saved by
// the plan storage. Thousands of saves would take long: in a folder the copies are files renamed
// inside with SQLite; on a ward, tables made as the engine makes them and filled by the server
// itself, a hundred plans a transaction (a ward's import of a folder holding thousands of plans
// needs more locks in one transaction than a server grants by default, and a descriptor for
// each of their files).
void fillWithPlans(const QString& root, int plans, const QString& ward) {
  {
    db::Connection m(AliasLocation(ConstDef::kAliasLumera));
    db::Transaction tx(m);
    db::Statement ins(m, "INSERT INTO M_患者情報 (患者番号, 氏名, 担当医師, 担当看護師) VALUES (?,?,?,?)");
    for (int p = 1; p <= plans / 5; ++p) {
      ins.bind(0, patientCode(p));
      ins.bind(1, QString("患者 %1").arg(p));
      ins.bind(2, "中村 誠");
      ins.bind(3, "小林 真由美");
      ins.execute();
    }
    tx.commit();
  }
  TLMKK kk;
  kk.NewWKKK("0000001");
  kk.Connection().exec("UPDATE WK_HEAD_看護計画 SET 説明 = '腹腔鏡下胆嚢摘出術', 医師名 = '中村 誠', ＮＳ名 = '小林', "
                       "作成者名 = '佐藤', 更新者名 = '鈴木', 更新日 = ?, 入院日 = ?, 退院予定日 = ?",
                       {QDate(2026, 4, 2), QDate(2026, 4, 1), QDate(2026, 4, 10)});
  if (kk.SetWKKKtoOrg() != 0) qFatal("save: %s", kk.ErrMsg.toUtf8().constData());
  const QString first = "0000001_1";
  QStringList ids;
  for (int p = 1; p <= plans / 5; ++p)
    for (int s = 1; s <= 5; ++s)
      if (const QString id = QString("%1_%2").arg(patientCode(p)).arg(s); id != first) ids << id;

  if (ward.isEmpty()) {
    const QString kango = root + "/KangoData/";
    for (const QString& id : ids)
      for (const auto& name : {&MakeTableNameH, &MakeTableNameD, &MakeTableNameR, &MakeTableNameC}) {
        if (!QFile::copy(kango + name(first), kango + name(id))) qFatal("copy failed");
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(kango + name(id)).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        const QByteArray sql = QString("PRAGMA synchronous=OFF; ALTER TABLE \"%1\" RENAME TO \"%2\"")
                                   .arg(db::BaseName(name(first)), db::BaseName(name(id)))
                                   .toUtf8();
        if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) qFatal("rename failed");
        sqlite3_close(h);
      }
    return;
  }
  bench::CopyPlanOnWard(server().uri(), ward, first, ids);
}

// An installation of either engine holding that many stored plans; the server's is a workstation
// of a ward of its own.
struct Installation : bench::TempInstallation {
  Installation(int engine, int plans) {
    // Pictures of the cells, as on a ward.
    for (int i = 0; i < 6; ++i) {
      QFile f(root + QString("/ImageData/p%1.bmp").arg(i));
      f.open(QIODevice::WriteOnly);
      f.write(QByteArray(54 + 40 * 40 * 3, char('a' + i)));
    }
    QString ward;
    if (engine == Server) {
      ward = bench::MakeWard(server().uri(), root + "/Data", root + "/KangoData");
      wards() << ward;
    }
    QElapsedTimer t;
    t.start();
    if (plans > 0) fillWithPlans(root, plans, ward);
    if (plans > 0) std::fprintf(stderr, "%s: %d plans made in %.1f s\n", engineName(engine), plans, t.elapsed() / 1000.0);
  }
};

Installation& installationOf(int engine, int plans) {
  static std::map<std::pair<int, int>, std::unique_ptr<Installation>> made;
  auto& inst = made[{engine, plans}];
  if (!inst) inst = std::make_unique<Installation>(engine, plans);
  inst->activate();
  return *inst;
}

void BM_SavePlan40Rows28Days(benchmark::State& state) {
  installationOf(int(state.range(0)), 0);
  state.SetLabel(engineName(int(state.range(0))));
  TLMKK kk;
  if (kk.NewWKKK("0001001") != 0) state.SkipWithError(qPrintable(kk.ErrMsg));
  bench::FillFullPlan(kk);
  for (auto _ : state) {
    if (kk.SetWKKKtoOrg() != 0) state.SkipWithError(qPrintable(kk.ErrMsg));
  }
}
BENCHMARK(BM_SavePlan40Rows28Days)->ArgName("server")->Arg(Folder)->Arg(Server)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPlan40Rows28Days(benchmark::State& state) {
  installationOf(int(state.range(0)), 0);
  state.SetLabel(engineName(int(state.range(0))));
  TLMKK kk;
  if (kk.NewWKKK("0001002") != 0) state.SkipWithError(qPrintable(kk.ErrMsg));
  bench::FillFullPlan(kk);
  if (kk.SetWKKKtoOrg() != 0) state.SkipWithError(qPrintable(kk.ErrMsg));
  const QString id = kk.TableID();
  for (auto _ : state) {
    if (kk.OpenOrgtoWKKK(id) != 0) state.SkipWithError(qPrintable(kk.ErrMsg));
  }
}
BENCHMARK(BM_LoadPlan40Rows28Days)->ArgName("server")->Arg(Folder)->Arg(Server)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MakeList5000Plans(benchmark::State& state) {
  installationOf(int(state.range(0)), kListPlans);
  state.SetLabel(engineName(int(state.range(0))));
  TLMKKList list;
  for (auto _ : state) {
    if (list.MakeListKango() != 0) state.SkipWithError(qPrintable(list.ErrMsg));
    if (list.Select().size() != kListPlans) state.SkipWithError("wrong number of plans");
  }
}
BENCHMARK(BM_MakeList5000Plans)->ArgName("server")->Arg(Folder)->Arg(Server)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  bench::BenchServer made;
  theServer = &made;
  std::fprintf(stderr, "server %s%s\n", db::ServerDisplayName(server().uri()).toUtf8().constData(),
               server().own() ? " (a cluster of this run)" : "");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The wards go when the server is someone's; a cluster of the run goes whole.
  if (!server().own())
    for (const QString& w : wards()) bench::DropWard(server().uri(), w);
  return 0;
}
