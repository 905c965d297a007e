/*
 * Counts and cuts text by its Shift-JIS byte length, where ASCII and half-width katakana take one
 * byte and every other code point takes two. It also converts between QString and CP932 through
 * iconv by way of UTF-8, and sjisLengthUtf8 applies the same count to raw UTF-8 bytes.
 */
#include "platform/text/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace lumera::text {

int sjisCharBytes(char32_t ch) {
  if (ch <= 0x7F) return 1;
  if (ch >= 0xFF61 && ch <= 0xFF9F) return 1;
  return 2;
}

namespace {
// Calls fn(codePoint) for every character of s, pairing surrogates.
template <typename Fn>
void forEachChar(const QString& s, Fn fn) {
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s.at(i);
    // A lone surrogate is passed on as its own code unit and counts two bytes; fn returning false
    // stops the walk.
    if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
      if (!fn(QChar::surrogateToUcs4(c, s.at(i + 1)))) return;
      ++i;
    } else if (!fn(char32_t(c.unicode()))) {
      return;
    }
  }
}
}  // namespace

int sjisLength(const QString& s) {
  int n = 0;
  forEachChar(s, [&](char32_t ch) { n += sjisCharBytes(ch); return true; });
  return n;
}

// Cuts at whole characters: with maxBytes 2, "ｱ漢b" keeps only ｱ (1 byte), since 漢 would bring the
// total to 3; a surrogate pair is kept or dropped together.
QString sjisLeft(const QString& s, int maxBytes) {
  if (maxBytes <= 0) return {};
  int used = 0;
  qsizetype i = 0;
  while (i < s.size()) {
    char32_t ch = s.at(i).unicode();
    qsizetype width = 1;
    if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
      ch = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
      width = 2;
    }
    const int cost = sjisCharBytes(ch);
    if (used + cost > maxBytes) break;
    used += cost;
    i += width;
  }
  return s.left(i);
}

bool isSingleByteText(const QString& s) {
  bool single = true;
  // Stops at the first two-byte character; empty text counts as single-byte.
  forEachChar(s, [&](char32_t ch) { single = sjisCharBytes(ch) == 1; return single; });
  return single;
}

namespace {

// iconv converter for one direction; returns false on a character the target cannot hold.
bool convert(const char* to, const char* from, const QByteArray& in, QByteArray* out,
             bool substitute) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buf(static_cast<size_t>(in.size()) * 4 + 16);
  char* src = const_cast<char*>(in.constData());
  size_t srcLeft = static_cast<size_t>(in.size());
  char* dst = buf.data();
  size_t dstLeft = buf.size();
  bool ok = true;
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    // With substitute, an invalid (EILSEQ) or truncated (EINVAL) sequence costs one input byte
    // each; any other error, such as a full buffer, fails.
    if ((errno == EILSEQ || errno == EINVAL) && substitute) {
      // One undecodable byte becomes U+FFFD (UTF-8 EF BF BD); go on after it.
      if (dstLeft < 3) { ok = false; break; }
      *dst++ = '\xEF'; *dst++ = '\xBF'; *dst++ = '\xBD';
      dstLeft -= 3;
      ++src;
      --srcLeft;
      continue;
    }
    ok = false;
    break;
  }
  iconv_close(cd);
  // On failure *out is left as it was.
  if (ok) *out = QByteArray(buf.data(), static_cast<qsizetype>(dst - buf.data()));
  return ok;
}

}  // namespace

std::optional<QByteArray> toCp932(const QString& s) {
  QByteArray out;
  if (s.isEmpty()) return out;
  if (!convert("CP932", "UTF-8", s.toUtf8(), &out, false)) return std::nullopt;
  return out;
}

QString fromCp932(const QByteArray& bytes) {
  QByteArray out;
  if (bytes.isEmpty()) return {};
  // If conversion still fails, out stays empty and so does the result.
  convert("UTF-8", "CP932", bytes, &out, true);
  return QString::fromUtf8(out);
}

}  // namespace lumera::text

namespace lumera::text {
int sjisLengthUtf8(const unsigned char* s, int n) {
  int bytes = 0;
  int i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      bytes += 1;
      i += 1;
    } else if ((c & 0xE0) == 0xC0) {
      bytes += 2;
      i += 2;
    } else if ((c & 0xF0) == 0xE0) {
      // U+FF61–U+FF9F (half-width katakana) is EF BD A1 … EF BE 9F.
      char32_t cp = 0;
      // A three-byte lead in the last two bytes leaves cp at 0, counted as one byte; EF BD B1 (ｱ)
      // decodes to U+FF71 and also counts one.
      if (i + 2 < n) cp = (char32_t(c & 0x0F) << 12) | (char32_t(s[i + 1] & 0x3F) << 6) | char32_t(s[i + 2] & 0x3F);
      bytes += sjisCharBytes(cp);
      i += 3;
    } else if ((c & 0xF8) == 0xF0) {
      bytes += 2;
      i += 4;
    } else {
      bytes += 2;  // a stray continuation byte: count it rather than hide it
      i += 1;
    }
  }
  return bytes;
}
}  // namespace lumera::text
