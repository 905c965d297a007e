// wardsim — a ward at work: several workstations of one ward on one server for minutes on end,
// each opening, changing and saving plans, listing them, making new plans and reading the
// masters, one of them also editing the care item master; then everything they said they saved
// is checked against the server.
//
//   build/bench/wardsim [--seconds N] [--workers W] [--seed S]   (default 600 s, 10 workstations)
//
// The server is LUMERA_BENCH_PG (a libpq URI) when set; otherwise a cluster of this run
// (scripts/pg-cluster.sh), stopped at the end. The ward holds the demo masters, 1,000 patients and
// 5,000 stored plans (five a patient, 12 rows over 28 days each). Each workstation is an
// installation of its own (its own aliases, folders and work tables) whose aliases point at the
// ward; each runs as a child process of this program until the time is up, writing one line per
// finished step into a log of its own (the time of a save is the monotonic clock at its return,
// which all processes of the machine share). Every save writes a token of its own into the plan's
// header (説明), its first day's explanation, its first row's item and that row's first cell, and
// logs the token with the plan's row count. At the end:
//   lost          plans whose stored content is not that of their last logged save (token in
//                 all four tables, row count as saved), plans logged and not stored, plans stored
//                 that nobody logged, and plans never saved that changed
//   overwritten   plans that hold an earlier save's content although a later save was logged
//   collisions    new plans logged twice under one id, or under the id of a plan there before
//   half plans    plans without all four tables
//   masters       care item master texts that are not those of their last logged save
//   errors        every step that failed other than a refused (stale) save
// and the times of the saves and of the plan list (p50 / p95 / max). The exit code is 1 when any
// of these is not 0, when a workstation crashed or hung, or when the 95th percentile of a save
// reaches 50 ms or that of the list 1 s; the workstations' logs are then kept in
// /tmp/wardsim-logs-PID.
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/benchserver.h"
#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/Install.h"
#include "common/LMKangoRizirer.h"
#include "common/LMKangoRizirerList.h"
#include "common/ServerWard.h"
#include "itemwell/LM_Komoku.h"
#include "platform/db/db.h"
#include "platform/db/server.h"

using namespace lumera;

namespace {

constexpr int kPatients = 1000;
constexpr int kPlansPerPatient = 5;
constexpr int kRows = 12;
// Rows a plan keeps while workstations add and remove its last rows.
constexpr int kMinRows = 8, kMaxRows = 16;
// Plans most edits go to, so that workstations meet on them.
constexpr int kHotPlans = 30;

qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString patientCode(int p) { return QStringLiteral("%1").arg(3000000 + p, 7, 10, QLatin1Char('0')); }

qlonglong scalar(db::Connection& c, const QString& sql, const QVariantList& params = {}) {
  return c.query(sql, params).value(0, 0).toLongLong();
}

// The stored plan as the seeds give it: kRows rows, every day of every row filled.
void fillSeedPlan(TLMKK& kk) {
  db::Connection& c = kk.Connection();
  db::Transaction tx(c);
  c.exec(QStringLiteral("DELETE FROM WK_看護計画"));
  QStringList cols = {QStringLiteral("行"), QStringLiteral("項目１")};
  for (int d = 1; d <= 28; ++d)
    for (const char* f : {"画面名称", "患者向", "職員向"}) cols << QString::fromUtf8(f) + QString::number(d);
  QStringList ph;
  for (int i = 0; i < cols.size(); ++i) ph << QStringLiteral("?");
  db::Statement ins(c, QStringLiteral("INSERT INTO WK_看護計画 (%1) VALUES (%2)").arg(cols.join(','), ph.join(',')));
  for (int r = 1; r <= kRows; ++r) {
    int i = 0;
    ins.bind(i++, double(r));
    ins.bind(i++, QStringLiteral("看護項目%1").arg(r));
    for (int d = 1; d <= 28; ++d) {
      ins.bind(i++, QStringLiteral("観察%1").arg(d));
      ins.bind(i++, QStringLiteral("お体の様子を伺います。%1日目").arg(d));
      ins.bind(i++, QStringLiteral("バイタル測定、疼痛の有無を記録。%1日目").arg(d));
    }
    ins.execute();
  }
  QStringList sets;
  QVariantList vals;
  for (int d = 1; d <= 28; ++d) {
    sets << QStringLiteral("日付%1 = ?").arg(d) << QStringLiteral("日付説明%1 = ?").arg(d);
    vals << QDate(2026, 12, 1).addDays(d - 1) << QStringLiteral("術後%1日目").arg(d);
  }
  c.exec(QStringLiteral("UPDATE WK_HEAD_看護計画 SET 説明 = '腹腔鏡下胆嚢摘出術', 医師名 = '中村 誠', ＮＳ名 = '小林', ") +
             sets.join(','),
         vals);
  tx.commit();
}

// ---------------------------------------------------------------------------------------------
// A workstation.

class Workstation {
 public:
  Workstation(int No, qint64 Deadline, quint32 Seed, const QString& LogPath)
      : no_(No), deadline_(Deadline), rng_(Seed), log_(std::fopen(QFile::encodeName(LogPath).constData(), "w")) {
    if (!log_) qFatal("log %s cannot be written", qPrintable(LogPath));
  }
  ~Workstation() { std::fclose(log_); }

