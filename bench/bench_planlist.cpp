// The plan list over many stored plans, and the plan editor opened on a full plan.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRadioButton>
#include <QDate>
#include <QFile>

#include <map>
#include <memory>

#include <sqlite3.h>

#include "careplot/dadaM.h"
#include "careplot/rizirer.h"
#include "common/CommonFunc.h"
#include "common/LMKangoRizirer.h"
#include "common/LMKangoRizirerList.h"
#include "benchsupport.h"
#include "fullplan.h"
#include "platform/ui/dialogs.h"

using namespace lumera;

namespace {

QString patientCode(int p) { return QString("%1").arg(p, 7, 10, QChar('0')); }

// One installation per plan count: N stored plans of N / 5 patients (five each), every plan
// copied from one real saved plan with a full header, and the patient master filled.
struct Installation : bench::TempInstallation {
  explicit Installation(int plans) {
    {
      db::Connection m{db::Location(root + "/Data")};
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
    kk.SetWKKKtoOrg();
    // Copies of the saved plan's four files, each header renamed inside to its file's name (the
    // list reads the headers; the other three only need to be there for the listing).
    const QString kango = root + "/KangoData/";
    for (int p = 1; p <= plans / 5; ++p)
      for (int s = 1; s <= 5; ++s) {
        const QString id = QString("%1_%2").arg(patientCode(p)).arg(s);
        if (id == "0000001_1") continue;
        for (const auto& name : {&MakeTableNameH, &MakeTableNameD, &MakeTableNameR, &MakeTableNameC})
          QFile::copy(kango + name("0000001_1"), kango + name(id));
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(kango + MakeTableNameH(id)).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        const QByteArray sql = QString("ALTER TABLE \"D_0000001_1_H\" RENAME TO \"%1\"").arg(db::BaseName(MakeTableNameH(id))).toUtf8();
        if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) qFatal("rename failed");
        sqlite3_close(h);
      }
  }
};

// One installation per plan count, shared by the list and the plain pass it is measured against.
Installation& installationOf(int plans) {
  static std::map<int, std::unique_ptr<Installation>> made;
  auto& inst = made[plans];
  if (!inst) inst = std::make_unique<Installation>(plans);
  return *inst;
}

void BM_MakeList(benchmark::State& state) {
  const int plans = int(state.range(0));
  installationOf(plans).activate();
  TLMKKList list;
  for (auto _ : state) {
    if (list.MakeListKango() != 0) state.SkipWithError(qPrintable(list.ErrMsg));
    if (list.Select().size() != plans) state.SkipWithError("wrong number of plans");
  }
  state.counters["plans"] = plans;
}
BENCHMARK(BM_MakeList)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the list is held against: one thread that opens each header file with SQLite, reads its
// first row and closes it again, and nothing else (no list table, no patient names).
void BM_PlainHeaderReadPass(benchmark::State& state) {
  const int plans = int(state.range(0));
  const QString dir = installationOf(plans).root + "/KangoData";
  for (auto _ : state) {
    const QStringList names = db::Location(dir).tablesWithPrefix(QString());
    int read = 0;
    for (const QString& name : names) {
      if (!IsHeaderTable(name)) continue;
      sqlite3* h = nullptr;
      if (sqlite3_open_v2(QFile::encodeName(dir + "/" + name + ".db").constData(), &h, SQLITE_OPEN_READONLY,
                          nullptr) != SQLITE_OK)
        state.SkipWithError("open failed");
      sqlite3_stmt* st = nullptr;
      const QByteArray sql = ("SELECT * FROM \"" + name + "\" LIMIT 1").toUtf8();
      sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
      if (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        ++read;
      }
      sqlite3_finalize(st);
      sqlite3_close(h);
    }
    if (read != plans) state.SkipWithError("wrong number of plans");
  }
  state.counters["plans"] = plans;
}
BENCHMARK(BM_PlainHeaderReadPass)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plan of 40 rows with every field of all 28 days filled, opened up to an editor on screen.
void BM_OpenEditor40RowsFull(benchmark::State& state) {
  Installation inst(0);
  for (int i = 0; i < 6; ++i) {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(i * 60, 160, 220));
    img.save(inst.root + QString("/ImageData/p%1.bmp").arg(i));
  }
  QString table;
  {
    TLMKK kk;
    kk.NewWKKK("0000001");
    bench::FillFullPlan(kk);
    kk.SetWKKKtoOrg();
    table = kk.GetHeaderTableName();
  }
  // The patient is not in the master: its box is answered without a screen.
  ui::Dialogs::setAnswerer([](const ui::Message&) { return ui::Answer::Ok; });
  TC_DB masters;
  for (auto _ : state) {
    Tkeikaku_form editor(&masters);
    if (editor.OpenPlan("0000001", table) != 0) state.SkipWithError("open failed");
    editor.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(editor.isVisible());
    editor.hide();
  }
  ui::Dialogs::setAnswerer({});
}
BENCHMARK(BM_OpenEditor40RowsFull)->Unit(benchmark::kMillisecond);

// A day column inserted and deleted again in the open editor of a full 40-row plan (every row
// and the header slide across all 28 days), with the shown week redrawn each time.
void BM_InsertAndDeleteDayColumn40Rows(benchmark::State& state) {
  Installation inst(0);
  QString table;
  {
    TLMKK kk;
    kk.NewWKKK("0000001");
    bench::FillFullPlan(kk);
    kk.SetWKKKtoOrg();
    table = kk.GetHeaderTableName();
  }
  // Every question is answered Yes, the patient's box OK.
  ui::Dialogs::setAnswerer([](const ui::Message& m) {
    return m.buttons == ui::Buttons::Ok ? ui::Answer::Ok : ui::Answer::Yes;
  });
  TC_DB masters;
  Tkeikaku_form editor(&masters);
  if (editor.OpenPlan("0000001", table) != 0) state.SkipWithError("open failed");
  editor.show();
  editor.ColMark[2]->setChecked(true);
  for (auto _ : state) {
    editor.BitBtnColAddClick();
    editor.BitBtnColDelClick();
    QApplication::processEvents();
  }
  editor.hide();
  ui::Dialogs::setAnswerer({});
}
BENCHMARK(BM_InsertAndDeleteDayColumn40Rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
