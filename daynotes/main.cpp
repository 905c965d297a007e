// daynotes — the date explanation master program: the texts offered for the day columns of a plan.
#include <QApplication>

#include <memory>

#include "common/LaunchProtocol.h"
#include "common/MasterWindow.h"
#include "daynotes/MainHizukeS.h"
#include "daynotes/MainHizukeSBKUP.h"
#include "daynotes/MainHizukeSRestore.h"
#include "platform/sys/instance.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  QApplication::setFont(lumera::MasterWindowFont());
  const QStringList args = app.arguments();
  // "BKUP" and "RESTORE" come from the launcher's master data control menu; any other word opens
  // the maintenance window.
  std::unique_ptr<lumera::TMasterWindow> window;
  if (lumera::IsCommandWord(lumera::kWordBKUP, args))
    window = std::make_unique<lumera::TFormHizukeSBKUP>(args);
  else if (lumera::IsCommandWord(lumera::kWordRESTORE, args))
    window = std::make_unique<lumera::TFormHizukeSRestore>(args);
  else
    window = std::make_unique<lumera::TFormHizukeSMainte>(args);
  if (!lumera::TakeApplicationIdentity(lumera::TProgram::Daynotes, window.get())) {
    // Already open: that one comes to the front instead.
    lumera::sys::SingleInstance::bringToFront(lumera::ApplicationTitle(lumera::TProgram::Daynotes));
    return 0;
  }
  window->show();
  return app.exec();
}