  int run() {
    list();
    while (nowNs() < deadline_) {
      try {
        if (no_ == 0 && rng_.bounded(100) < 40) {
          editMasters();
        } else {
          const quint32 r = rng_.bounded(100);
          if (r < 45) editPlan();
          else if (r < 60) list();
          else if (r < 80) newPlan();
          else readMasters();
        }
      } catch (const db::Error& e) {
        error(QStringLiteral("step"), {}, {}, e.message());
      }
      // The nurse looks at the screen before the next step.
      QThread::msleep(50 + rng_.bounded(450));
    }
    return 0;
  }

 private:
  void line(const QStringList& fields) {
    const QByteArray l = fields.join(QLatin1Char('\t')).toUtf8();
    std::fprintf(log_, "%s\n", l.constData());
    std::fflush(log_);
  }
  void error(const QString& Op, const QString& Id, const QString& Token, QString Msg) {
    Msg.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    line({QStringLiteral("E"), Op, Id, Token, Msg});
  }
  QString token() { return QStringLiteral("w%1-%2").arg(no_).arg(++tokens_); }
  static QString n(qint64 v) { return QString::number(v); }

  QString pick() {
    if (ids_.isEmpty()) return {};
    const int hot = std::min<int>(kHotPlans, int(ids_.size()));
    return rng_.bounded(100) < 30 ? ids_[int(rng_.bounded(quint32(hot)))] : ids_[int(rng_.bounded(quint32(ids_.size())))];
  }

  // What a nurse changes: the token into the header, the first day and the first row, a few
  // cells, and now and then a row more or less at the end. Returns the rows the plan has.
  int change(TLMKK& kk, const QString& Tok) {
    db::Connection& c = kk.Connection();
    db::Transaction tx(c);
    int rows = int(scalar(c, QStringLiteral("SELECT count(*) FROM WK_看護計画")));
    const double last = c.query(QStringLiteral("SELECT max(行) FROM WK_看護計画")).value(0, 0).toDouble();
    const quint32 r = rng_.bounded(10);
    if (r == 0 && rows < kMaxRows)
      c.exec(QStringLiteral("INSERT INTO WK_看護計画 (行, 項目１, 画面名称1, 職員向1) VALUES (?, ?, ?, ?)"),
             {last + 1, QStringLiteral("追加項目"), QStringLiteral("観察"), QStringLiteral("追加 ") + Tok});
    else if (r == 1 && rows > kMinRows)
      c.exec(QStringLiteral("DELETE FROM WK_看護計画 WHERE 行 = ?"), {last});
    const double first = c.query(QStringLiteral("SELECT min(行) FROM WK_看護計画")).value(0, 0).toDouble();
    c.exec(QStringLiteral("UPDATE WK_HEAD_看護計画 SET 説明 = ?, 日付説明1 = ?"), {Tok, Tok});
    c.exec(QStringLiteral("UPDATE WK_看護計画 SET 項目１ = ?, 職員向1 = ? WHERE 行 = ?"), {Tok, Tok, first});
    const db::Rows keys = c.query(QStringLiteral("SELECT 行 FROM WK_看護計画"));
    for (int k = 0; k < 3; ++k) {
      const int day = 2 + int(rng_.bounded(27));
      const QVariant row = keys.value(int(rng_.bounded(quint32(keys.data.size()))), 0);
      c.exec(QStringLiteral("UPDATE WK_看護計画 SET 患者向%1 = ? WHERE 行 = ?").arg(day), {QStringLiteral("変更 ") + Tok, row});
    }
    rows = int(scalar(c, QStringLiteral("SELECT count(*) FROM WK_看護計画")));
    tx.commit();
    return rows;
  }

