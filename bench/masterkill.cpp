// masterkill — a restore of the masters killed at random moments; every master must stay whole.
//
//   build/bench/masterkill [--rounds R] [--items N] [--details D] [--patients P] [--seed S]
//                        (default 100 rounds, 20 items of 400 details each, 2000 patients: the
//                        items and their details, which must change together, take most of the
//                        time, so that most kills fall into their restore)
//
// Two backup folders hold the four masters in two states: every text ends in "旧" in one and in
// "新" in the other, and the new state has one patient, detail and date explanation more. Each
// round puts the old masters back, starts this program again as the worker, which restores all
// four masters from the new folder as lumeractl and the master data control program do, kills it
// with SIGKILL at a random moment, does what the next start of the suite does (the sweep) and
// then sorts the masters: each table wholly old or wholly new, the items and their details
// together (never new items with old details), no damaged table, and no debris in the data
// folder (temporary tables, intent records). The editing holds' files of the hidden lock folder
// are no debris: they hold no data and a dead holder holds nothing.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/killing.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LM_MasterBKUP.h"
#include "common/SelectBackUpDate.h"

using namespace lumera;

namespace {

const QStringList kTables = {QStringLiteral("M_患者情報"), QStringLiteral("D_項目情報"), QStringLiteral("D_項目詳細"),
                             QStringLiteral("M_基本情報"), QStringLiteral("S_日付説明")};
// The text field of each table that carries the state.
const QStringList kTextFields = {QStringLiteral("氏名"), QStringLiteral("項目名称"), QStringLiteral("詳細名称"),
                                 QStringLiteral("病院名"), QStringLiteral("説明")};

int worker(const QString& folder) {
  TLMCMasterBKUP bk;
  for (const TMasterKind& k : MasterKinds())
    if ((bk.*k.Restore)(folder) != 0) {
      std::fprintf(stderr, "restore %s: %s\n", k.Key.toUtf8().constData(), bk.ErrMsg.toUtf8().constData());
      return 4;
    }
  return 0;
}

// The four masters of one state, written into Folder with the structure of the live masters.
void writeState(const QString& folder, const QString& mark, int items, int details, int patients, bool more) {
  const db::Location live = AliasLocation(ConstDef::kAliasLumera);
  const db::Location f(folder);
  for (const QString& t : kTables) f.create(live.structure(t));
  db::Connection c(f);
  db::KeepAttached keep(c);
  db::Transaction tx(c);
  for (int p = 1; p <= patients + (more ? 1 : 0); ++p)
    c.exec(QStringLiteral("INSERT INTO \"M_患者情報\" (\"患者番号\", \"氏名\", \"カナ氏名\") VALUES (?, ?, ?)"),
           {QStringLiteral("%1").arg(p, 7, 10, QLatin1Char('0')), QStringLiteral("患者%1%2").arg(p).arg(mark),
            QStringLiteral("ｶﾝｼﾞｬ%1").arg(p)});
  for (int i = 1; i <= items; ++i) {
    c.exec(QStringLiteral("INSERT INTO \"D_項目情報\" (\"項目番号\", \"表示順\", \"項目名称\") VALUES (?, ?, ?)"),
           {i, i, QStringLiteral("項目%1%2").arg(i).arg(mark)});
    for (int d = 1; d <= details + (more && i == 1 ? 1 : 0); ++d)
      c.exec(QStringLiteral("INSERT INTO \"D_項目詳細\" (\"項目番号\", \"詳細番号\", \"表示順\", \"詳細名称\", \"患者向\", \"職員向\") "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {i, d, d, QStringLiteral("詳細%1%2").arg(d).arg(mark), QStringLiteral("患者向けの説明です。").repeated(5),
              QStringLiteral("職員向けの説明です。").repeated(5)});
  }
  c.exec(QStringLiteral("INSERT INTO \"M_基本情報\" (\"病院名\", \"電話番号\", \"内線\") VALUES (?, '03', '1')"),
         {QStringLiteral("病院") + mark});
  for (int s = 1; s <= 9 + (more ? 1 : 0); ++s)
    c.exec(QStringLiteral("INSERT INTO \"S_日付説明\" (\"説明コード\", \"説明\", \"表示順\") VALUES (?, ?, ?)"),
           {QString::number(s), QStringLiteral("説明%1%2").arg(s).arg(mark), s});
  tx.commit();
}

// "旧", "新", or "混" when the rows of one table disagree (or a table is unreadable: "壊").
QString stateOf(const db::Location& loc, int table) {
  try {
    if (!loc.check(kTables[table]).isEmpty()) return QStringLiteral("壊");
    db::Connection c(loc);
    const db::Rows r = c.query(QStringLiteral("SELECT DISTINCT substr(\"%1\", -1) FROM \"%2\"").arg(kTextFields[table], kTables[table]));
    return r.size() == 1 ? r.value(0, 0).toString() : QStringLiteral("混");
  } catch (const db::Error&) {
    return QStringLiteral("壊");
  }
}

// What the data folder holds besides its tables and the lock folder.
QStringList debris(const QString& dir) {
  QStringList out;
  for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (f == QLatin1String(".locks")) continue;
    if (f.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) && !f.startsWith(QLatin1Char('.'))) continue;
    out << f;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("--worker")) return worker(args.value(1));
  int rounds = 100, items = 20, details = 400, patients = 2000;
  quint32 seed = QRandomGenerator::system()->generate();
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--rounds")) rounds = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--items")) items = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--details")) details = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--patients")) patients = args.value(++i).toInt();
    else if (args[i] == QLatin1String("--seed")) seed = args.value(++i).toUInt();
  }
  QRandomGenerator rng(seed);
  QTemporaryDir tmp;
  bench::MakeInstallation(tmp);
  const db::Location data = AliasLocation(ConstDef::kAliasLumera);
  const QString newDir = tmp.filePath(QStringLiteral("new")), oldDir = tmp.filePath(QStringLiteral("old"));
  QDir().mkpath(newDir);
  QDir().mkpath(oldDir);
  writeState(oldDir, QStringLiteral("旧"), items, details, patients, false);
  writeState(newDir, QStringLiteral("新"), items, details, patients, true);

  auto reset = [&] {
    TLMCMasterBKUP bk;
    for (const TMasterKind& k : MasterKinds())
      if ((bk.*k.Restore)(oldDir) != 0) qFatal("reset %s: %s", qPrintable(k.Key), qPrintable(bk.ErrMsg));
  };
  reset();
  // How long a whole restore takes: the kills fall anywhere within it.
  QElapsedTimer clock;
  clock.start();
  {
    QProcess p;
    bench::StartWorker(p, app.applicationFilePath(), {newDir});
    p.waitForFinished(-1);
    if (p.exitCode() != 0) qFatal("the restore itself fails");
  }
  const int full = int(clock.elapsed());
  std::printf("seed %u: %d items of %d details, %d patients, a whole restore of the four masters takes %d ms; %d kills\n",
              seed, items, details, patients, full, rounds);

  int mixed = 0, halfItems = 0, damaged = 0, leftOver = 0, ended = 0, allOld = 0, allNew = 0;
  // How far the kills got: the states of the five tables after each, counted.
  QMap<QString, int> reached;
  for (int r = 0; r < rounds; ++r) {
    reset();
    QProcess p;
    bench::StartWorker(p, app.applicationFilePath(), {newDir});
    if (bench::KillAtRandom(p, rng, full * 9 / 10)) ++ended;
    SweepInterruptedWork();
    QStringList states;
    for (int t = 0; t < kTables.size(); ++t) states << stateOf(data, t);
    for (const QString& s : states) {
      if (s == QStringLiteral("混")) ++mixed;
      if (s == QStringLiteral("壊")) ++damaged;
    }
    if (states[1] != states[2]) ++halfItems;
    const QStringList left = debris(data.dir());
    leftOver += int(left.size());
    ++reached[states.join(QLatin1Char(' '))];
    if (states.count(QStringLiteral("旧")) == kTables.size()) ++allOld;
    if (states.count(QStringLiteral("新")) == kTables.size()) ++allNew;
    if (states[1] != states[2] || !left.isEmpty() || states.contains(QStringLiteral("混")) || states.contains(QStringLiteral("壊")))
      std::printf("  round %d: %s; debris: %s\n", r + 1, states.join(QLatin1Char(' ')).toUtf8().constData(),
                  left.join(QLatin1Char(' ')).toUtf8().constData());
  }
  std::printf("%d kills (%d during the restore): %d tables mixed, %d item masters without their details' state, "
              "%d damaged tables, %d files of debris after the sweep; %d rounds before the first master, %d after the last\n",
              rounds, rounds - ended, mixed, halfItems, damaged, leftOver, allOld, allNew);
  for (auto it = reached.cbegin(); it != reached.cend(); ++it)
    std::printf("  %s (%s): %d\n", it.key().toUtf8().constData(), kTables.join(QLatin1Char(' ')).toUtf8().constData(), it.value());
  return mixed == 0 && halfItems == 0 && damaged == 0 && leftOver == 0 ? 0 : 1;
}
