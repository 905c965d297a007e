#pragma once
// Placing top-level windows.
class QWidget;

namespace lumera::ui {

// Puts the window, its frame included, in the middle of the free area of the screen it is on
// (without a window manager nothing else would). A window taller or wider than that area keeps
// its title bar and its left edge on the screen.
void CenterOnScreen(QWidget* Window);
// The same over another window's frame, kept inside the free area of the screen.
void CenterOver(QWidget* Window, const QWidget* Other);

}  // namespace lumera::ui
