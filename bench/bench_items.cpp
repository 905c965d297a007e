// The care item program: the masters into the work tables and back for a full master (20 items
// of 50 details, a picture on every second detail), and the maintenance window opening on it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "common/FuncGetPath.h"
#include "common/ConstDef.h"
#include "common/WorkTableModel.h"
#include "itemwell/LM_Komoku.h"
#include "itemwell/MainKomoku2.h"
#include "benchsupport.h"
#include "platform/db/db.h"

using namespace lumera;

namespace {

// 20 items of 50 details each make 1,020 inserted rows, all in one transaction.
constexpr int kItems = 20;
constexpr int kDetails = 50;
// Only even-numbered details get a picture: p((k+d) mod 25), so item 1, detail 2 uses p03.bmp, and
// every one of the 25 files written below is used.
constexpr int kPictures = 25;

struct Installation : bench::TempInstallation {
  Installation() {
    for (int i = 0; i < kPictures; ++i) {
      QImage img(40, 40, QImage::Format_RGB888);
      img.fill(QColor::fromHsv(i * 14, 160, 200));
      // The two-digit, zero-padded number gives p00.bmp to p24.bmp, the same names the detail rows
      // store.
      img.save(root + QString("/ImageData/p%1.bmp").arg(i, 2, 10, QChar('0')), "BMP");
    }
    db::Connection m(AliasLocation(ConstDef::kAliasLumera));
    db::Transaction tx(m);
    const QString text = QString(80, QChar(0x3042));  // 160 bytes
    for (int k = 1; k <= kItems; ++k) {
      m.exec("INSERT INTO D_項目情報 (項目番号, 表示順, 項目名称) VALUES (?, ?, ?)", {k, k, QString("看護項目%1").arg(k)});
      for (int d = 1; d <= kDetails; ++d)
        m.exec("INSERT INTO D_項目詳細 (項目番号, 詳細番号, 表示順, 詳細名称, 患者向, 職員向, 画像番号1) VALUES (?,?,?,?,?,?,?)",
               {k, d, d, QString("詳細%1-%2").arg(k).arg(d), text, text,
                d % 2 ? QVariant() : QVariant(QString("p%1.bmp").arg((k + d) % kPictures, 2, 10, QChar('0')))});
    }
    tx.commit();
  }
};

// Built once on first call and shared by every benchmark; each calls this before timing so setup
// is never measured.
Installation& installation() {
  static Installation inst;
  return inst;
}

void BM_LoadMasterToWork(benchmark::State& state) {
  installation();
  TLMCKomoku dm;
  for (auto _ : state) {
    if (dm.LoadMasterToWork() != 0) state.SkipWithError(qPrintable(dm.ErrMsg));
  }
}
BENCHMARK(BM_LoadMasterToWork)->Unit(benchmark::kMillisecond);

void BM_SaveWorkToMaster(benchmark::State& state) {
  installation();
  TLMCKomoku dm;
  // Loaded once before the loop so each iteration saves the same work tables back.
  dm.LoadMasterToWork();
  for (auto _ : state) {
    if (dm.SaveWorkToMaster() != 0) state.SkipWithError(qPrintable(dm.ErrMsg));
  }
}
BENCHMARK(BM_SaveWorkToMaster)->Unit(benchmark::kMillisecond);

void BM_OpenMaintenanceWindow(benchmark::State& state) {
  installation();
  for (auto _ : state) {
    TFormKomokuMainte2 w({"itemwell"});
    w.show();
    QApplication::processEvents();
    if (w.LMCKomoku()->Q_KShosai()->rowCount() != kDetails) state.SkipWithError("the details did not show");
    // Hiding is left out of the measured time, so only construction, showing and the event pass
    // count.
    state.PauseTiming();
    w.hide();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenMaintenanceWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
