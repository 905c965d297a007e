#pragma once
// What the kill benches share: a throw-away installation, a worker started again from the same
// program and killed at a random moment, and the two states of a plan they tell apart.
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>

#include "common/CommonFunc.h"
#include "common/Install.h"
#include "platform/db/db.h"

namespace lumera::bench {

// An installation of its own in Tmp, made by the same code as the real set-up, with its own
// configuration so that nothing of the user's is touched.
inline void MakeInstallation(const QTemporaryDir& Tmp) {
  qputenv("LUMERA_CONFIG_DIR", Tmp.filePath(QStringLiteral("cfg")).toUtf8());
  QString err;
  if (CreateInstallation(Tmp.filePath(QStringLiteral("root")), false, &err) != 0) qFatal("%s", qPrintable(err));
}

// The worker: this program again, with Args after "--worker".
inline void StartWorker(QProcess& P, const QString& Program, const QStringList& Args) {
  P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  P.start(Program, QStringList{QStringLiteral("--worker")} + Args);
  P.waitForStarted();
}

// Kills a started worker with SIGKILL after a random wait below WithinMs (at least 10 ms, so
// that a very fast run still leaves room for a choice). Returns whether the worker had already
// ended by itself, which is no kill of its work.
inline bool KillAtRandom(QProcess& P, QRandomGenerator& Rng, int WithinMs) {
  QThread::msleep(Rng.bounded(std::max(WithinMs, 10)));
  ::kill(pid_t(P.processId()), SIGKILL);
  P.waitForFinished();
  return P.exitStatus() == QProcess::NormalExit;
}

inline qlonglong CountRows(db::Connection& C, const QString& Table) {
  return C.query(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(db::BaseName(Table))).value(0, 0).toLongLong();
}

// The old state of a plan: another path name, the last day row gone, and the last row gone with
// all its cells (a restore refuses cells of a row the row table lacks, so the old state must be a
// plan the suite could have written).
inline void MakePlanOld(const db::Location& Loc, const QString& Id) {
  db::Connection c(Loc);
  const QStringList t = PlanTableNames(Id);
  const QString h = db::BaseName(t[0]), d = db::BaseName(t[1]), r = db::BaseName(t[2]), cells = db::BaseName(t[3]);
  c.exec(QStringLiteral("UPDATE \"%1\" SET \"説明\" = '旧'").arg(h));
  c.exec(QStringLiteral("DELETE FROM \"%1\" WHERE rowid = (SELECT max(rowid) FROM \"%1\")").arg(d));
  c.exec(QStringLiteral("DELETE FROM \"%1\" WHERE \"行\" = (SELECT \"行\" FROM \"%2\" WHERE rowid = (SELECT max(rowid) FROM \"%2\"))")
             .arg(cells, r));
  c.exec(QStringLiteral("DELETE FROM \"%1\" WHERE rowid = (SELECT max(rowid) FROM \"%1\")").arg(r));
}

// What tells the two states of a plan apart: its path name and the rows of its other tables.
struct PlanShape {
  QString path;
  qlonglong d = 0, r = 0, c = 0;
  bool operator==(const PlanShape& o) const { return path == o.path && d == o.d && r == o.r && c == o.c; }
};

inline PlanShape PlanShapeOf(const db::Location& Loc, const QString& Id) {
  db::Connection c(Loc);
  const QStringList t = PlanTableNames(Id);
  PlanShape s;
  s.path = c.query(QStringLiteral("SELECT \"説明\" FROM \"%1\"").arg(db::BaseName(t[0]))).value(0, 0).toString();
  s.d = CountRows(c, t[1]);
  s.r = CountRows(c, t[2]);
  s.c = CountRows(c, t[3]);
  return s;
}

}  // namespace lumera::bench
