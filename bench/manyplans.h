#pragma once
// Many whole plans in a plan location quickly: one full plan saved the way the editor saves it,
// then its four tables copied under the ids of further patients by the table engine.
#include <QString>
#include <QStringList>

#include "bench/fullplan.h"
#include "common/CommonFunc.h"
#include "common/LMKangoRizirer.h"
#include "platform/db/db.h"

namespace lumera::bench {

// Plans "0100001_1" … for Count patients; returns their ids.
inline QStringList MakeManyPlans(const db::Location& Kango, int Count) {
  TLMKK kk;
  if (kk.NewWKKK(QStringLiteral("0100001")) != 0) qFatal("new plan: %s", qPrintable(kk.ErrMsg));
  FillFullPlan(kk);
  if (kk.SetWKKKtoOrg() != 0) qFatal("save: %s", qPrintable(kk.ErrMsg));
  const QString first = QStringLiteral("0100001_1");
  QStringList ids{first};
  const QStringList from = PlanTableNames(first);
  for (int i = 2; i <= Count; ++i) {
    const QString id = QStringLiteral("%1_1").arg(100000 + i, 7, 10, QLatin1Char('0'));
    const QStringList to = PlanTableNames(id);
    for (int t = 0; t < 4; ++t) Kango.replace(to[t], Kango, from[t], false);
    ids << id;
  }
  Kango.syncFolder();
  return ids;
}

}  // namespace lumera::bench
