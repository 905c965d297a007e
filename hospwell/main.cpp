// hospwell — the basic information program: the hospital's name, telephone number and extension.
#include <QApplication>

#include <memory>

#include "common/LaunchProtocol.h"
#include "common/MasterWindow.h"
#include "hospwell/MainKihon.h"
#include "platform/sys/instance.h"
#include "platform/ui/inputmethod.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  lumera::ui::InstallInputMethodGuard();
  QApplication::setFont(lumera::MasterWindowFont());
  // The program takes no command-line words.
  auto window = std::make_unique<lumera::TFormKihonInfoMainte>(QStringList{app.arguments().value(0)});
  if (!lumera::TakeApplicationIdentity(lumera::TProgram::Hospwell, window.get())) {
    // Already open: that one comes to the front instead.
    lumera::sys::SingleInstance::bringToFront(lumera::ApplicationTitle(lumera::TProgram::Hospwell));
    return 0;
  }
  window->show();
  return app.exec();
}
