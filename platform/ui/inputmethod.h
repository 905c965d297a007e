#pragma once
// Japanese input through ibus (Mozc) with Qt 6: a composition that is still open when the user
// clicks or tabs into another field is committed twice. Qt commits it into the field being left
// (QWidget::setFocus calls QInputMethod::commit()), and ibus, told by that commit to reset,
// commits it once more, after the focus has moved: into the new field. Nothing the old field
// does on losing the focus helps (the first commit has happened by then), so the guard drops
// the second one where it arrives.
class QObject;

namespace lumera::ui {

// Installs the guard on the application; each program calls it once at start.
void InstallInputMethodGuard();

// The guard itself, for tests that install it on their own application object.
QObject* InputMethodGuard();

// Commits a composition still open in a field into that field, once (ibus's echo of it is dropped):
// a window that is closing or saving by a key or its close box calls it before it looks at what
// was typed, since no focus change commits the composition there.
void CommitOpenComposition();

}  // namespace lumera::ui