  void editPlan() {
    const QString id = pick();
    if (id.isEmpty()) return;
    const bool inUse = !TLMKK::PlanUsers(id).isEmpty();
    TLMKK kk;
    if (inUse) {
      if (kk.OpenOrgtoWKKK(id, true) != 0) return error(QStringLiteral("open-readonly"), id, {}, kk.ErrMsg);
      const qlonglong rows = scalar(kk.Connection(), QStringLiteral("SELECT count(*) FROM WK_看護計画"));
      if (rows == 0) return error(QStringLiteral("open-readonly"), id, {}, QStringLiteral("the plan opened without rows"));
      line({QStringLiteral("O"), id, n(rows)});
      return;
    }
    if (kk.OpenOrgtoWKKK(id) != 0) return error(QStringLiteral("open"), id, {}, kk.ErrMsg);
    const qint64 opened = nowNs();
    // One save or a few, as a nurse saves now and then while typing.
    for (int k = 0, saves = 1 + (rng_.bounded(100) < 30); k < saves; ++k) {
      QThread::msleep(50 + rng_.bounded(250));
      const QString tok = token();
      const int rows = change(kk, tok);
      const QString before = kk.TableID();
      qint64 s = nowNs();
      int rc = kk.SetWKKKtoOrg();
      qint64 e = nowNs();
      if (rc == 0) {
        line({QStringLiteral("S"), before, tok, n(rows), n(e), n(e - s), n(opened)});
        continue;
      }
      if (!kk.StaleSave()) return error(QStringLiteral("save"), before, tok, kk.ErrMsg);
      line({QStringLiteral("T"), before, tok, n(e), n(e - s)});
      s = nowNs();
      rc = kk.SaveAsNewPlan();
      e = nowNs();
      if (rc != 0) return error(QStringLiteral("save-as-new"), before, tok, kk.ErrMsg);
      line({QStringLiteral("A"), kk.TableID(), tok, n(rows), n(e), n(e - s), before});
      return;
    }
  }

  void newPlan() {
    const QString patient = patientCode(rng_.bounded(100) < 30 ? 1 + int(rng_.bounded(5)) : 1 + int(rng_.bounded(kPatients)));
    TLMKK kk;
    if (kk.NewWKKK(patient) != 0) return error(QStringLiteral("new"), patient, {}, kk.ErrMsg);
    const QString tok = token();
    const int rows = 2 + int(rng_.bounded(5));
    {
      db::Connection& c = kk.Connection();
      db::Transaction tx(c);
      c.exec(QStringLiteral("DELETE FROM WK_看護計画"));
      for (int r = 1; r <= rows; ++r)
        c.exec(QStringLiteral("INSERT INTO WK_看護計画 (行, 項目１, 画面名称1, 職員向1) VALUES (?, ?, ?, ?)"),
               {double(r), r == 1 ? tok : QStringLiteral("看護項目%1").arg(r), QStringLiteral("観察"),
                r == 1 ? tok : QStringLiteral("記録")});
      c.exec(QStringLiteral("UPDATE WK_HEAD_看護計画 SET 説明 = ?, 日付1 = ?, 日付説明1 = ?"), {tok, QDate::currentDate(), tok});
      tx.commit();
    }
    QThread::msleep(50 + rng_.bounded(250));
    const qint64 s = nowNs();
    const int rc = kk.SetWKKKtoOrg();
    const qint64 e = nowNs();
    if (rc != 0) return error(QStringLiteral("new-save"), kk.TableID(), tok, kk.ErrMsg);
    line({QStringLiteral("N"), kk.TableID(), tok, n(rows), n(e), n(e - s)});
  }

  void list() {
    TLMKKList l;
    const qint64 s = nowNs();
    const int rc = l.MakeListKango();
    const qint64 e = nowNs();
    if (rc != 0) return error(QStringLiteral("list"), {}, {}, l.ErrMsg);
    const db::Rows& rows = l.Select();
    const int col = rows.column(QStringLiteral("TableName"));
    QStringList ids;
    for (int i = 0; i < rows.size(); ++i) ids << PlanIDOfTable(rows.value(i, col).toString());
    std::sort(ids.begin(), ids.end());
    ids_ = ids;
    line({QStringLiteral("L"), n(ids.size()), n(e), n(e - s)});
  }

  void readMasters() {
    const qint64 s = nowNs();
    db::Connection m(AliasLocation(ConstDef::kAliasLumera));
    const qlonglong items = m.query(QStringLiteral("SELECT * FROM D_項目情報 ORDER BY 表示順")).size();
    const qlonglong details = m.query(QStringLiteral("SELECT * FROM D_項目詳細 ORDER BY 項目番号, 表示順")).size();
    const qlonglong days = m.query(QStringLiteral("SELECT * FROM S_日付説明 ORDER BY 表示順")).size();
    const qlonglong patients = scalar(m, QStringLiteral("SELECT count(*) FROM M_患者情報"));
    const qint64 e = nowNs();
    if (items == 0 || details == 0 || patients < kPatients)
      return error(QStringLiteral("masters"), {}, {},
                   QStringLiteral("items %1, details %2, patients %3").arg(items).arg(details).arg(patients));
    line({QStringLiteral("Q"), n(items), n(details), n(days), n(patients), n(e - s)});
  }

