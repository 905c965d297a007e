#include "platform/sys/desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>

namespace lumera::sys {

bool shiftCtrlHeld() {
  const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  return m.testFlag(Qt::ShiftModifier) && m.testFlag(Qt::ControlModifier);
}

bool makeExecutableFolderCurrent() { return QDir::setCurrent(QCoreApplication::applicationDirPath()); }

bool openWithDesktop(const QString& fileOrUrl) {
  if (fileOrUrl.isEmpty()) return false;
  // "C:"-like one-letter schemes do not occur here; anything with a scheme of two or more letters
  // followed by ":" is a URL, the rest is a file name.
  const QUrl asUrl(fileOrUrl, QUrl::StrictMode);
  if (asUrl.isValid() && asUrl.scheme().size() > 1 && !fileOrUrl.startsWith(QLatin1Char('/')))
    return QDesktopServices::openUrl(asUrl);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(fileOrUrl)));
}

}  // namespace lumera::sys
