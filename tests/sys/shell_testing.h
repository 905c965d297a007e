#pragma once
// Helpers shared by the shell's tests: environment overrides, a private runtime folder (so that
// parallel tests never meet each other's regions or identities) and stand-in programs.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/testenv.h"

namespace lumera::test {

// A runtime folder of our own: regions and single-instance sockets of this test and its children
// live there. Its name is short and fixed: the default one carries the application name, which a
// test may have set to a long Japanese title, and a socket path must stay within 108 bytes.
class PrivateRuntime {
 public:
  PrivateRuntime() : env_("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path())) {}
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/lumera-rt-XXXXXX")};
  EnvVar env_;
};

// A folder of stand-in programs: each records "<its name>|<argument count>|<arguments>" as one
// line in the marker file and ends.
class StandInFolder {
 public:
  StandInFolder() : bin_("LUMERA_BIN_DIR", QFile::encodeName(dir_.path())),
                    marker_("LUMERA_TEST_MARKER", QFile::encodeName(markerPath())) {}
  QString path() const { return dir_.path(); }
  QString markerPath() const { return dir_.path() + QStringLiteral("/marker.txt"); }

  void addRecorder(const QString& name) const {
    addScript(name, QStringLiteral("printf '%s|%s|%s\\n' \"$(basename \"$0\")\" \"$#\" \"$*\" >> \"$LUMERA_TEST_MARKER\"\n"));
  }
  void addScript(const QString& name, const QString& body) const {
    QFile f(dir_.path() + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("#!/bin/sh\n");
    f.write(body.toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // Waits for the marker to hold a line and returns the lines written so far.
  QStringList waitForMarker(int timeoutMs = 5000) const {
    (void)QTest::qWaitFor([this] { return QFile::exists(markerPath()) && QFile(markerPath()).size() > 0; },
                          timeoutMs);
    QFile f(markerPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QStringList markerLines() const {
    QFile f(markerPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

 private:
  QTemporaryDir dir_;
  EnvVar bin_;
  EnvVar marker_;
};

// Reads one line that a child prints, waiting for it.
inline QByteArray readChildLine(QProcess& p, int timeoutMs = 10000) {
  (void)QTest::qWaitFor([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, timeoutMs);
  if (!p.canReadLine()) p.waitForReadyRead(100);
  return p.readLine().trimmed();
}

// Waits for a child to end (true also when it had ended already).
inline bool waitEnded(QProcess& p, int timeoutMs = 10000) {
  return QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
}

// The build's program folder: LUMERA_BIN_DIR as the test environment gives it, else the bin
// folder beside the tests folder of the build.
inline QString suiteBinDir() {
  const QString env = qEnvironmentVariable("LUMERA_BIN_DIR");
  if (!env.isEmpty()) return env;
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
}

// The build's own program folder, whatever stand-ins a test has put in LUMERA_BIN_DIR's place.
inline QString buildBinDir() {
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
}

// A run of another program to its end: how it ended and what it wrote. A run still going after
// the time limit has hung: it is killed, and finished stays false.
struct Ctl {
  bool finished = false;
  int rc = -1;
  QString out, err;
};

inline Ctl runProgram(const QString& program, const QStringList& args, int timeoutMs = 60000) {
  QProcess p;
  p.start(program, args);
  Ctl c;
  c.finished = p.waitForFinished(timeoutMs);
  if (!c.finished) {
    p.kill();
    p.waitForFinished();
    return c;
  }
  c.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  c.out = QString::fromUtf8(p.readAllStandardOutput());
  c.err = QString::fromUtf8(p.readAllStandardError());
  return c;
}

// A run of the administrator's tool of the build on the test's installation.
inline Ctl ctl(const QStringList& args, int timeoutMs = 60000) {
  return runProgram(buildBinDir() + QStringLiteral("/lumeractl"), args, timeoutMs);
}

// Readable failure output for texts.
inline std::string str(const QString& s) { return s.toStdString(); }

}  // namespace lumera::test
