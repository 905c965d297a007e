// Archive packing and extraction against the peers, on two corpora built once and kept:
//   mixed     ~20 MB: Japanese (CP932) and ASCII text, SQLite tables, BMP pictures, random bytes
//   tables    2,000 small SQLite table files, as a ward's plan folder holds them
//   mixed35   ~35 MB, 965 members, from what the test set-up installs: Qt's translations, a
//             font, Debian copyright texts, the demo installation's tables and pictures, 2 MB
//             of random bytes and CP932 text
// Ours: PackArchive / ExtractArchive. Peers: "jlha a2o5" (header level 2, -lh5-) for packing,
// "bsdtar -xf" and "lhasa -x" for extraction. Counters: archive bytes and input bytes.
// Ratios need the peers timed in the same run, e.g.
//   build/bench/lha_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
//
// The corpus lies in $LUMERA_LHA_CORPUS, else in the temporary folder; delete it to rebuild.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "common/Install.h"
#include "platform/lha/lha.h"
#include "platform/text/sjis.h"

namespace {

// Stamp value written into the corpus root's version file after a full build; corpus() rebuilds
// whenever the stamp differs, so raising this number forces a rebuild.
constexpr int kCorpusVersion = 2;

// A non-empty LUMERA_LHA_CORPUS wins; an unset or empty one falls back to the temporary folder.
QString corpusRoot() {
  const QByteArray env = qgetenv("LUMERA_LHA_CORPUS");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QDir::tempPath() + QStringLiteral("/lumera-lha-bench-corpus");
}

// Any open failure or short write ends the process. The version stamp is written last, so a corpus
// left half-built is rebuilt on the next run.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
}

// The script goes to sqlite3 on standard input. The result is false if the program cannot start,
// runs longer than ten minutes, or exits non-zero.
bool runSqlite(const QString& db, const QByteArray& script) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {db});
  if (!p.waitForStarted()) return false;
  p.write(script);
  // Closing the channel gives sqlite3 end of input. Without it, sqlite3 keeps waiting and
  // waitForFinished runs into its timeout.
  p.closeWriteChannel();
  return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Picks a uniform random element of a non-empty list.
QString pick(QRandomGenerator& g, const QStringList& list) {
  return list[int(g.bounded(quint32(list.size())))];
}

// Nursing-plan prose: phrases recombined, dates and numbers varied, as the suite's memo
// fields and exported lists read.
QString japaneseSentence(QRandomGenerator& g) {
  static const QStringList who = {"患者", "本人", "家族", "担当看護師", "主治医", "リハビリ担当",
                                  "夜勤者", "日勤者", "薬剤師", "栄養士"};
  static const QStringList what = {
      "バイタルサインを測定し", "疼痛の有無を確認し", "創部の状態を観察し", "食事摂取量を記録し",
      "点滴の滴下を確認し", "体位変換を行い", "歩行訓練を実施し", "服薬の指導を行い",
      "退院後の生活について説明し", "検査の結果を伝え", "清拭を行い", "排泄の状況を確認し"};
  static const QStringList result = {"異常なし。", "経過観察とする。", "医師に報告した。",
                                     "次回も継続する。", "家族の理解が得られた。",
                                     "不安の訴えあり、傾聴した。", "指示どおり実施した。"};
  return QStringLiteral("%1月%2日 %3時%4分、%5が%6、%7 ")
      .arg(1 + g.bounded(12))
      .arg(1 + g.bounded(28))
      .arg(g.bounded(24))
      .arg(g.bounded(60), 2, 10, QLatin1Char('0'))
      .arg(pick(g, who), pick(g, what), pick(g, result));
}

// Builds CRLF lines of one to four sentences, each converted to CP932, until at least size bytes
// exist.
QByteArray japaneseText(qsizetype size, quint32 seed) {
  QRandomGenerator g(seed);
  QByteArray out;
  while (out.size() < size) {
    QString line;
    for (int i = 0, n = 1 + int(g.bounded(4)); i < n; ++i) line += japaneseSentence(g);
    out += *lumera::text::toCp932(line) + "\r\n";
  }
  // Cuts the last line so each file is exactly size bytes, e.g. 800000.
  out.truncate(size);
  return out;
}

