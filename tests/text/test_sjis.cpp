#include <gtest/gtest.h>

#include "platform/text/sjis.h"

using namespace lumera::text;

TEST(Sjis, ByteLengthAndCut) {
  struct Case {
    QString s;
    int bytes;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"看護計画", 8},
      {"ｶﾝｺﾞ", 4},             // half-width katakana: one byte each
      {"〜", 2},               // U+301C from Linux input methods counts as full-width
      {QString::fromUcs4(U"😀"), 2},  // a character outside CP932 is kept, counted as two
      {"A看ｱ", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(sjisLength(c.s), c.bytes) << c.s.toStdString();

  // A 30-byte field holds 15 full-width characters, or 30 half-width ones.
  const QString full = QString(20, QChar(0x8a66));  // 試 ×20
  EXPECT_EQ(sjisLeft(full, 30).size(), 15);
  EXPECT_EQ(sjisLeft(QString(40, 'a'), 30).size(), 30);
  // Never split a character: 3 bytes left after "a" hold one full-width character, not two.
  EXPECT_EQ(sjisLeft("a看護", 4), "a看");
  EXPECT_EQ(sjisLeft(QString::fromUcs4(U"a😀b"), 2), "a");
  EXPECT_EQ(sjisLeft(QString::fromUcs4(U"a😀b"), 3), QString::fromUcs4(U"a😀"));
}

TEST(Sjis, Cp932Conversion) {
  struct Case {
    QString s;
    QByteArray bytes;
  } cases[] = {
      {"12345", "12345"},
      {"看護", QByteArray("\x8a\xc5\x8c\xec")},
      {"ｱ", QByteArray("\xb1")},
      {"①", QByteArray("\x87\x40")},      // NEC special character: CP932 only
      {"髙", QByteArray("\xfb\xfc")},      // IBM extension
      {"～", QByteArray("\x81\x60")},      // full-width tilde U+FF5E
  };
  for (const auto& c : cases) {
    auto b = toCp932(c.s);
    ASSERT_TRUE(b.has_value()) << c.s.toStdString();
    EXPECT_EQ(*b, c.bytes) << c.s.toStdString();
    EXPECT_EQ(fromCp932(c.bytes), c.s);
  }
  EXPECT_FALSE(toCp932(QString::fromUcs4(U"😀")).has_value());
  // An undefined byte sequence does not stop the decoding.
  EXPECT_EQ(fromCp932(QByteArray("a\x85\x40" "b")), QString("a") + QChar(0xFFFD) + "@b");
}
