#pragma once
// Placing top-level windows.
class QWidget;

namespace lumera::ui {

// Puts the window in the middle of the free area of the screen it is on (without a window
// manager nothing else would).
void CenterOnScreen(QWidget* Window);

}  // namespace lumera::ui
