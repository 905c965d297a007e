#pragma once
// Breaking a text into print lines of a number of full-width columns, with the Japanese rules of
// where a line may not begin or end. The width is counted as Shift-JIS bytes count it (a
// half-width character takes half a column), so it lives beside those rules.
#include <QString>

namespace lumera::text {

// The text broken into lines of at most n full-width columns, hard line breaks (CR LF, CR or LF)
// kept, the lines joined by "\n". A closing mark never begins a line and an opening one never
// ends it: the characters around such a break move down together. A line end at the very end of
// the text adds no empty line.
QString wrapColumns(const QString& text, int n);

}  // namespace lumera::text
