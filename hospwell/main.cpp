// hospwell — the basic information program: the hospital's name, telephone number and extension.
#include <QApplication>

#include "common/LaunchProtocol.h"
#include "common/MasterWindow.h"
#include "hospwell/MainKihon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::PrepareMasterApplication();
  // The program takes no command-line words.
  lumera::TFormKihonInfoMainte window(QStringList{app.arguments().value(0)});
  if (!lumera::ShowAsOnlyInstance(lumera::TProgram::Hospwell, &window)) return 0;
  return app.exec();
}
