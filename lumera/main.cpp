// lumera — the suite's launcher.
#include <QApplication>
#include <QThread>

#include "common/LaunchProtocol.h"
#include "common/SelectBackUpDate.h"
#include "lumera/FirstStart.h"
#include "lumera/MenuWidgets.h"
#include "lumera/menu.h"
#include "platform/sys/instance.h"
#include "platform/ui/inputmethod.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  lumera::ui::InstallInputMethodGuard();
  // A program that has just started the launcher on its way out may still be closing.
  QThread::msleep(1000);

  // One program of the suite at a time: if any is open, it comes to the front instead.
  for (const QString& title : lumera::SuiteTitles()) {
    if (lumera::sys::SingleInstance::isRunning(title)) {
      lumera::sys::SingleInstance::bringToFront(title);
      return 0;
    }
  }
  lumera::SetApplicationTitle(lumera::TProgram::Lumera);
  lumera::sys::SingleInstance identity;
  const QString own = lumera::ApplicationTitle(lumera::TProgram::Lumera);
  if (!identity.claim(own)) {
    // Another launcher started at the same moment and won.
    lumera::sys::SingleInstance::bringToFront(own);
    return 0;
  }

  // The launcher ends when its main menu closes, not when its last window does: the main menu is
  // hidden while the master data management menu is open.
  app.setQuitOnLastWindowClosed(false);
  QApplication::setFont(lumera::launcher::launcherFont());
  // A user's first start makes the installation every program needs.
  lumera::CreateInstallationOnFirstStart(nullptr);

  // Whatever a program killed in the middle of a save, a backup or an extraction left behind is
  // finished or cleared before anything reads the tables.
  lumera::SweepInterruptedWork();

  lumera::Tmenu_form menu(app.arguments());
  identity.setWindow(&menu);
  QObject::connect(&menu, &lumera::Tmenu_form::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  menu.show();
  return app.exec();
}