  // The care item maintenance: the masters loaded for editing, one detail's staff text changed,
  // the work tables saved over the masters.
  void editMasters() {
    TLMCKomoku dm;
    if (dm.LoadMasterToWork() != 0) return error(QStringLiteral("master-load"), {}, {}, dm.ErrMsg);
    db::Connection m(AliasLocation(ConstDef::kAliasLumera));
    const db::Rows d = m.query(QStringLiteral("SELECT 項目番号, 詳細番号, 詳細名称, 患者向, 画像番号1 FROM D_項目詳細"));
    if (d.isEmpty()) return error(QStringLiteral("master-load"), {}, {}, QStringLiteral("no details"));
    const int i = int(rng_.bounded(quint32(d.size())));
    const int k = d.value(i, 0).toInt(), sh = d.value(i, 1).toInt();
    const QString tok = token();
    QThread::msleep(50 + rng_.bounded(250));
    if (dm.UpdateShosai(k, sh, d.value(i, 2).toString(), d.value(i, 3).toString(), QStringLiteral("申し送り ") + tok,
                        d.value(i, 4).toString()) != 0)
      return error(QStringLiteral("master-edit"), {}, tok, dm.ErrMsg);
    const qint64 s = nowNs();
    const int rc = dm.SaveWorkToMaster();
    const qint64 e = nowNs();
    if (rc != 0) return error(QStringLiteral("master-save"), {}, tok, dm.ErrMsg);
    line({QStringLiteral("M"), n(k), n(sh), tok, n(e), n(e - s)});
  }

  int no_;
  qint64 deadline_;
  QRandomGenerator rng_;
  std::FILE* log_;
  int tokens_ = 0;
  QStringList ids_;
};

// ---------------------------------------------------------------------------------------------
// The driver.

// A plan as stored: its path name, the rows of its other tables, and whether the token of a
// save is in its first day, its first row's item and that row's first cell.
struct Stored {
  bool whole = false;
  QString path;
  qlonglong d = 0, r = 0, c = 0;
  bool token = false;
  bool operator==(const Stored& o) const { return whole == o.whole && path == o.path && d == o.d && r == o.r && c == o.c; }
};

// Reads plans straight from the ward, one statement a plan.
class PlanReader {
 public:
  PlanReader(const QString& Server, const QString& Ward, const db::Location& Kango) : c_(Server, Ward), kango_(Kango) {}

  // The ids of the plans any of whose tables is stored (and what tables are stored).
  QSet<QString> ids() {
    tables_.clear();
    QSet<QString> out;
    for (const QString& t : kango_.tablesWithPrefix(QStringLiteral("D_"))) {
      tables_.insert(db::BaseName(t).toLower());
      if (const QString id = PlanIDOfTable(t); !id.isEmpty()) out.insert(id);
    }
    return out;
  }
  int present(const QString& Id) const {
    int n = 0;
    for (const QString& t : PlanTableNames(Id)) n += tables_.contains(db::BaseName(t).toLower());
    return n;
  }
  Stored read(const QString& Id, const QString& Token = {}) {
    Stored s;
    s.whole = present(Id) == 4;
    if (!s.whole) return s;
    QStringList t;
    for (const QString& name : PlanTableNames(Id)) t << c_.table(db::BaseName(name));
    const db::Rows r = c_.query(
        QStringLiteral("SELECT (SELECT \"説明\" FROM %1 LIMIT 1), (SELECT count(*) FROM %2), (SELECT count(*) FROM %3), "
                       "(SELECT count(*) FROM %4), (SELECT count(*) FROM %2 WHERE \"日付説明\" = $1 AND \"日番号\" = 1), "
                       "(SELECT count(*) FROM %3 WHERE \"項目１\" = $1), "
                       "(SELECT count(*) FROM %4 WHERE \"職員向\" = $1 AND \"日番号\" = 1)")
            .arg(t[0], t[1], t[2], t[3]),
        {Token});
    s.path = r.value(0, 0).toString();
    s.d = r.value(0, 1).toLongLong();
    s.r = r.value(0, 2).toLongLong();
    s.c = r.value(0, 3).toLongLong();
    s.token = r.value(0, 4).toLongLong() == 1 && r.value(0, 5).toLongLong() == 1 && r.value(0, 6).toLongLong() == 1;
    return s;
  }

