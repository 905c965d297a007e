/*
 * Serves the editor's master lists over one connection to the Lumera alias, opened on the first
 * query and kept afterwards. Each query fills Rows and returns 0, or returns -1 with empty rows
 * and ErrMsg.
 */
#include "careplot/dadaM.h"

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"

namespace lumera {

TC_DB::TC_DB() = default;
TC_DB::~TC_DB() = default;

int TC_DB::run(const QString& sql, const QVariantList& params, db::Rows& rows) {
  try {
    // If connecting throws, lumera_ stays null and the next query tries again.
    if (!lumera_) lumera_ = std::make_unique<db::Connection>(AliasLocation(ConstDef::kAliasLumera));
    rows = lumera_->query(sql, params);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    // Rows are cleared on failure, so no caller keeps a stale list.
    rows = db::Rows();
    return -1;
  }
}

int TC_DB::QueryKomokuInfo(db::Rows& Rows) {
  return run(QStringLiteral("SELECT * FROM \"D_項目情報\" ORDER BY \"表示順\""), {}, Rows);
}

int TC_DB::Q_HizukeSetsumei(db::Rows& Rows) {
  return run(QStringLiteral("SELECT * FROM \"S_日付説明\" ORDER BY \"表示順\""), {}, Rows);
}

int TC_DB::Smaster(int KomokuNo, db::Rows& Rows) {
  return run(QStringLiteral("SELECT * FROM \"D_項目詳細\" WHERE \"項目番号\" = ? ORDER BY \"表示順\""), {KomokuNo}, Rows);
}

}  // namespace lumera
