// plankeep — the plan data control program: backup, restore and deletion of chosen plans.
#include <QApplication>

#include "common/LaunchProtocol.h"
#include "common/MasterWindow.h"
#include "plankeep/MainPlankeep.h"
#include "platform/sys/instance.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  QApplication::setFont(lumera::MasterWindowFont());
  lumera::plankeep::TFormMainPlankeep window(app.arguments());
  if (!lumera::TakeApplicationIdentity(lumera::TProgram::Plankeep, &window)) {
    lumera::sys::SingleInstance::bringToFront(lumera::ApplicationTitle(lumera::TProgram::Plankeep));
    return 0;
  }
  window.show();
  return app.exec();
}
