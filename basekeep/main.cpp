// basekeep — the master data control program: all masters backed up and restored at once.
#include <QApplication>

#include "basekeep/MainMPlankeep.h"
#include "common/LaunchProtocol.h"
#include "common/MasterWindow.h"
#include "platform/sys/instance.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  QApplication::setFont(lumera::MasterWindowFont());
  lumera::basekeep::TFormMainPlankeep window(app.arguments());
  if (!lumera::TakeApplicationIdentity(lumera::TProgram::Basekeep, &window)) {
    lumera::sys::SingleInstance::bringToFront(lumera::ApplicationTitle(lumera::TProgram::Basekeep));
    return 0;
  }
  window.show();
  return app.exec();
}