// Comma-separated rows of a running row number, a 2004 date, three to ten words and a number below
// 100000.
QByteArray asciiText(qsizetype size, quint32 seed) {
  static const char* const words[] = {"patient", "plan",    "item",   "detail", "week",
                                      "status",  "checked", "normal", "update", "ward",
                                      "nurse",   "doctor",  "date",   "memo",   "printed"};
  QRandomGenerator g(seed);
  QByteArray out;
  int row = 0;
  while (out.size() < size) {
    out += QByteArray::number(++row) + ',' + "2004-" +
           QByteArray::number(1 + g.bounded(12)).rightJustified(2, '0') + '-' +
           QByteArray::number(1 + g.bounded(28)).rightJustified(2, '0') + ',';
    for (int i = 0, n = 3 + int(g.bounded(8)); i < n; ++i)
      out += QByteArray(words[g.bounded(int(std::size(words)))]) + ' ';
    out += ',' + QByteArray::number(g.bounded(100000)) + "\n";
  }
  out.truncate(size);
  return out;
}

// One draw per byte, so the data gives the compressors nothing to find.
QByteArray randomBytes(qsizetype size, quint32 seed) {
  QRandomGenerator g(seed);
  QByteArray b(size, '\0');
  for (qsizetype i = 0; i < size; ++i) b[i] = char(g.bounded(256));
  return b;
}

// A 24-bit BMP: flat shapes on a gradient, with sensor-like noise when photo is set.
QByteArray bmpPicture(int w, int h, quint32 seed, bool photo) {
  QRandomGenerator g(seed);
  // Rows are padded to a multiple of four bytes: width 640 gives 1920 (already aligned), width 641
  // gives 1923, rounded up to 1924.
  const int stride = (w * 3 + 3) & ~3;
  QByteArray px(stride * h, '\0');
  struct Shape {
    int x, y, r;
    uchar c[3];
  };
  std::vector<Shape> shapes;
  for (int i = 0; i < 12; ++i)
    shapes.push_back({int(g.bounded(w)), int(g.bounded(h)), 20 + int(g.bounded(120)),
                      {uchar(g.bounded(256)), uchar(g.bounded(256)), uchar(g.bounded(256))}});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The third channel stays in range for 640×480: x−y runs from −479 to 639, so 128+(x−y)/8
      // runs from 69 to 207.
      uchar c[3] = {uchar(x * 255 / w), uchar(y * 255 / h), uchar(128 + (x - y) / 8)};
      for (const Shape& s : shapes)
        if ((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y) < s.r * s.r)
          std::copy(s.c, s.c + 3, c);
      for (int k = 0; k < 3; ++k) {
        int v = c[k];
        // Noise of −4…+4 per channel, clamped to 0…255.
        if (photo) v += int(g.bounded(9)) - 4;
        px[y * stride + x * 3 + k] = char(std::clamp(v, 0, 255));
      }
    }
  }
  // A 14-byte file header plus a 40-byte info header. Compression at offset 30 stays zero, meaning
  // uncompressed. For 640×480 the pixel data is 921600 bytes and the file 921654.
  QByteArray bmp(54, '\0');
  // Writes v little-endian at the given offset.
  auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, quint32(54 + px.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, quint32(w));
  put32(22, quint32(h));
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, quint32(px.size()));
  return bmp + px;
}

// Row i goes to item i/10 with detail i%10. The DELETE journal mode removes the journal at commit,
// so only the .db file is left for filesOf to list. One transaction keeps 6000 inserts from
// committing one by one.
QByteArray sqliteScript(int rows, quint32 seed) {
  QRandomGenerator g(seed);
  QByteArray s = "PRAGMA journal_mode=DELETE;\nBEGIN;\n"
                 "CREATE TABLE \"D_項目詳細\"(\"項目ID\" INTEGER, \"詳細ID\" INTEGER, "
                 "\"画面名称\" CHAR(30), \"患者向\" MEMO, \"職員向\" MEMO, \"表示順\" INTEGER, "
                 "\"更新日\" DATE);\n";
  for (int i = 0; i < rows; ++i) {
    const QString text = japaneseSentence(g);
    s += QStringLiteral("INSERT INTO \"D_項目詳細\" VALUES(%1,%2,'%3','%4','%5',%6,'2004-%7-%8');\n")
             .arg(i / 10)
             .arg(i % 10)
             .arg(text.left(12), text, japaneseSentence(g))
             .arg(i)
             .arg(1 + g.bounded(12), 2, 10, QLatin1Char('0'))
             .arg(1 + g.bounded(28), 2, 10, QLatin1Char('0'))
             .toUtf8();
  }
  s += "CREATE INDEX \"KomokuIndex1\" ON \"D_項目詳細\"(\"項目ID\", \"詳細ID\");\nCOMMIT;\n";
  return s;
}

