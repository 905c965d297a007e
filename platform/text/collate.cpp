#include "platform/text/collate.h"

#include <iconv.h>

#include <vector>

#include "platform/text/kana.h"

namespace lumera::text {

namespace {

// The sort key of every BMP character: its CP932 bytes as one number (a single byte b as b·256,
// which orders it correctly against the two-byte codes, since no single byte is a lead byte),
// or, for a character CP932 cannot hold, a number above every code.
const std::vector<char32_t>& cp932Keys() {
  static const std::vector<char32_t> keys = [] {
    std::vector<char32_t> k(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c) k[c] = 0x10000 + c;
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return k;
    for (char32_t c = 0; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      char in[2] = {char(c & 0xFF), char(c >> 8)};
      unsigned char out[4];
      char* src = in;
      char* dst = reinterpret_cast<char*>(out);
      size_t srcLeft = 2, dstLeft = sizeof out;
      if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        continue;
      }
      const size_t n = sizeof out - dstLeft;
      if (n == 1) k[c] = char32_t(out[0]) << 8;
      else if (n == 2) k[c] = (char32_t(out[0]) << 8) | out[1];
    }
    iconv_close(cd);
    return k;
  }();
  return keys;
}

char32_t keyOf(char32_t c) { return c < 0x10000 ? cp932Keys()[c] : 0x10000 + c; }

// Code points of UTF-16 text.
struct Utf16Reader {
  const QString& s;
  qsizetype i = 0;
  bool next(char32_t* c) {
    if (i >= s.size()) return false;
    const QChar ch = s.at(i++);
    if (ch.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
      *c = QChar::surrogateToUcs4(ch, s.at(i++));
    else
      *c = ch.unicode();
    return true;
  }
};

// Code points of UTF-8 bytes; a malformed byte reads as itself, above every CP932 character.
struct Utf8Reader {
  const unsigned char* p;
  int n;
  int i = 0;
  bool next(char32_t* c) {
    if (i >= n) return false;
    const unsigned char b = p[i];
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > n) {
      *c = 0x110000 + b;
      ++i;
      return true;
    }
    char32_t v = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) v = (v << 6) | (p[i + k] & 0x3F);
    *c = v;
    i += len;
    return true;
  }
};

template <typename A, typename B>
int compareKeys(A a, B b) {
  for (;;) {
    char32_t ca = 0, cb = 0;
    const bool ha = a.next(&ca), hb = b.next(&cb);
    if (!ha || !hb) return ha ? 1 : hb ? -1 : 0;
    const char32_t ka = keyOf(ca), kb = keyOf(cb);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
}

}  // namespace

int compareCp932(const QString& a, const QString& b) { return compareKeys(Utf16Reader{a}, Utf16Reader{b}); }

int compareKana(const QString& a, const QString& b) {
  if (const int r = compareCp932(kanaComparisonForm(a), kanaComparisonForm(b)); r != 0) return r;
  return compareCp932(a, b);
}

int compareCp932Utf8(const void* a, int na, const void* b, int nb) {
  return compareKeys(Utf8Reader{static_cast<const unsigned char*>(a), na},
                     Utf8Reader{static_cast<const unsigned char*>(b), nb});
}

int compareKanaUtf8(const void* a, int na, const void* b, int nb) {
  return compareKana(QString::fromUtf8(static_cast<const char*>(a), na),
                     QString::fromUtf8(static_cast<const char*>(b), nb));
}

}  // namespace lumera::text
