#pragma once
// Breaking texts into print lines.
#include <QString>

class QPlainTextEdit;

namespace lumera {

// Prepares the hidden box WrapText works with: 118 × 129 pixels, "ＭＳ ゴシック" 9 pt in the
// window text colour, word wrap on.
void SetupWrapMemo(QPlainTextEdit* box);

// The text broken into lines of at most n full-width columns by the wrapping rule of
// platform/text/wrap.h. The box (may be null) takes the width that holds n full-width
// characters of its font.
QString WrapText(const QString& text, int n, QPlainTextEdit* box);

// Width in pixels of the wrap box for n characters per line.
int WrapBoxWidth(int n);

}  // namespace lumera
