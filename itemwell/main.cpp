// itemwell — the care item master program: care items and their details.
#include <QApplication>

#include <memory>

#include "common/LaunchProtocol.h"
#include "common/MasterWindow.h"
#include "itemwell/MainKomoku2.h"
#include "itemwell/MainKomokuBKUP.h"
#include "itemwell/MainKomokuRestore.h"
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
    window = std::make_unique<lumera::TFormKomokuMainteBKUP>(args);
  else if (lumera::IsCommandWord(lumera::kWordRESTORE, args))
    window = std::make_unique<lumera::TFormKomokuMainteRestore>(args);
  else
    window = std::make_unique<lumera::TFormKomokuMainte2>(args);
  if (!lumera::TakeApplicationIdentity(lumera::TProgram::Itemwell, window.get())) {
    // Already open: that one comes to the front instead.
    lumera::sys::SingleInstance::bringToFront(lumera::ApplicationTitle(lumera::TProgram::Itemwell));
    return 0;
  }
  window->show();
  return app.exec();
}
