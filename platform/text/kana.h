#pragma once
// Kana and width forms. The patient master holds kana names in half-width katakana (one Shift-JIS byte a
// character), while an input method on this platform types hiragana or full-width katakana just
// as easily, and older rows hold whatever was typed.
#include <QString>

namespace lumera::text {

// Hiragana, full-width katakana and the full-width forms of ASCII, the space and the Japanese
// punctuation that have a half-width form, in that half-width form; a voiced kana becomes its
// base and a separate mark (ガ → ｶﾞ). Small ヵ ヶ ヮ and the old ヰ ヱ, which have none, take the
// nearest one (ｶ ｹ ﾜ ｲ ｴ). Everything else (kanji, symbols) stays as it is.
QString toHalfWidthKatakana(const QString& s);

// The full-width forms of ASCII (！ … ～, digits and letters included) and the ideographic space
// as ASCII; everything else as it is. Codes, numbers and dates are ASCII whatever was pasted.
QString fullWidthToAscii(const QString& s);

// The form kana names are compared in: full-width katakana with voiced kana composed, ASCII and
// the space half-width (ｶﾞ, が and ガ all read ガ).
QString kanaComparisonForm(const QString& s);

}  // namespace lumera::text