 private:
  db::ServerConnection c_;
  db::Location kango_;
  QSet<QString> tables_;
};

struct Save {
  QChar kind;  // S existing plan, N new plan, A saved as new after a refusal
  QString id, token, from;
  int rows = 0, worker = 0;
  qint64 end = 0, dur = 0, opened = 0;
};

struct Percentiles {
  double p50 = 0, p95 = 0, max = 0;
};

Percentiles percentiles(std::vector<qint64> ns) {
  Percentiles p;
  if (ns.empty()) return p;
  std::sort(ns.begin(), ns.end());
  const auto at = [&](double q) { return ns[std::max<size_t>(0, size_t(std::ceil(q * double(ns.size()))) - 1)] / 1e6; };
  p.p50 = at(0.50);
  p.p95 = at(0.95);
  p.max = ns.back() / 1e6;
  return p;
}

// One workstation's installation: its own aliases, folders and work tables.
struct Installation {
  QString cfg, root;
  void activate() const { qputenv("LUMERA_CONFIG_DIR", cfg.toUtf8()); }
};

int drive(QCoreApplication& app, int seconds, int workers, quint32 seed) {
  QElapsedTimer setup;
  setup.start();
  bench::BenchServer server;
  QTemporaryDir tmp;
  std::vector<Installation> ws;
  for (int i = 0; i < workers; ++i)
    ws.push_back({tmp.filePath(QStringLiteral("ws%1/cfg").arg(i)), tmp.filePath(QStringLiteral("ws%1/root").arg(i))});

  // The first workstation brings the demo masters onto the ward; the others join it.
  ws[0].activate();
  QString err;
  if (CreateInstallation(ws[0].root, true, &err) != 0) qFatal("set-up: %s", qPrintable(err));
  const QString ward = bench::MakeWard(server.uri(), ws[0].root + QStringLiteral("/Data"), ws[0].root + QStringLiteral("/KangoData"));
  for (int i = 1; i < workers; ++i) {
    ws[size_t(i)].activate();
    if (CreateInstallation(ws[size_t(i)].root, false, &err) != 0 ||
        SetAliasServer(ConstDef::kAliasLumera, server.uri(), ward, err) != 0 ||
        SetAliasServer(ConstDef::kAliasKango, server.uri(), ward, err) != 0)
      qFatal("workstation %d: %s", i, qPrintable(err));
  }
  ws[0].activate();
  const qint64 made = setup.elapsed();
  const db::Location kango = AliasLocation(ConstDef::kAliasKango);

  // The patients, and five plans each: one saved by the plan storage, the others copies of its
  // tables made by the server itself, a hundred plans a transaction.
  {
    db::Connection m(AliasLocation(ConstDef::kAliasLumera));
    db::Transaction tx(m);
    db::Statement ins(m, QStringLiteral("INSERT INTO M_患者情報 (患者番号, 氏名, 担当医師, 担当看護師) VALUES (?,?,?,?)"));
    for (int p = 1; p <= kPatients; ++p) {
      ins.bind(0, patientCode(p));
      ins.bind(1, QStringLiteral("患者 %1").arg(p));
      ins.bind(2, QStringLiteral("中村 誠"));
      ins.bind(3, QStringLiteral("小林 真由美"));
      ins.execute();
    }
    tx.commit();
  }
  QString first;
  {
    TLMKK kk;
    if (kk.NewWKKK(patientCode(1)) != 0) qFatal("new plan: %s", qPrintable(kk.ErrMsg));
    fillSeedPlan(kk);
    if (kk.SetWKKKtoOrg() != 0) qFatal("save: %s", qPrintable(kk.ErrMsg));
    first = kk.TableID();
  }
  {
    QStringList ids;
    for (int p = 1; p <= kPatients; ++p)
      for (int s = 1; s <= kPlansPerPatient; ++s)
        if (const QString id = MakeTableID(patientCode(p), QString::number(s)); id != first) ids << id;
    bench::CopyPlanOnWard(server.uri(), ward, first, ids);
  }
  // What every plan holds before the workstations start, and the care item master.
  const qint64 filled = setup.elapsed();
  QHash<QString, Stored> before;
  qlonglong items0 = 0, details0 = 0;
  {
    PlanReader reader(server.uri(), ward, kango);
    for (const QString& id : reader.ids()) before.insert(id, reader.read(id));
    db::Connection m(AliasLocation(ConstDef::kAliasLumera));
    items0 = scalar(m, QStringLiteral("SELECT count(*) FROM D_項目情報"));
    details0 = scalar(m, QStringLiteral("SELECT count(*) FROM D_項目詳細"));
  }
  std::printf("seed %u: %d workstations for %d s; server %s%s, ward %s: %lld plans of %d patients, %lld care items "
              "with %lld details (the ward and workstations made in %.1f s, filled in %.1f s, read in %.1f s)\n",
              seed, workers, seconds, db::ServerDisplayName(server.uri()).toUtf8().constData(),
              server.own() ? " (a cluster of this run)" : "", ward.toUtf8().constData(), qlonglong(before.size()), kPatients,
              items0, details0, made / 1000.0, (filled - made) / 1000.0, (setup.elapsed() - filled) / 1000.0);
  std::fflush(stdout);

  // The workstations.
  const qint64 deadline = nowNs() + qint64(seconds) * 1000000000LL;
  std::vector<std::unique_ptr<QProcess>> procs;
  QStringList logs;
  for (int i = 0; i < workers; ++i) {
    logs << tmp.filePath(QStringLiteral("ws%1.log").arg(i));
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMERA_CONFIG_DIR"), ws[size_t(i)].cfg);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // All workstations share this machine: each names itself as a PC of the ward would.
    env.insert(QStringLiteral("LUMERA_WORKSTATION"), QStringLiteral("ns-pc%1").arg(i + 1));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(app.applicationFilePath(), {QStringLiteral("--worker"), QString::number(i), QString::number(deadline),
                                         QString::number(seed + quint32(i) + 1), logs.last()});
    if (!p->waitForStarted()) qFatal("workstation %d did not start", i);
    procs.push_back(std::move(p));
  }
  int crashed = 0, hung = 0;
  for (int i = 0; i < workers; ++i) {
    QProcess& p = *procs[size_t(i)];
    // A step may still be under way at the deadline; two minutes more is a hang.
    const qint64 left = std::max<qint64>(0, (deadline - nowNs()) / 1000000) + 120000;
    if (!p.waitForFinished(int(std::min<qint64>(left, 1 << 30)))) {
      ++hung;
      std::printf("FAULT: workstation %d still running two minutes after the end; killed\n", i);
      p.kill();
      p.waitForFinished(-1);
    } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      ++crashed;
      std::printf("FAULT: workstation %d ended with %s %d\n", i, p.exitStatus() == QProcess::NormalExit ? "exit code" : "a crash,",
                  p.exitCode());
    }
  }