// One sqlite3 run makes all the small tables, attaching each file in turn.
bool makeSmallTables(const QString& folder, int count) {
  QRandomGenerator g(99);
  QByteArray script;
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("D_%1_%2_%3.db")
                             .arg(1000 + i / 8)
                             .arg(1 + (i / 4) % 2)
                             .arg(QChar("HDRC"[i % 4]));
    script += QStringLiteral("ATTACH '%1/%2' AS t;\nCREATE TABLE t.plan(\"行\" DOUBLE, \"画面名称\" "
                             "CHAR(30), \"患者向\" MEMO, \"日付\" DATE);\nBEGIN;\n")
                  .arg(folder, name)
                  .toUtf8();
    for (int r = 0, n = int(g.bounded(40)); r < n; ++r)
      script += QStringLiteral("INSERT INTO t.plan VALUES(%1,'%2','%3','2004-02-%4');\n")
                    .arg(r + 1)
                    .arg(japaneseSentence(g).left(10), japaneseSentence(g))
                    .arg(1 + r % 28, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    script += "COMMIT;\nDETACH t;\n";
  }
  return runSqlite(QStringLiteral(":memory:"), script);
}

// QFile::copy refuses an existing target, hence the remove first. A failure ends the process.
void copyInto(const QString& from, const QString& to) {
  QFile::remove(to);
  if (!QFile::copy(from, to)) {
    std::fprintf(stderr, "cannot copy %s\n", qPrintable(from));
    std::exit(1);
  }
}

