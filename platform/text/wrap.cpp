#include "platform/text/wrap.h"

#include <QStringList>

#include <algorithm>
#include <string>

#include "platform/text/sjis.h"

namespace lumera::text {

namespace {

bool noLineStart(char32_t c) {
  static const std::u32string marks = U"、。，．・：；？！ー－～…‥）〕］｝〉》」』】,.:;?!)]}ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々ゝゞヽヾ";
  return marks.find(c) != std::u32string::npos;
}

bool noLineEnd(char32_t c) {
  static const std::u32string marks = U"（〔［｛〈《「『【([{";
  return marks.find(c) != std::u32string::npos;
}

}  // namespace

QString wrapColumns(const QString& text, int n) {
  if (text.isEmpty()) return QString();
  // Columns counted in half-width units; a line always takes at least one character, so a
  // character wider than the line still moves on.
  const int capacity = 2 * std::max(1, n);
  QStringList lines;
  QString line;
  int used = 0;
  const qsizetype len = text.size();
  for (qsizetype i = 0; i < len;) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines << line;
      line.clear();
      used = 0;
      i += (c == QLatin1Char('\r') && i + 1 < len && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
      continue;
    }
    char32_t code = c.unicode();
    qsizetype units = 1;
    if (c.isHighSurrogate() && i + 1 < len && text.at(i + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(c, text.at(i + 1));
      units = 2;
    }
    const int w = sjisCharBytes(code);
    if (used > 0 && used + w > capacity) {
      // Japanese line breaking: a closing mark never begins a line and an opening one never
      // ends it, so the characters around the break move down together (the line stays within
      // its columns). A line keeps at least one character.
      QString carried;
      auto lastChar = [&line] {
        const qsizetype n = line.size() >= 2 && line.at(line.size() - 1).isLowSurrogate() ? 2 : 1;
        return line.right(n);
      };
      bool moveOn = noLineStart(code);
      while (!line.isEmpty()) {
        const QString last = lastChar();
        const char32_t lastCode =
            last.size() == 2 ? QChar::surrogateToUcs4(last.at(0), last.at(1)) : last.at(0).unicode();
        if (!moveOn && !noLineEnd(lastCode)) break;
        carried.prepend(last);
        line.chop(last.size());
        moveOn = noLineStart(lastCode);
      }
      // No break within the line satisfies the rules (a line of marks): break at the edge.
      if (line.isEmpty()) {
        line = carried;
        carried.clear();
      }
      lines << line;
      line = carried;
      used = 0;
      for (const QChar ch : carried)
        if (!ch.isLowSurrogate()) used += sjisCharBytes(ch.unicode());
    }
    line += text.mid(i, units);
    used += w;
    i += units;
  }
  // A text ending in a line break has no further line, as in a text box.
  if (!line.isEmpty()) lines << line;
  return lines.join(QLatin1Char('\n'));
}

}  // namespace lumera::text