  // What the workstations say they did.
  std::vector<Save> saves;
  std::vector<qint64> listNs, masterReadNs, masterSaveNs;
  QMap<QString, QString> lastMaster;  // "item/detail" → token of the last logged save
  QMap<QString, qint64> lastMasterAt;
  QSet<QString> refusedTokens;
  QStringList errors;
  int stale = 0, readOnly = 0, listShort = 0, masterSaves = 0, masterReads = 0;
  for (int i = 0; i < workers; ++i) {
    QFile f(logs[i]);
    if (!f.open(QIODevice::ReadOnly)) continue;
    while (!f.atEnd()) {
      const QStringList l = QString::fromUtf8(f.readLine()).chopped(1).split(QLatin1Char('\t'));
      const QString k = l.value(0);
      if (k == QLatin1String("S") || k == QLatin1String("N") || k == QLatin1String("A")) {
        Save s{k[0], l[1], l[2], k == QLatin1String("A") ? l.value(6) : QString(), l[3].toInt(), i, l[4].toLongLong(),
               l[5].toLongLong(), k == QLatin1String("S") ? l.value(6).toLongLong() : 0};
        saves.push_back(s);
      } else if (k == QLatin1String("T")) {
        ++stale;
        refusedTokens.insert(l[2]);
      } else if (k == QLatin1String("O")) {
        ++readOnly;
      } else if (k == QLatin1String("L")) {
        listNs.push_back(l[3].toLongLong());
        if (l[1].toLongLong() < before.size()) ++listShort;
      } else if (k == QLatin1String("M")) {
        ++masterSaves;
        masterSaveNs.push_back(l[5].toLongLong());
        const QString key = l[1] + QLatin1Char('/') + l[2];
        if (l[4].toLongLong() >= lastMasterAt.value(key)) {
          lastMasterAt[key] = l[4].toLongLong();
          lastMaster[key] = l[3];
        }
      } else if (k == QLatin1String("Q")) {
        ++masterReads;
        masterReadNs.push_back(l[5].toLongLong());
      } else if (k == QLatin1String("E")) {
        errors << QStringLiteral("workstation %1: %2 %3: %4").arg(i).arg(l.value(1), l.value(2), l.value(4));
        refusedTokens.insert(l.value(3));
      }
    }
  }

