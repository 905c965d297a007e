#pragma once
// Creating an installation: folders, the aliases LUMERA and LUMERA_KANGO, every table empty and
// in place, and optionally demo masters. Running it again never destroys data.
#include <QString>
#include <QStringList>

namespace lumera {

// $LUMERA_HOME, else ~/.local/share/lumera.
QString DefaultInstallRoot();

// 0 on success, -1 with ErrMsg. Log receives one line per thing created.
int CreateInstallation(const QString& Root, bool Demo, QString* ErrMsg, QStringList* Log = nullptr);

// The manual built and shipped with the programs (HTML with index.html, and the PDFs), found from
// the folder of the running executable: beside a build's bin folder or a package's program folder.
// "" when this build or package has none.
QString ShippedManualDir();

// Copies the shipped manual (or the one in From) into Root/Manual, replacing older copies of its files, so that the plan
// editor's help opens the manual of the programs in use. Other files there are left alone. No
// shipped manual is no error. 0 on success, -1 with ErrMsg.
int InstallManual(const QString& Root, QString* ErrMsg, QStringList* Log = nullptr,
                  const QString& From = ShippedManualDir());

// True when the alias file names neither LUMERA nor LUMERA_KANGO (or does not exist): this user
// has no installation yet. A broken alias file is not "none": it is left for the user to see.
bool NoInstallationConfigured();

// The folder of the installation that LUMERA or LUMERA_KANGO points at when that is not Root and
// it holds data (patients, items, date explanations, hospital information or plans): creating
// Root would turn every program away from that data. "" otherwise.
QString OtherInstallationWithData(const QString& Root);

}  // namespace lumera
