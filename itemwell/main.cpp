// itemwell — the care item master program: care items and their details.
#include <QApplication>

#include <memory>

#include "common/LaunchProtocol.h"
#include "common/MasterWindow.h"
#include "itemwell/MainKomoku2.h"
#include "platform/sys/instance.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  QApplication::setFont(lumera::MasterWindowFont());
  // "BKUP" and "RESTORE" (from the launcher's master data control) open the maintenance window
  // as well, until the selective backup and restore windows exist; any other word does anyway.
  auto window = std::make_unique<lumera::TFormKomokuMainte2>(app.arguments());
  if (!lumera::TakeApplicationIdentity(lumera::TProgram::Itemwell, window.get())) {
    // Already open: that one comes to the front instead.
    lumera::sys::SingleInstance::bringToFront(lumera::ApplicationTitle(lumera::TProgram::Itemwell));
    return 0;
  }
  window->show();
  return app.exec();
}
