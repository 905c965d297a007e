// basekeep — the master data control program: all masters backed up and restored at once.
#include <QApplication>

#include "basekeep/MainMPlankeep.h"
#include "common/LaunchProtocol.h"
#include "common/MasterWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::PrepareMasterApplication();
  lumera::basekeep::TFormMainPlankeep window(app.arguments());
  if (!lumera::ShowAsOnlyInstance(lumera::TProgram::Basekeep, &window)) return 0;
  return app.exec();
}