  // Serial collisions: a new plan logged twice, or under the id of a plan there before.
  QHash<QString, QList<const Save*>> byId;
  for (const Save& s : saves) byId[s.id] << &s;
  int collisions = 0;
  QStringList details;
  for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
    int made = 0;
    for (const Save* s : *it) made += s->kind != QLatin1Char('S');
    if (made > 1 || (made == 1 && before.contains(it.key()))) {
      ++collisions;
      details << QStringLiteral("collision: plan %1 made %2 times%3").arg(it.key()).arg(made).arg(before.contains(it.key()) ? " over a plan there before" : "");
    }
  }

  // Every plan against what was logged for it.
  int lost = 0, overwritten = 0, checked = 0;
  {
    PlanReader reader(server.uri(), ward, kango);
    QSet<QString> all = reader.ids();
    for (auto it = before.cbegin(); it != before.cend(); ++it) all.insert(it.key());
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) all.insert(it.key());
    for (const QString& id : all) {
      ++checked;
      auto logged = byId.value(id);
      std::sort(logged.begin(), logged.end(), [](const Save* a, const Save* b) { return a->end < b->end; });
      const Stored now = reader.read(id, logged.isEmpty() ? QString() : logged.last()->token);
      if (logged.isEmpty()) {
        if (!before.contains(id)) {
          ++lost;
          details << QStringLiteral("lost: plan %1 stored (path %2) but no save of it was logged").arg(id, now.path);
        } else if (!(now == before.value(id))) {
          ++lost;
          details << QStringLiteral("lost: plan %1 never saved but changed (path %2 → %3, rows %4 → %5)")
                         .arg(id, before.value(id).path, now.path)
                         .arg(before.value(id).r)
                         .arg(now.r);
        }
        continue;
      }
      const Save& last = *logged.last();
      if (!now.whole) {
        if (reader.present(id) == 0) {
          ++lost;
          details << QStringLiteral("lost: plan %1 saved by workstation %2 (%3) is not stored").arg(id).arg(last.worker).arg(last.token);
        }
        continue;  // a half plan is counted below
      }
      if (now.path == last.token && now.r == last.rows && now.token) continue;
      QString earlier;
      for (int k = 0; k + 1 < logged.size(); ++k)
        if (logged[k]->token == now.path) earlier = logged[k]->token;
      if (!earlier.isEmpty() || (before.contains(id) && now.path == before.value(id).path)) {
        ++overwritten;
        details << QStringLiteral("overwritten: plan %1 holds %2, the last logged save was %3 by workstation %4 (rows %5, stored %6)")
                       .arg(id, earlier.isEmpty() ? QStringLiteral("its first content") : earlier, last.token)
                       .arg(last.worker)
                       .arg(last.rows)
                       .arg(now.r);
      } else {
        ++lost;
        details << QStringLiteral("lost: plan %1 holds %2%3 with %4 rows; the last logged save was %5 by workstation %6 with %7 rows")
                       .arg(id, now.path, refusedTokens.contains(now.path) ? QStringLiteral(" (a save reported failed)") : QString())
                       .arg(now.r)
                       .arg(last.token)
                       .arg(last.worker)
                       .arg(last.rows);
      }
    }
  }
  const QList<TIncompletePlan> half = FindIncompletePlans(kango);
  for (const TIncompletePlan& h : half)
    details << QStringLiteral("half: plan %1 lacks %2").arg(h.TableID, h.Missing.join(QLatin1Char(',')));

  // The care item master: every detail a logged save changed holds that save's text, and no item
  // or detail came or went.
  int masterWrong = 0;
  {
    db::Connection m(AliasLocation(ConstDef::kAliasLumera));
    for (auto it = lastMaster.cbegin(); it != lastMaster.cend(); ++it) {
      const QStringList key = it.key().split(QLatin1Char('/'));
      const QString text = m.query(QStringLiteral("SELECT 職員向 FROM D_項目詳細 WHERE 項目番号 = ? AND 詳細番号 = ?"),
                                   {key[0].toInt(), key[1].toInt()})
                               .value(0, 0)
                               .toString();
      if (text != QStringLiteral("申し送り ") + it.value()) {
        ++masterWrong;
        details << QStringLiteral("master: detail %1 holds 「%2」, the last logged save wrote %3").arg(it.key(), text, it.value());
      }
    }
    const qlonglong items = scalar(m, QStringLiteral("SELECT count(*) FROM D_項目情報"));
    const qlonglong dets = scalar(m, QStringLiteral("SELECT count(*) FROM D_項目詳細"));
    if (items != items0 || dets != details0) {
      ++masterWrong;
      details << QStringLiteral("master: %1 items with %2 details, %3 with %4 before").arg(items).arg(dets).arg(items0).arg(details0);
    }
  }

  std::vector<qint64> saveNs, existingNs, newNs;
  int asNew = 0;
  for (const Save& s : saves) {
    saveNs.push_back(s.dur);
    if (s.kind == QLatin1Char('S')) existingNs.push_back(s.dur);
    else newNs.push_back(s.dur);
    asNew += s.kind == QLatin1Char('A');
  }
  const Percentiles sp = percentiles(saveNs), lp = percentiles(listNs), ep = percentiles(existingNs), np = percentiles(newNs);
  for (const QString& d : details.mid(0, 30)) std::printf("  %s\n", d.toUtf8().constData());
  if (details.size() > 30) std::printf("  … and %lld more\n", qlonglong(details.size() - 30));
  for (const QString& e : errors.mid(0, 30)) std::printf("  error: %s\n", e.toUtf8().constData());
  if (errors.size() > 30) std::printf("  … and %lld more errors\n", qlonglong(errors.size() - 30));
  std::printf("saves %zu: p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", saves.size(), sp.p50, sp.p95, sp.max);
  std::printf("  of existing plans %zu: p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", existingNs.size(), ep.p50, ep.p95, ep.max);
  std::printf("  of new plans %zu (%d of them saved as new after a refusal): p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
              newNs.size(), asNew, np.p50, np.p95, np.max);
  std::printf("lists %zu: p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", listNs.size(), lp.p50, lp.p95, lp.max);
  const Percentiles mr = percentiles(masterReadNs), ms = percentiles(masterSaveNs);
  std::printf("care item master saves %d: p50 %.1f ms, p95 %.1f ms, max %.1f ms; master reads %d: p50 %.1f ms, p95 %.1f ms, "
              "max %.1f ms\n",
              masterSaves, ms.p50, ms.p95, ms.max, masterReads, mr.p50, mr.p95, mr.max);
  std::printf("stale refusals %d, read-only opens %d, errors %lld\n", stale, readOnly, qlonglong(errors.size()));
  std::printf("checked %d plans: %d lost, %d overwritten, %d serial collisions, %lld half plans, %d master texts wrong, "
              "%d lists short of the plans there before; %d workstations crashed, %d hung\n",
              checked, lost, overwritten, collisions, qlonglong(half.size()), masterWrong, listShort, crashed, hung);

  QStringList failed;
  if (lost) failed << QStringLiteral("lost plans");
  if (overwritten) failed << QStringLiteral("overwritten plans");
  if (collisions) failed << QStringLiteral("serial collisions");
  if (!half.isEmpty()) failed << QStringLiteral("half plans");
  if (masterWrong) failed << QStringLiteral("care item master");
  if (listShort) failed << QStringLiteral("short lists");
  if (!errors.isEmpty()) failed << QStringLiteral("errors");
  if (crashed || hung) failed << QStringLiteral("workstations crashed or hung");
  if (saves.empty() || listNs.empty()) failed << QStringLiteral("nothing saved or listed");
  if (sp.p95 >= 50) failed << QStringLiteral("p95 save %1 ms ≥ 50 ms").arg(sp.p95, 0, 'f', 1);
  if (lp.p95 >= 1000) failed << QStringLiteral("p95 list %1 ms ≥ 1 s").arg(lp.p95, 0, 'f', 1);
  std::printf("%s\n", failed.isEmpty() ? "PASS" : ("FAIL: " + failed.join(QStringLiteral(", "))).toUtf8().constData());
  // The workstations' logs outlive a failed run, for the lines around a fault.
  if (!failed.isEmpty()) {
    const QString keep = QDir::temp().filePath(QStringLiteral("wardsim-logs-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(keep);
    for (const QString& l : logs) QFile::copy(l, QDir(keep).filePath(QFileInfo(l).fileName()));
    std::printf("the workstations' logs: %s\n", keep.toUtf8().constData());
  }
  std::fflush(stdout);
  if (!server.own()) bench::DropWard(server.uri(), ward);
  return failed.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && qstrcmp(argv[1], "--worker") == 0) {
    const int no = QByteArray(argv[2]).toInt();
    // The care item maintenance needs a widget application (its text wrapping is a widget's).
    std::unique_ptr<QCoreApplication> app;
    if (no == 0) app = std::make_unique<QApplication>(argc, argv);
    else app = std::make_unique<QCoreApplication>(argc, argv);
    // Other workstations name this one's program when it has a plan open.
    QCoreApplication::setApplicationName(QStringLiteral("wardsim-ws%1").arg(no));
    try {
      return Workstation(no, QByteArray(argv[3]).toLongLong(), QByteArray(argv[4]).toUInt(), QString::fromLocal8Bit(argv[5]))
          .run();
    } catch (const db::Error& e) {
      std::fprintf(stderr, "workstation %d: %s\n", no, e.message().toUtf8().constData());
      return 3;
    }
  }
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  int seconds = 600, workers = 10;
  quint32 seed = QRandomGenerator::system()->generate();
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--seconds")) seconds = std::max(1, args.value(++i).toInt());
    else if (args[i] == QLatin1String("--workers")) workers = std::max(1, args.value(++i).toInt());
    else if (args[i] == QLatin1String("--seed")) seed = args.value(++i).toUInt();
    else {
      std::fprintf(stderr, "usage: wardsim [--seconds N] [--workers W] [--seed S]\n");
      return 2;
    }
  }
  return drive(app, seconds, workers, seed);
}
