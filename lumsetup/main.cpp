// lumsetup — the installation medium's start menu.
#include <QApplication>

#include "lumera/MenuWidgets.h"
#include "lumsetup/menu.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  // The medium's menu runs before the suite is installed, so it links none of the suite's data
  // layers, the launch protocol's included; its title is set here as that protocol names it.
  QCoreApplication::setApplicationName(QStringLiteral("ﾙﾒﾗ Ver2.00"));
  QApplication::setFont(lumera::launcher::launcherFont());
  // The folder is fixed before anything could change the current one.
  lumera::setupmenu::Tmenu_form menu(lumera::setupmenu::MediumFolder(QString::fromLocal8Bit(argv[0])));
  menu.show();
  return app.exec();
}
