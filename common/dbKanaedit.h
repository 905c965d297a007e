#pragma once
// Line edit for kana names, which the patient master holds in half-width katakana.
#include <QLineEdit>

namespace lumera {

// With the input method set to half-width katakana, every typed syllable arrives as a
// composition the user would otherwise have to confirm. This edit confirms it at once; a
// composition holding anything else (kanji conversion, full-width kana) is left to the user.
// Whatever the input method's mode, the text ends in half-width katakana: hiragana and
// full-width katakana are converted as they are committed, pasted or dropped.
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
  void convertEdited();

  bool inInputMethodEvent_ = false;
  // A composition this edit took at once, which the input method may still send as committed
  // text once it has been told to drop it.
  QString echo_;
};

}  // namespace lumera
