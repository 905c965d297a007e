#include "platform/ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace lumera::ui {

bool InstallJapaneseTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // Held by the application for its whole life, like the texts it translates.
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace lumera::ui
