#pragma once
// One patient of the patient master: load for editing, new, save, delete, and the read-only
// lookup by patient number that the plan programs use for a plan's name, doctor and nurse.
#include <QDate>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "platform/db/db.h"

namespace lumera {

class TLMCKanja {
 public:
  // Connects to the location of alias LUMERA; throws db::Error when it cannot be resolved.
  TLMCKanja();
  ~TLMCKanja();

  // Editing (the patient program).
  int LoadKanja(const QString& KanjaCD);
  int NewKanja();
  void SetKanjaCD(const QString& v) { kanjaCD_ = v; }
  void SetShimei(const QString& v) { shimei_ = v; }
  void SetKana(const QString& v) { kana_ = v; }
  // "yyyy/mm/dd"; an empty text means no birthday. SaveKanja refuses a text that is no date.
  void SetBirthDay(const QString& v) { birthDay_ = v; }
  void SetDoctor(const QString& v) { doctor_ = v; }
  void SetNurse(const QString& v) { nurse_ = v; }
  // 性別 ("男", "女", or "" for not set). Unless it is set, a save keeps what the row held.
  void SetSeibetsu(const QString& v) { seibetsu_ = v; }
  QString GetKanjaCD() const { return kanjaCD_; }
  int SaveKanja();
  int DeleteKanja();
  // "1" while an existing patient is modified, "0" for a new one.
  QString EditMode() const { return editMode_; }
  // The editing buffer: the fields of the loaded patient (empty for a new one).
  QVariantMap Buffer() const { return buffer_; }

  // Lookup (the plan programs).
  int FindKanja(const QString& KanjaCD);
  QString GetShimei() const;
  QString GetDoctor() const;
  QString GetNurse() const;
  void ClearKanja();

  QString ErrMsg;

 private:
  std::unique_ptr<db::Connection> conn_;
  QString editMode_ = QStringLiteral("0");
  QString kanjaCD_, shimei_, kana_, birthDay_, doctor_, nurse_;
  std::optional<QString> seibetsu_;
  QVariantMap buffer_;
  QVariantMap found_;
};

}  // namespace lumera
