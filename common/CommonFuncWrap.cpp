/*
 * Prepares and sizes the hidden plain-text box used for line breaking. The breaking itself is done
 * by text::wrapColumns; the box only takes the width WrapBoxWidth gives for the column count.
 */
#include "common/CommonFuncWrap.h"

#include <QFont>
#include <QPalette>
#include <QPlainTextEdit>

#include "platform/text/wrap.h"
#include "platform/ui/fonts.h"

namespace lumera {

void SetupWrapMemo(QPlainTextEdit* box) {
  if (!box) return;
  ui::InstallFontSubstitutions();
  box->setFixedSize(118, 129);
  QFont f(QStringLiteral("ＭＳ ゴシック"));
  f.setPointSize(9);
  f.setStyleHint(QFont::TypeWriter);
  box->setFont(f);
  QPalette pal = box->palette();
  pal.setColor(QPalette::Text, pal.color(QPalette::WindowText));
  box->setPalette(pal);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

int WrapBoxWidth(int n) {
  switch (n) {
    case 3: return 43;
    case 4: return 56;
    case 5: return 68;
    case 8: return 105;
    case 11: return 142;
    case 13: return 175;
    case 15: return 196;
    // Any n not listed, including 0 and negative values, gets 118, the same width SetupWrapMemo
    // gives the box.
    default: return 118;
  }
}

QString WrapText(const QString& text, int n, QPlainTextEdit* box) {
  if (box) box->setFixedWidth(WrapBoxWidth(n));
  return text::wrapColumns(text, n);
}

}  // namespace lumera
