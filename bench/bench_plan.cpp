// Plan storage: the save and the load of a full plan, and serial allocation among many plans.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include "common/CommonFunc.h"
#include "common/LMKangoRizirer.h"
#include "benchsupport.h"
#include "fullplan.h"

using namespace lumera;

namespace {

// A temporary installation for the whole run, with its own alias file.
struct Installation : bench::TempInstallation {
  Installation() {
    // A handful of distinct pictures, each used in many cells, as on a real ward.
    for (int i = 0; i < 6; ++i) {
      QFile f(root + QString("/ImageData/p%1.bmp").arg(i));
      f.open(QIODevice::WriteOnly);
      f.write(QByteArray(54 + 40 * 40 * 3, char('a' + i)));
    }
  }
};

Installation& installation() {
  static Installation inst;
  return inst;
}

void fillFullPlan(TLMKK& kk) {
  bench::FillFullPlan(kk, qEnvironmentVariableIsSet("NOPIC") ? QStringLiteral("x%1.bmp") : QStringLiteral("p%1.bmp"));
}

void BM_SavePlan40Rows28Days(benchmark::State& state) {
  installation();
  TLMKK kk;
  kk.NewWKKK("0001001");
  fillFullPlan(kk);
  for (auto _ : state) {
    if (kk.SetWKKKtoOrg() != 0) state.SkipWithError(qPrintable(kk.ErrMsg));
  }
}
BENCHMARK(BM_SavePlan40Rows28Days)->Unit(benchmark::kMillisecond);

void BM_LoadPlan40Rows28Days(benchmark::State& state) {
  installation();
  TLMKK kk;
  kk.NewWKKK("0001002");
  fillFullPlan(kk);
  kk.SetWKKKtoOrg();
  const QString id = kk.TableID();
  for (auto _ : state) {
    if (kk.OpenOrgtoWKKK(id) != 0) state.SkipWithError(qPrintable(kk.ErrMsg));
  }
}
BENCHMARK(BM_LoadPlan40Rows28Days)->Unit(benchmark::kMillisecond);

void BM_SerialAmong5000Plans(benchmark::State& state) {
  Installation& inst = installation();
  const QString kango = inst.root + "/KangoData/";
  // 5,000 stored plans of 1,000 patients (four table files each), copied from one real plan.
  TLMKK kk;
  kk.NewWKKK("0000001");
  kk.SetWKKKtoOrg();
  for (int p = 0; p < 1000; ++p)
    for (int s = 1; s <= 5; ++s) {
      const QString id = QString("%1_%2").arg(p + 2, 7, 10, QChar('0')).arg(s);
      for (const QString& t : {MakeTableNameH(id), MakeTableNameD(id), MakeTableNameR(id), MakeTableNameC(id)})
        QFile::copy(kango + MakeTableNameH("0000001_1"), kango + t);
    }
  for (auto _ : state) {
    const int max = kk.GetMaxTableNo("0000500");
    if (max != 5) state.SkipWithError("wrong serial");
    benchmark::DoNotOptimize(max);
  }
}
BENCHMARK(BM_SerialAmong5000Plans)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
