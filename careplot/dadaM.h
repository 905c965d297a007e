#pragma once
// The master lists the plan editor draws on: care items, their details and the date
// explanations, all in display order. One instance lives as long as the program.
#include <QString>

#include <memory>

#include "platform/db/db.h"

namespace lumera {

class TC_DB {
 public:
  // Connects at the first query, so that a missing master location is reported where a list is
  // needed rather than at program start.
  TC_DB();
  ~TC_DB();
  TC_DB(const TC_DB&) = delete;
  TC_DB& operator=(const TC_DB&) = delete;

  // Every statement returns 0 with its rows, or -1 with ErrMsg.
  // "SELECT * FROM D_項目情報 order by 表示順;": the care items for the item buttons.
  int QueryKomokuInfo(db::Rows& Rows);
  // "SELECT * FROM S_日付説明 order by 表示順;": the date explanations.
  int Q_HizukeSetsumei(db::Rows& Rows);
  // The details of one care item in display order.
  int Smaster(int KomokuNo, db::Rows& Rows);

  QString ErrMsg;

 private:
  int run(const QString& sql, const QVariantList& params, db::Rows& rows);
  std::unique_ptr<db::Connection> lumera_;
};

}  // namespace lumera
