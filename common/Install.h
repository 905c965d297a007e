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

}  // namespace lumera
