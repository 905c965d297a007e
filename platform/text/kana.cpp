#include "platform/text/kana.h"

#include <QHash>

namespace lumera::text {

namespace {

constexpr char16_t kVoiced = 0xFF9E;      // ﾞ
constexpr char16_t kSemiVoiced = 0xFF9F;  // ﾟ

bool isHiragana(char16_t c) { return c >= 0x3041 && c <= 0x3096; }

// Full-width form → half-width form, built from the compatibility mappings of the half-width
// block itself (NFKC of ｶ is カ, of ｶﾞ is ガ), so the table cannot disagree with Unicode.
const QHash<char16_t, QString>& halfWidthForms() {
  static const QHash<char16_t, QString> table = [] {
    QHash<char16_t, QString> t;
    for (char16_t h = 0xFF61; h <= 0xFF9F; ++h) {
      const QString half(QChar{h});
      const QString full = half.normalized(QString::NormalizationForm_KC);
      if (full.size() == 1 && !t.contains(full.at(0).unicode())) t.insert(full.at(0).unicode(), half);
      for (char16_t mark : {kVoiced, kSemiVoiced}) {
        const QString pair = half + QChar{mark};
        const QString composed = pair.normalized(QString::NormalizationForm_KC);
        if (composed.size() == 1) t.insert(composed.at(0).unicode(), pair);
      }
    }
    // The spacing marks typed on their own (the combining ones map through the table), and the
    // kana without a half-width form of their own.
    t.insert(0x309B, QString(QChar{kVoiced}));
    t.insert(0x309C, QString(QChar{kSemiVoiced}));
    t.insert(0x30F5, QStringLiteral("ｶ"));
    t.insert(0x30F6, QStringLiteral("ｹ"));
    t.insert(0x30EE, QStringLiteral("ﾜ"));
    t.insert(0x30F0, QStringLiteral("ｲ"));
    t.insert(0x30F1, QStringLiteral("ｴ"));
    t.insert(0x3000, QStringLiteral(" "));
    return t;
  }();
  return table;
}

}  // namespace

QString toHalfWidthKatakana(const QString& s) {
  const QHash<char16_t, QString>& forms = halfWidthForms();
  QString out;
  out.reserve(s.size());
  for (const QChar ch : s) {
    char16_t c = ch.unicode();
    if (isHiragana(c)) c = char16_t(c + 0x60);
    if (c >= 0xFF01 && c <= 0xFF5E) {
      out += fullWidthToAscii(QString(QChar(c)));
      continue;
    }
    const auto it = forms.constFind(c);
    if (it != forms.constEnd())
      out += *it;
    else
      out += QChar(c);
  }
  return out;
}

QString fullWidthToAscii(const QString& s) {
  QString out = s;
  for (QChar& ch : out) {
    const char16_t c = ch.unicode();
    if (c >= 0xFF01 && c <= 0xFF5E) ch = QChar(char16_t(c - 0xFEE0));
    else if (c == 0x3000) ch = QLatin1Char(' ');
  }
  return out;
}

QString kanaComparisonForm(const QString& s) {
  QString out = s.normalized(QString::NormalizationForm_KC);
  for (QChar& ch : out)
    if (isHiragana(ch.unicode())) ch = QChar(char16_t(ch.unicode() + 0x60));
  return out;
}

}  // namespace lumera::text
