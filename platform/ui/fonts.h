#pragma once
// The Windows font names that report layouts and windows use, mapped to the installed Japanese
// fonts: "ＭＳ ゴシック" to the fixed-pitch IPAGothic, "ＭＳ Ｐゴシック" to IPAPGothic.

namespace lumera::ui {

void InstallFontSubstitutions();

}  // namespace lumera::ui
