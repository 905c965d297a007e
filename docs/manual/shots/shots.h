#pragma once
// The manual's screenshots: each program adds its windows to one list, and the tool grabs them
// from the real window classes on a demo installation.
#include <QString>
#include <QWidget>

#include <functional>

namespace lumera::manual {

// What a shot function hands back: the window to grab, already shown and filled. The tool grabs
// it after the event loop has settled, then the function's cleanup (if any) runs.
struct Shot {
  QWidget* window = nullptr;
  std::function<void()> cleanup;
  // Set for a modal window: called to open it (it returns once the window closes); the tool grabs
  // the modal window that comes up and closes it.
  std::function<void()> openModal = {};
};

// name: the PNG's base name the manual refers to ("careplot-editor" → careplot-editor.png).
using ShotFn = std::function<Shot()>;
bool addShot(const char* name, ShotFn fn);

// The demo installation's root, made before the first shot.
QString demoRoot();

}  // namespace lumera::manual

#define LUMERA_SHOT_CAT2(a, b) a##b
#define LUMERA_SHOT_CAT(a, b) LUMERA_SHOT_CAT2(a, b)
// LUMERA_SHOT("name", [] { … return Shot{window}; });
#define LUMERA_SHOT(name, ...) \
  static const bool LUMERA_SHOT_CAT(lumeraShot_, __LINE__) = ::lumera::manual::addShot(name, __VA_ARGS__)
