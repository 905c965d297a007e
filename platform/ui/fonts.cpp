/*
 * Maps the Windows Gothic font names to the IPA fonts through Qt's process-wide font substitution
 * table.
 */
#include "platform/ui/fonts.h"

#include <QFont>

namespace lumera::ui {

void InstallFontSubstitutions() {
  QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
  QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
  // The ASCII spellings get the same targets as the full-width ones above.
  QFont::insertSubstitution(QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"));
  QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
}

}  // namespace lumera::ui
