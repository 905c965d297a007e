#pragma once
// Line edit in which half-width katakana is committed as it is typed.
#include <QLineEdit>

namespace lumera {

// With the input method set to half-width katakana, every typed syllable arrives as a
// composition the user would otherwise have to confirm. This edit confirms it at once; a
// composition holding anything else (kanji conversion, full-width kana) is left to the user.
class TDBKanaedit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TDBKanaedit(QWidget* parent = nullptr);

  // True when s is not empty and every character is half-width katakana (U+FF61–U+FF9F, the
  // single bytes 0xA1–0xDF of Shift-JIS).
  static bool isHalfWidthKatakana(const QString& s);

 protected:
  void inputMethodEvent(QInputMethodEvent* e) override;

 private:
  bool committing_ = false;
  bool imCommitted_ = false;
};

}  // namespace lumera
