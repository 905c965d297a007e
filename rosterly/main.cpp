// rosterly — the patient master program; with "SEL" the patient choice for a new plan.
#include <QApplication>

#include "common/LaunchProtocol.h"
#include "platform/sys/instance.h"
#include "rosterly/MainKanjaMaintenance.h"
#include "rosterly/RosterArt.h"
#include "platform/ui/inputmethod.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  lumera::ui::InstallInputMethodGuard();
  QApplication::setFont(lumera::roster::windowFont());
  lumera::TK_main window(app.arguments());
  if (!lumera::TakeApplicationIdentity(lumera::TProgram::Rosterly, &window)) {
    // Already open: that one comes to the front instead.
    lumera::sys::SingleInstance::bringToFront(lumera::ApplicationTitle(lumera::TProgram::Rosterly));
    return 0;
  }
  window.show();
  return app.exec();
}
