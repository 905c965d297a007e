#include "platform/ui/windows.h"

#include <QScreen>
#include <QWidget>

namespace lumera::ui {

void CenterOnScreen(QWidget* Window) {
  if (!Window) return;
  if (const QScreen* s = Window->screen()) Window->move(s->availableGeometry().center() - Window->rect().center());
}

}  // namespace lumera::ui
