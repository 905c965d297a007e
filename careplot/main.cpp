// careplot — the plan program: the plan list and the plan editor.
#include <QApplication>
#include <QIcon>

#include "careplot/CareplotWidgets.h"
#include "careplot/dadaM.h"
#include "careplot/menu.h"
#include "platform/ui/fonts.h"
#include "common/LaunchProtocol.h"
#include "platform/sys/instance.h"
#include "platform/ui/inputmethod.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  lumera::ui::InstallInputMethodGuard();
  lumera::ui::InstallFontSubstitutions();
  lumera::SetApplicationTitle(lumera::TProgram::Careplot);
  QApplication::setFont(lumera::careplot::ProportionalFont());
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/careplot/careplot.png")));

  lumera::TC_DB masters;
  lumera::Tmenu_form menu(&masters);
  if (!lumera::TakeApplicationIdentity(lumera::TProgram::Careplot, &menu)) {
    // Already open: that one comes to the front instead.
    lumera::sys::SingleInstance::bringToFront(lumera::ApplicationTitle(lumera::TProgram::Careplot));
    return 0;
  }
  menu.show();
  return app.exec();
}
