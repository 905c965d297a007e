// Japanese order (CP932 bytes, kana by reading) and the half-width kana form of the patient
// master, on their own and as SQLite collations.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/db/db.h"
#include "platform/text/collate.h"
#include "platform/text/kana.h"

using namespace lumera;
using namespace lumera::text;

namespace {
// The compare functions may return any magnitude, so only the sign is tested.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
}  // namespace

TEST(JapaneseOrder, Cp932AndKanaComparisons) {
  struct Case {
    const char* what;
    QString a, b;
    int cp932;  // sign of compareCp932(a, b)
    int kana;   // sign of compareKana(a, b)
  } cases[] = {
      // Level-1 kanji by reading, against their code points: 胃 U+80C3 い, 心 U+5FC3 しん.
      {"kanji by reading", "胃切除", "心臓手術", -1, -1},
      {"kanji by reading, more", "安静", "胃管", -1, -1},  // あん 88C0 < い 88DD
      {"ASCII before kana and kanji", "Z", "あ", -1, -1},
      {"hiragana before full-width katakana in bytes", "さとう", "アオキ", -1, 1},
      {"half-width after hiragana in bytes", "ｱｵｷ", "さとう", 1, -1},
      {"half-width after level-1 kanji in bytes, before them by reading", "ｱｵｷ", "亜", 1, -1},
      {"same reading, three forms", "ｻﾄｳ", "さとう", 1, 1},  // alike by reading, then as written
      {"voiced after unvoiced, before the next", "ｶﾞｸ", "カク", 1, 1},
      {"voiced before the next syllable", "ｶﾞｸ", "ｷｸ", -1, -1},
      {"small kana before ｱ in bytes, in its place by reading", "ｷｬﾌﾞ", "ｷｶ", -1, 1},
      {"ｦ first in bytes, after ﾜ by reading", "ｦ", "ﾜ", -1, 1},
      {"prefix first", "ﾔﾏﾀﾞ", "ﾔﾏﾀﾞ ﾀﾛｳ", -1, -1},
      {"full-width space reads as the space", "ﾔﾏﾀﾞ　ﾀﾛｳ", "ﾔﾏﾀﾞ ﾊﾅｺ", 1, -1},
      {"equal", "看護", "看護", 0, 0},
      {"a character CP932 lacks after every one it holds", QString::fromUcs4(U"😀"), "龠", 1, 1},
  };
  // Each pair is checked in both directions, and the UTF-8 pointer-and-length forms must give the
  // same sign as the QString forms.
  for (const Case& c : cases) {
    EXPECT_EQ(sign(compareCp932(c.a, c.b)), c.cp932) << c.what;
    EXPECT_EQ(sign(compareCp932(c.b, c.a)), -c.cp932) << c.what;
    EXPECT_EQ(sign(compareKana(c.a, c.b)), c.kana) << c.what;
    EXPECT_EQ(sign(compareKana(c.b, c.a)), -c.kana) << c.what;
    const QByteArray a = c.a.toUtf8(), b = c.b.toUtf8();
    EXPECT_EQ(sign(compareCp932Utf8(a.constData(), int(a.size()), b.constData(), int(b.size()))), c.cp932) << c.what;
    EXPECT_EQ(sign(compareKanaUtf8(a.constData(), int(a.size()), b.constData(), int(b.size()))), c.kana) << c.what;
  }
}

TEST(JapaneseOrder, HalfWidthKatakanaForm) {
  struct Case {
    QString typed, stored;
  } cases[] = {
      {"やまだ たろう", "ﾔﾏﾀﾞ ﾀﾛｳ"},
      {"ヤマダ　タロウ", "ﾔﾏﾀﾞ ﾀﾛｳ"},  // full-width space too
      {"ﾔﾏﾀﾞ ﾀﾛｳ", "ﾔﾏﾀﾞ ﾀﾛｳ"},
      {"がぎぐげご ぱぴぷぺぽ", "ｶﾞｷﾞｸﾞｹﾞｺﾞ ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
      {"ヴァイオリン", "ｳﾞｧｲｵﾘﾝ"},
      {"きゃっしゅ", "ｷｬｯｼｭ"},
      {"コーヒー・ラテ、「２」。", "ｺｰﾋｰ･ﾗﾃ､｢2｣｡"},
      {"ヵヶヮヰヱヲ", "ｶｹﾜｲｴｦ"},
      {QStringLiteral("カ\u3099"), "ｶﾞ"},  // a decomposed voiced kana
      {"ＡＢＣ１２３", "ABC123"},
      {"山田 ｱ", "山田 ｱ"},  // kanji stay
      {"", ""},
  };
  // The rows show the rules: voiced kana split into a base and a separate half-width mark, small
  // kana stay small, ヵヶヮヰヱ become plain kana, full-width ASCII becomes ASCII, and kanji are
  // unchanged.
  for (const Case& c : cases) EXPECT_EQ(toHalfWidthKatakana(c.typed), c.stored) << c.typed.toStdString();
}

TEST(JapaneseOrder, EveryConnectionOrdersByTheCollations) {
  QTemporaryDir dir;
  const db::Location loc(dir.path());
  // The table has a single text column s of length 40.
  loc.create(db::TableDef{"T", {{"s", db::Kind::Text, 40}}, {}});
  db::Connection c(loc);
  for (const char* s : {"心臓", "ｻﾄｳ", "胃", "さとう", "アオキ", "ｶﾞｸ", "カク"}) c.exec("INSERT INTO T VALUES (?)", {QString::fromUtf8(s)});
  // The helper orders by s under the named collation and returns the column values in result
  // order.
  auto ordered = [&](const char* collation) {
    QStringList out;
    for (const QVariantList& r : c.query(QStringLiteral("SELECT s FROM T ORDER BY s COLLATE %1").arg(collation)).data)
      out << r[0].toString();
    return out;
  };
  // In CP932 byte order, hiragana comes first, then full-width katakana, kanji by code, and
  // half-width kana last.
  EXPECT_EQ(ordered(kCp932Collation), (QStringList{"さとう", "アオキ", "カク", "胃", "心臓", "ｶﾞｸ", "ｻﾄｳ"}));
  // In kana order, names sort by reading, and names with the same reading keep their written
  // order, e.g. カク before ｶﾞｸ and さとう before ｻﾄｳ.
  EXPECT_EQ(ordered(kKanaCollation), (QStringList{"アオキ", "カク", "ｶﾞｸ", "さとう", "ｻﾄｳ", "胃", "心臓"}));
}