// The 35 MB corpus of 965 members: what a new user's machine holds, packed as a backup would
// meet it. Copyright texts fill the member count up after the fixed parts.
void makeMixed35(const QString& folder) {
  constexpr int kMembers = 965;
  int count = 0;
  const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const QString& f : QDir(qm).entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name)) {
    copyInto(qm + QLatin1Char('/') + f, folder + QLatin1Char('/') + f);
    ++count;
  }
  for (const char* font : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                           "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"})
    if (QFileInfo::exists(QString::fromLatin1(font))) {
      copyInto(QString::fromLatin1(font), folder + QStringLiteral("/ipag.ttf"));
      ++count;
      break;
    }
  // The demo installation made by the real set-up: its tables and pictures.
  {
    QTemporaryDir demo;
    // The variable is set for the rest of the process and is not restored afterwards.
    qputenv("LUMERA_CONFIG_DIR", (demo.path() + QStringLiteral("/cfg")).toUtf8());
    QString err;
    if (lumera::CreateInstallation(demo.path() + QStringLiteral("/root"), true, &err) != 0) {
      std::fprintf(stderr, "set-up failed: %s\n", qPrintable(err));
      std::exit(1);
    }
    QDirIterator it(demo.path() + QStringLiteral("/root"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo fi(it.nextFileInfo());
      // The parent folder's name is prefixed to keep same-named files from different subfolders
      // apart in the flat corpus folder.
      copyInto(fi.filePath(), folder + QStringLiteral("/demo-") + fi.dir().dirName() + QLatin1Char('-') + fi.fileName());
      ++count;
    }
  }
  for (int i = 0; i < 2; ++i, ++count)
    writeFile(folder + QStringLiteral("/random%1.bin").arg(i), randomBytes(1024 * 1024, 60 + i));
  for (int i = 0; i < 4; ++i, ++count)
    writeFile(folder + QStringLiteral("/看護記録%1.txt").arg(i), japaneseText(800000, 70 + i));
  QStringList docs = QDir(QStringLiteral("/usr/share/doc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& pkg : docs) {
    if (count >= kMembers) break;
    const QFileInfo c(QStringLiteral("/usr/share/doc/") + pkg + QStringLiteral("/copyright"));
    if (!c.isFile() || c.size() > 200 * 1024) continue;
    copyInto(c.filePath(), folder + QStringLiteral("/copyright-") + pkg + QStringLiteral(".txt"));
    ++count;
  }
}

// Builds the corpus on first use.
const QString& corpus() {
  static const QString root = [] {
    const QString r = corpusRoot();
    const QString stamp = r + QStringLiteral("/version");
    QFile sf(stamp);
    // A missing or unreadable stamp reads as 0, which never equals kCorpusVersion.
    if (sf.open(QIODevice::ReadOnly) && sf.readAll().trimmed().toInt() == kCorpusVersion) return r;
    std::fprintf(stderr, "building the corpus in %s …\n", qPrintable(r));
    // Deletes everything under the root, including a folder named by LUMERA_LHA_CORPUS.
    QDir(r).removeRecursively();
    const QString mixed = r + QStringLiteral("/mixed");
    const QString tables = r + QStringLiteral("/tables");
    QDir().mkpath(mixed);
    QDir().mkpath(tables);
    for (int i = 0; i < 6; ++i)
      writeFile(mixed + QStringLiteral("/看護記録%1.txt").arg(i), japaneseText(800000, 10 + i));
    for (int i = 0; i < 4; ++i)
      writeFile(mixed + QStringLiteral("/export%1.csv").arg(i), asciiText(700000, 20 + i));
    for (int i = 0; i < 4; ++i)
      if (!runSqlite(mixed + QStringLiteral("/D_項目詳細%1.db").arg(i), sqliteScript(6000, 30 + i))) {
        std::fprintf(stderr, "sqlite3 failed\n");
        std::exit(1);
      }
    // Pictures 3 and 4 get noise; the flat ones (0 to 2) compress far better.
    for (int i = 0; i < 5; ++i)
      writeFile(mixed + QStringLiteral("/picture%1.bmp").arg(i), bmpPicture(640, 480, 40 + i, i >= 3));
    for (int i = 0; i < 2; ++i)
      writeFile(mixed + QStringLiteral("/random%1.bin").arg(i), randomBytes(512 * 1024, 50 + i));
    QDir().mkpath(r + QStringLiteral("/mixed35"));
    makeMixed35(r + QStringLiteral("/mixed35"));
    if (!makeSmallTables(tables, 2000)) {
      std::fprintf(stderr, "sqlite3 failed\n");
      std::exit(1);
    }
    writeFile(stamp, QByteArray::number(kCorpusVersion));
    return r;
  }();
  return root;
}

// Index 0, 1 and 2 must stay in the same order as the labels in setCounters and the Arg values
// registered below.
QString folderOf(int which) {
  static const char* const names[] = {"/mixed", "/tables", "/mixed35"};
  return corpus() + QString::fromLatin1(names[which]);
}

// Lists files only, sorted by name, without descending into subfolders; every corpus folder is
// flat.
QStringList filesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

qint64 bytesOf(const QString& folder) {
  qint64 n = 0;
  for (const QString& f : filesOf(folder)) n += QFileInfo(folder + QLatin1Char('/') + f).size();
  return n;
}

// Called after the timing loop, so listing and sizing the folders is not timed. The archive size
// is that of whatever the last iteration left.
void setCounters(benchmark::State& state, const QString& folder, const QString& archive) {
  state.counters["input_bytes"] = double(bytesOf(folder));
  state.counters["archive_bytes"] = double(QFileInfo(archive).size());
  static const char* const labels[] = {"mixed 20 MB", "2000 tables", "mixed 35 MB"};
  state.SetLabel(labels[state.range(0)]);
  state.counters["members"] = double(filesOf(folder).size());
}

// Runs inside dir, so relative member names resolve there and extracted files land there. Standard
// error shows, standard output is discarded, and there is no time limit. The result is true only
// for a normal exit with code 0.
bool runPeer(const QString& program, const QStringList& args, const QString& dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One temporary folder per process, shared by every benchmark for archives and output folders, and
// removed when the process ends.
QTemporaryDir& scratch() {
  static QTemporaryDir d;
  return d;
}

// The archive is packed to the same path each iteration without being removed first. The error
// string is static so its storage outlives the function.
void BM_PackOurs(benchmark::State& state) {
  const QString folder = folderOf(int(state.range(0)));
  const QStringList files = filesOf(folder);
  const QString archive = scratch().filePath(QStringLiteral("ours%1.lzh").arg(state.range(0)));
  for (auto _ : state) {
    QString detail;
    if (const int r = lumera::lha::PackArchive(archive, folder, files, &detail); r != lumera::lha::kLhaOk) {
      static std::string error;
      error = "PackArchive failed: " + std::to_string(r) + " " + detail.toStdString();
      state.SkipWithError(error.c_str());
      return;
    }
  }
  setCounters(state, folder, archive);
}

// jlha's "a" command adds to an existing archive, so the previous archive is removed untimed
// before each run. "a2o5q" asks for header level 2, -lh5- and quiet output.
void BM_PackJlha(benchmark::State& state) {
  const QString jlha = QStandardPaths::findExecutable(QStringLiteral("jlha"));
  if (jlha.isEmpty()) {
    state.SkipWithError("jlha is not installed");
    return;
  }
  const QString folder = folderOf(int(state.range(0)));
  const QStringList files = filesOf(folder);
  const QString archive = scratch().filePath(QStringLiteral("jlha%1.lzh").arg(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(archive);
    state.ResumeTiming();
    if (!runPeer(jlha, QStringList{QStringLiteral("a2o5q"), archive} + files, folder)) {
      state.SkipWithError("jlha failed");
      return;
    }
  }
  setCounters(state, folder, archive);
}

// Both extractors read the archive we packed.
QString packedArchive(int which) {
  const QString archive = scratch().filePath(QStringLiteral("x%1.lzh").arg(which));
  if (!QFileInfo::exists(archive))
    lumera::lha::PackArchive(archive, folderOf(which), filesOf(folderOf(which)));
  return archive;
}

// The output folder is removed untimed before every run, so each extraction writes every member
// afresh.
void BM_ExtractOurs(benchmark::State& state) {
  const QString archive = packedArchive(int(state.range(0)));
  const QString out = scratch().filePath(QStringLiteral("out-ours"));
  for (auto _ : state) {
    state.PauseTiming();
    QDir(out).removeRecursively();
    state.ResumeTiming();
    QString detail;
    if (const int r = lumera::lha::ExtractArchive(archive, out, &detail); r != lumera::lha::kLhaOk) {
      static std::string error;
      error = "ExtractArchive failed: " + std::to_string(r) + " " + detail.toStdString();
      state.SkipWithError(error.c_str());
      return;
    }
  }
  setCounters(state, folderOf(int(state.range(0))), archive);
}

// The peers extract into their working directory, so the folder is recreated before each run.
// hdrcharset=CP932 makes bsdtar read the member names as CP932.
void BM_ExtractBsdtar(benchmark::State& state) {
  const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
  if (bsdtar.isEmpty()) {
    state.SkipWithError("bsdtar is not installed");
    return;
  }
  const QString archive = packedArchive(int(state.range(0)));
  const QString out = scratch().filePath(QStringLiteral("out-bsdtar"));
  for (auto _ : state) {
    state.PauseTiming();
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    state.ResumeTiming();
    if (!runPeer(bsdtar, {"--options", "hdrcharset=CP932", "-xf", archive}, out)) {
      state.SkipWithError("bsdtar failed");
      return;
    }
  }
  setCounters(state, folderOf(int(state.range(0))), archive);
}

// "-xq" extracts quietly into the working directory.
void BM_ExtractLhasa(benchmark::State& state) {
  const QString lhasa = QStandardPaths::findExecutable(QStringLiteral("lhasa"));
  if (lhasa.isEmpty()) {
    state.SkipWithError("lhasa is not installed");
    return;
  }
  const QString archive = packedArchive(int(state.range(0)));
  const QString out = scratch().filePath(QStringLiteral("out-lhasa"));
  for (auto _ : state) {
    state.PauseTiming();
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    state.ResumeTiming();
    if (!runPeer(lhasa, {"-xq", archive}, out)) {
      state.SkipWithError("lhasa failed");
      return;
    }
  }
  setCounters(state, folderOf(int(state.range(0))), archive);
}

}  // namespace

// The Arg selects the corpus index. Real time is used because the peers work in child processes,
// whose CPU time the default timer would not see.
BENCHMARK(BM_PackOurs)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
// jlha runs are fixed at three iterations each.
BENCHMARK(BM_PackJlha)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExtractOurs)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractBsdtar)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractLhasa)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The generated main parses the benchmark flags shown in the opening comment.
BENCHMARK_MAIN();
