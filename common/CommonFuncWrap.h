#pragma once
// Breaking texts into print lines.
#include <QString>

class QPlainTextEdit;

namespace lumera {

// Maps the Windows font names the report layouts and windows use to the installed Japanese
// fonts: "ＭＳ ゴシック" to the fixed-pitch IPAGothic, "ＭＳ Ｐゴシック" to IPAPGothic.
void InstallFontSubstitutions();

// Prepares the hidden box WrapText works with: 118 × 129 pixels, "ＭＳ ゴシック" 9 pt in the
// window text colour, word wrap on.
void SetupWrapMemo(QPlainTextEdit* box);

// The text broken into lines of at most n full-width columns (a half-width character takes
// half a column), hard line breaks (CR LF, CR or LF) kept, the lines joined by "\n". A line
// end at the very end of the text adds no empty line. The box (may be null) takes the width
// that holds n full-width characters of its font.
QString WrapText(const QString& text, int n, QPlainTextEdit* box);

// Width in pixels of the wrap box for n characters per line.
int WrapBoxWidth(int n);

}  // namespace lumera
