#pragma once
// Helpers of the plan program's tests: an installation with patients of our own and plans saved
// the way the editor saves them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

#include "common/CommonFunc.h"
#include "common/LMKangoRizirer.h"
#include "platform/db/db.h"
#include "tests/support/testenv.h"
#include "tests/support/widget_testing.h"

namespace lumera::test {

struct Patient {
  const char* cd;
  const char* name;
  const char* doctor;
  const char* nurse;
};

// Adds patients to the patient master of the installation.
inline void addPatients(const TempInstall& inst, std::initializer_list<Patient> patients) {
  db::Connection m{inst.data()};
  for (const Patient& p : patients)
    m.exec(QStringLiteral("INSERT INTO \"M_患者情報\" (\"患者番号\", \"氏名\", \"担当医師\", \"担当看護師\") VALUES (?,?,?,?)"),
           {QString::fromUtf8(p.cd), QString::fromUtf8(p.name), QString::fromUtf8(p.doctor), QString::fromUtf8(p.nurse)});
}

// Saves a new plan of the patient whose header holds the given fields (and the day fields of
// WK_HEAD_看護計画, such as 日付9), with one row whose cells hold the given row fields
// (such as 画面名称19). Returns the plan's header table name without extension.
inline QString storePlan(const QString& kanjaCD, const QVariantMap& header, const QVariantMap& row = {}) {
  TLMKK kk;
  EXPECT_EQ(kk.NewWKKK(kanjaCD), 0) << kk.ErrMsg.toStdString();
  db::Connection& c = kk.Connection();
  auto update = [&](const QString& table, const QVariantMap& values) {
    if (values.isEmpty()) return;
    QStringList sets;
    QVariantList params;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
      sets << QStringLiteral("\"%1\" = ?").arg(it.key());
      params << it.value();
    }
    c.exec(QStringLiteral("UPDATE \"%1\" SET %2").arg(table, sets.join(QStringLiteral(", "))), params);
  };
  update(QStringLiteral("WK_HEAD_看護計画"), header);
  update(QStringLiteral("WK_看護計画"), row);
  EXPECT_EQ(kk.SetWKKKtoOrg(), 0) << kk.ErrMsg.toStdString();
  return kk.GetHeaderTableName();
}

}  // namespace lumera::test
