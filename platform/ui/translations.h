#pragma once
// Qt's own windows (file and print dialogs, the print preview's toolbar, standard buttons) speak
// Japanese like the rest of the suite.
namespace lumera::ui {

// Loads Qt's Japanese translations into the application. False when they are not installed; the
// standard windows then stay in English and nothing else changes.
bool InstallJapaneseTranslations();

}  // namespace lumera::ui
