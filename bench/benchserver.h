#pragma once
// What the benches of a ward's server stand on: the server (the one LUMERA_BENCH_PG names, or a
// throwaway cluster of scripts/pg-cluster.sh for the run), and a temporary installation made a
// workstation of a ward of its own, as an administrator makes one.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/ServerWard.h"
#include "platform/db/server.h"

#ifndef LUMERA_PG_CLUSTER_SCRIPT
#error "LUMERA_PG_CLUSTER_SCRIPT must name scripts/pg-cluster.sh"
#endif

namespace lumera::bench {

class BenchServer {
 public:
  BenchServer() {
    uri_ = qEnvironmentVariable("LUMERA_BENCH_PG");
    if (!uri_.isEmpty()) return;
    // The socket's path must stay short (the system allows about 100 bytes).
    dir_ = QStringLiteral("/tmp/lumera-benchpg-%1").arg(QCoreApplication::applicationPid());
    const QStringList out = script(QStringLiteral("start"));
    if (out.isEmpty()) qFatal("the cluster of %s did not start", LUMERA_PG_CLUSTER_SCRIPT);
    uri_ = out.last();
    // A run that ends in qFatal runs no destructor: its cluster would stay behind.
    current() = this;
    previous() = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
      if (type == QtFatalMsg && current()) current()->script(QStringLiteral("stop"));
      if (previous()) previous()(type, ctx, msg);
      else std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
  }
  ~BenchServer() {
    if (dir_.isEmpty()) return;
    current() = nullptr;
    script(QStringLiteral("stop"));
  }
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;

  QString uri() const { return uri_; }
  bool own() const { return !dir_.isEmpty(); }

 private:
  QStringList script(const QString& cmd) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), {QStringLiteral(LUMERA_PG_CLUSTER_SCRIPT), cmd, dir_});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  static BenchServer*& current() {
    static BenchServer* s = nullptr;
    return s;
  }
  static QtMessageHandler& previous() {
    static QtMessageHandler h = nullptr;
    return h;
  }
  QString uri_, dir_;
};

// A ward of its own on Server for the installation whose aliases are current: the masters and
// plans of MasterDir and KangoDir move onto it, and both aliases give its tables from then on.
inline QString MakeWard(const QString& Server, const QString& MasterDir, const QString& KangoDir) {
  const QString ward = QStringLiteral("bench_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
  QString err;
  if (CreateWard(Server, ward, false, &err) != 0 || ImportToWard(Server, ward, MasterDir, KangoDir, false, &err) != 0 ||
      SetAliasServer(ConstDef::kAliasLumera, Server, ward, err) != 0 ||
      SetAliasServer(ConstDef::kAliasKango, Server, ward, err) != 0)
    qFatal("ward: %s", err.toUtf8().constData());
  return ward;
}

// Drops a ward again, a thousand tables a transaction: one transaction over tens of thousands
// of tables would need more locks than a server grants one.
inline void DropWard(const QString& Server, const QString& Ward) {
  try {
    db::ServerConnection c(Server, Ward);
    for (;;) {
      const QStringList all = c.tables();
      if (all.isEmpty()) break;
      db::ServerTransaction tx(c);
      for (const QString& t : all.mid(0, 100)) c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(c.table(t)));
      tx.commit();
    }
    c.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(c.quote(Ward)));
  } catch (const db::Error& e) {
    std::fprintf(stderr, "ward %s not dropped: %s\n", Ward.toUtf8().constData(), e.message().toUtf8().constData());
  }
}

// Copies of the stored plan `first` under every id of ids, made on the ward as the engine makes
// tables and filled by the server itself: thousands of saves would take long. A hundred plans a
// transaction: the server grants one transaction only so many locks.
inline void CopyPlanOnWard(const QString& Server, const QString& Ward, const QString& first, const QStringList& ids) {
  db::ServerConnection c(Server, Ward);
  const QStringList from = PlanTableNames(first);
  for (int start = 0; start < ids.size(); start += 100) {
    db::ServerTransaction tx(c);
    for (const QString& id : ids.mid(start, 100)) {
      const QStringList to = PlanTableNames(id);
      for (int t = 0; t < 4; ++t) {
        const db::TableDef def = *WardPlanTable(to[t]);
        db::CreateServerTable(c, def, to[t]);
        QStringList cols;
        for (const db::Field& f : def.fields) cols << c.quote(f.name);
        c.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY lumera_rowid")
                   .arg(c.table(db::BaseName(to[t])), cols.join(QLatin1Char(',')), c.table(db::BaseName(from[t]))));
      }
      db::RecordFirstRows(c, to);
    }
    tx.commit();
  }
}

}  // namespace lumera::bench
