#pragma once
// The plan the benchmarks measure: 40 rows, every one of the 28 days filled in every field, dates,
// explanations and memos on every day, written straight into the work tables.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "common/LMKangoRizirer.h"

namespace lumera::bench {

// PictureName: the picture of a cell, "%1" standing for a number 0 … 5.
inline void FillFullPlan(TLMKK& kk, const QString& PictureName = QStringLiteral("p%1.bmp")) {
  db::Connection& c = kk.Connection();
  db::Transaction tx(c);
  c.exec("DELETE FROM WK_看護計画");
  QStringList cols = {"行", "項目１"};
  for (int d = 1; d <= 28; ++d)
    for (const char* f : {"画面名称", "患者向", "職員向", "画像番号"}) cols << QString::fromUtf8(f) + QString::number(d);
  QStringList ph;
  for (int i = 0; i < cols.size(); ++i) ph << "?";
  db::Statement ins(c, QString("INSERT INTO WK_看護計画 (%1) VALUES (%2)").arg(cols.join(','), ph.join(',')));
  for (int r = 1; r <= 40; ++r) {
    int i = 0;
    ins.bind(i++, double(r));
    ins.bind(i++, QString("項目%1").arg(r));
    for (int d = 1; d <= 28; ++d) {
      ins.bind(i++, QString("全粥%1").arg(d));
      ins.bind(i++, QString("お食事は全粥です。よく噛んで召し上がってください。%1日目").arg(d));
      ins.bind(i++, QString("全粥食、摂取量を記録。むせ込みに注意。%1日目").arg(d));
      ins.bind(i++, PictureName.arg((r + d) % 6));
    }
    ins.execute();
  }
  QStringList sets;
  QVariantList vals;
  for (int d = 1; d <= 28; ++d) {
    sets << QString("日付%1 = ?").arg(d) << QString("日付説明%1 = ?").arg(d) << QString("患者向メモ%1 = ?").arg(d)
         << QString("職員向メモ%1 = ?").arg(d);
    vals << QDate(2026, 12, 1).addDays(d - 1) << QString("術後%1日目").arg(d) << QString("ご家族の面会は15時から")
         << QString("申し送り事項 %1").arg(d);
  }
  c.exec("UPDATE WK_HEAD_看護計画 SET 説明 = '腹腔鏡下胆嚢摘出術', " + sets.join(','), vals);
  tx.commit();
}

}  // namespace lumera::bench
