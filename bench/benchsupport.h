#pragma once
// What every benchmark stands on: a temporary installation made by the real set-up, with an
// alias file of its own, and the main of benchmarks that open windows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <QTemporaryDir>

#include "common/Install.h"

namespace lumera::bench {

struct TempInstallation {
  QTemporaryDir dir;
  QString root = dir.path() + "/root";
  TempInstallation() {
    activate();
    QString err;
    if (CreateInstallation(root, false, &err) != 0) qFatal("set-up failed: %s", qPrintable(err));
  }
  // Points the programs' aliases at this installation: a benchmark with several sizes keeps one
  // installation each, and interleaved runs alternate between them.
  void activate() const { qputenv("LUMERA_CONFIG_DIR", (dir.path() + "/cfg").toUtf8()); }
};

// Runs the benchmarks with a widget application on the offscreen platform.
inline int RunWidgetBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace lumera::bench
