#include "platform/sys/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QWidget>

namespace lumera::sys {

namespace {

QString bareName(QString name) {
  if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) name.chop(4);
  return name;
}

QStringList argumentsFor(const QString& word) {
  return word.isEmpty() ? QStringList() : QStringList{word};
}

}  // namespace

QString programDir() {
  const QString dir = qEnvironmentVariable("LUMERA_BIN_DIR");
  if (!dir.isEmpty()) return QDir(dir).absolutePath();
  return QCoreApplication::applicationDirPath();
}

QString findProgram(const QString& name) { return findProgramIn(programDir(), name); }

QString findProgramIn(const QString& folder, const QString& name) {
  const QString want = bareName(name.trimmed());
  if (want.isEmpty() || want.contains(QLatin1Char('/')) || want.contains(QLatin1Char('\\')) ||
      want == QLatin1String(".") || want == QLatin1String(".."))
    return {};
  const QDir dir(folder);
  QString found;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
  for (const QFileInfo& fi : entries) {
    const QString candidate = bareName(fi.fileName());
    if (candidate.compare(want, Qt::CaseInsensitive) != 0) continue;
    // Our executables are lower-case; an exact match wins over another spelling.
    if (candidate == want) return fi.absoluteFilePath();
    if (found.isEmpty()) found = fi.absoluteFilePath();
  }
  return found;
}

bool startProgram(const QString& name, const QString& word) {
  const QString path = findProgram(name);
  if (path.isEmpty()) return false;
  return QProcess::startDetached(path, argumentsFor(word), QDir::currentPath());
}

bool startProgramAndWait(const QString& name, const QString& word, QWidget* window) {
  const QString path = findProgram(name);
  if (path.isEmpty()) return false;
  QProcess child;
  child.setProgram(path);
  child.setArguments(argumentsFor(word));
  child.setWorkingDirectory(QDir::currentPath());
  // The child writes where we write; no pipe is left to fill up.
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.setInputChannelMode(QProcess::ForwardedInputChannel);
  child.start();
  if (!child.waitForStarted(-1)) return false;

  QPointer<QWidget> w(window);
  if (w) w->setEnabled(false);
  // Not a nested exec(): a quit requested meanwhile must not end the wait while the child still
  // runs, nor kill the child by destroying its QProcess.
  while (child.state() != QProcess::NotRunning)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (w) w->setEnabled(true);
  return true;
}

}  // namespace lumera::sys
