/*
 * Holds one patient row of the patient master for editing and for lookup, over one connection
 * bound to alias LUMERA. LoadKanja copies the patient's row into the work table wkM_患者情報2 and into
 * the editing buffer, while NewKanja empties both and switches to new mode. The setters fill the
 * fields that SaveKanja writes as a whole row under a step lock on the patient number. FindKanja
 * keeps its result in a separate map read by the getters, though it also resets the number and
 * name fields that editing uses.
 */
#include "common/LM_Kanja.h"

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"

namespace lumera {

namespace {
QString notFound(const QString& cd) {
  return QStringLiteral("該当の患者データがありません。（患者番号：") + cd + QStringLiteral("）");
}
// Column name to value for one row; a column name that appears twice keeps the later value.
QVariantMap rowMap(const db::Rows& r, int row) {
  QVariantMap m;
  for (int c = 0; c < r.columns.size(); ++c) m.insert(r.columns[c], r.value(row, c));
  return m;
}
}  // namespace

TLMCKanja::TLMCKanja() : conn_(std::make_unique<db::Connection>(AliasLocation(ConstDef::kAliasLumera))) {}

TLMCKanja::~TLMCKanja() = default;

int TLMCKanja::LoadKanja(const QString& KanjaCD) {
  editMode_ = QStringLiteral("1");
  shimei_.clear();
  kana_.clear();
  seibetsu_.reset();
  kanjaCD_ = KanjaCD;
  buffer_.clear();
  try {
    // The work table is emptied, refilled and read back in one transaction, so it holds only this
    // patient's row, or nothing when the number is unknown.
    db::Transaction tx(*conn_);
    conn_->exec(QStringLiteral("DELETE FROM \"wkM_患者情報2\""));
    conn_->exec(QStringLiteral("INSERT INTO \"wkM_患者情報2\" SELECT * FROM \"M_患者情報\" WHERE \"患者番号\" = ?"), {KanjaCD});
    const db::Rows r = conn_->query(QStringLiteral("SELECT * FROM \"wkM_患者情報2\" LIMIT 1"));
    tx.commit();
    if (r.isEmpty()) {
      ErrMsg = notFound(KanjaCD);
      return -1;
    }
    buffer_ = rowMap(r, 0);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKanja::NewKanja() {
  editMode_ = QStringLiteral("0");
  kanjaCD_.clear();
  shimei_.clear();
  kana_.clear();
  seibetsu_.reset();
  buffer_.clear();
  try {
    conn_->exec(QStringLiteral("DELETE FROM \"wkM_患者情報2\""));
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKanja::SaveKanja() {
  // A birthday text that is not a date would otherwise be stored as no birthday at all.
  QVariant birth;
  if (!birthDay_.isEmpty()) {
    // The month and day may be written with or without a leading zero.
    const QDate d = QDate::fromString(birthDay_, QStringLiteral("yyyy/M/d"));
    if (!d.isValid()) {
      ErrMsg = QStringLiteral("生年月日が正しくありません：") + birthDay_;
      return -1;
    }
    birth = d;
  }
  try {
    // The number's check and its row are one step among every PC of a ward: two nurses adding
    // the same number at once must not both find it free.
    const db::StepLock step = conn_->location().lockStep(
        QStringLiteral("patient:") + kanjaCD_,
        QStringLiteral("患者番号 %1 は他の端末で登録中です。しばらくしてから、もう一度実行してください。").arg(kanjaCD_), 5000);
    db::Transaction tx(*conn_);
    QVariant sex;  // kept as it was unless it was set
    // Any mode other than "1" counts as new, so the number must still be unused.
    if (editMode_ != QLatin1String("1")) {
      const db::Rows r = conn_->query(QStringLiteral("SELECT 1 FROM \"M_患者情報\" WHERE \"患者番号\" = ?"), {kanjaCD_});
      if (!r.isEmpty()) {
        ErrMsg = QStringLiteral("この患者番号はすでに使われています:") + kanjaCD_;
        return -1;
      }
    } else {
      // The stored 性別 is read before the row is deleted so that a save without SetSeibetsu keeps
      // it; the delete and insert share the transaction.
      const db::Rows r = conn_->query(QStringLiteral("SELECT \"性別\" FROM \"M_患者情報\" WHERE \"患者番号\" = ?"), {kanjaCD_});
      if (!r.isEmpty()) sex = r.value(0, 0);
      conn_->exec(QStringLiteral("DELETE FROM \"M_患者情報\" WHERE \"患者番号\" = ?"), {kanjaCD_});
    }
    // An empty 性別 text stores NULL; for example SetSeibetsu("") clears it and SetSeibetsu("男")
    // stores 男.
    if (seibetsu_) sex = seibetsu_->isEmpty() ? QVariant() : QVariant(*seibetsu_);
    conn_->exec(QStringLiteral("INSERT INTO \"M_患者情報\" (\"患者番号\", \"氏名\", \"カナ氏名\", \"性別\", \"生年月日\", "
                               "\"担当医師\", \"担当看護師\") VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {kanjaCD_, shimei_, kana_, sex, birth, doctor_, nurse_});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// Uses the number last set by LoadKanja, SetKanjaCD or FindKanja; an unknown number deletes no row
// and still returns 0.
int TLMCKanja::DeleteKanja() {
  try {
    db::Transaction tx(*conn_);
    conn_->exec(QStringLiteral("DELETE FROM \"M_患者情報\" WHERE \"患者番号\" = ?"), {kanjaCD_});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMCKanja::FindKanja(const QString& KanjaCD) {
  shimei_.clear();
  kana_.clear();
  kanjaCD_ = KanjaCD;
  found_.clear();
  try {
    const db::Rows r = conn_->query(QStringLiteral("SELECT * FROM \"M_患者情報\" WHERE \"患者番号\" = ? LIMIT 1"), {KanjaCD});
    if (r.isEmpty()) {
      ErrMsg = notFound(KanjaCD);
      return -1;
    }
    found_ = rowMap(r, 0);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// These read only the lookup map, so they give empty text until a FindKanja succeeds and after one
// fails.
QString TLMCKanja::GetShimei() const { return found_.value(QStringLiteral("氏名")).toString(); }
QString TLMCKanja::GetDoctor() const { return found_.value(QStringLiteral("担当医師")).toString(); }
QString TLMCKanja::GetNurse() const { return found_.value(QStringLiteral("担当看護師")).toString(); }

// The editing fields and buffer are left as they were.
void TLMCKanja::ClearKanja() {
  kanjaCD_.clear();
  found_.clear();
}

}  // namespace lumera
