// plankeep — the plan data control program: backup, restore and deletion of chosen plans.
#include <QApplication>

#include "common/LaunchProtocol.h"
#include "common/MasterWindow.h"
#include "plankeep/MainPlankeep.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::PrepareMasterApplication();
  lumera::plankeep::TFormMainPlankeep window(app.arguments());
  if (!lumera::ShowAsOnlyInstance(lumera::TProgram::Plankeep, &window)) return 0;
  return app.exec();
}
