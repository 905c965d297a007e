// Breaking texts into print lines.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPlainTextEdit>

#include "common/CommonFuncWrap.h"
#include "platform/ui/fonts.h"

using lumera::WrapText;

namespace {

// n is the line length in full-width columns, and expected joins the lines with "\n" only.
struct WrapCase {
  const char* what;
  QString text;
  int n;
  QString expected;
};

QString rep(const QString& s, int times) { return s.repeated(times); }

}  // namespace

TEST(WrapText, BreaksByFullWidthColumns) {
  const QString a = QStringLiteral("あ");
  // A half-width character counts half a column, so 30 "a" fill 15 columns. In "aaaaaあい" with n =
  // 3, the five "a" use 2.5 columns and "あ" would need 3.5. It therefore starts the next line. CR,
  // LF and CRLF all become "\n".
  const WrapCase cases[] = {
      {"20 full-width, 15 per line", rep(a, 20), 15, rep(a, 15) + "\n" + rep(a, 5)},
      {"exactly one line", rep(a, 15), 15, rep(a, 15)},
      {"half-width counts half", rep("a", 30), 15, rep("a", 30)},
      {"31 half-width", rep("a", 31), 15, rep("a", 30) + "\na"},
      {"half-width katakana counts half", QStringLiteral("ｱｲｳｴｵｶｷ"), 3, QStringLiteral("ｱｲｳｴｵｶ\nｷ")},
      {"full-width does not straddle the edge", QStringLiteral("aaaaaあい"), 3,
       QStringLiteral("aaaaa\nあい")},
      {"hard breaks of every kind kept", QStringLiteral("あい\r\nう\rえ\nお"), 15,
       QStringLiteral("あい\nう\nえ\nお")},
      {"empty lines kept", QStringLiteral("あ\r\n\r\nい"), 4, QStringLiteral("あ\n\nい")},
      {"a final line end adds no line", QStringLiteral("あ\r\n"), 4, QStringLiteral("あ")},
      {"a full line then a hard break adds no blank line", rep(a, 4) + "\r\nい", 4,
       rep(a, 4) + "\nい"},
      {"characters outside the BMP are not split", QStringLiteral("😀😀😀😀"), 3,
       QStringLiteral("😀😀😀\n😀")},
      {"empty text", QString(), 8, QString()},
      // Japanese line breaking: the mark takes the character before it along.
      {"a full stop never begins a line", QStringLiteral("あいうえ。"), 4, QStringLiteral("あいう\nえ。")},
      {"nor a closing bracket after a small kana", QStringLiteral("あいうっ」"), 4, QStringLiteral("あい\nうっ」")},
      {"an opening bracket never ends a line", QStringLiteral("あい「うえ"), 3, QStringLiteral("あい\n「うえ")},
      {"a line of marks only still moves on", QStringLiteral("。。。。。"), 2, QStringLiteral("。。\n。。\n。")},
  };
  QPlainTextEdit box;
  lumera::SetupWrapMemo(&box);
  for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.n, &box), c.expected) << c.what;
  // Without a box the rule is the same.
  EXPECT_EQ(WrapText(rep(a, 20), 15, nullptr), rep(a, 15) + "\n" + rep(a, 5));
}

TEST(WrapText, BoxIsPreparedInTheFixedPitchFontAndSizedPerLineLength) {
  QPlainTextEdit box;
  lumera::SetupWrapMemo(&box);
  // The box size that SetupWrapMemo sets before any WrapText call.
  EXPECT_EQ(box.size(), QSize(118, 129));
  EXPECT_EQ(QFontInfo(box.font()).family(), QStringLiteral("IPAGothic"));
  EXPECT_EQ(box.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // WrapText resizes the box for each n, for example 43 pixels for n = 3. The final n = 7 gives
  // 118 pixels, the same width SetupWrapMemo set.
  const std::pair<int, int> widths[] = {{3, 43}, {4, 56}, {5, 68}, {8, 105}, {11, 142},
                                        {13, 175}, {15, 196}, {7, 118}};
  for (auto [n, px] : widths) {
    WrapText(QStringLiteral("あ"), n, &box);
    EXPECT_EQ(box.width(), px) << n;
  }
}

TEST(WrapText, FontSubstitutesNameTheInstalledFonts) {
  // QFontInfo reports the family actually resolved, so it shows which installed font each
  // requested name is substituted with.
  lumera::ui::InstallFontSubstitutions();
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("ＭＳ ゴシック"))).family(), QStringLiteral("IPAGothic"));
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("ＭＳ Ｐゴシック"))).family(), QStringLiteral("IPAPGothic"));
}
