#pragma once
// Test environment helpers: a temporary installation made by the real set-up code, and child
// modes so that a test can start its own binary as a second real process.
#include <QByteArray>
#include <QDate>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "platform/db/db.h"

namespace lumera::test {

// Sets an environment variable for the lifetime of the object (inherited by children).
class EnvVar {
 public:
  EnvVar(const char* name, const QByteArray& value) : name_(name) {
    had_ = qEnvironmentVariableIsSet(name);
    old_ = qgetenv(name);
    qputenv(name, value);
  }
  ~EnvVar() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  QByteArray old_;
};

// The days the clock showed from construction until a check: what the product wrote as "today"
// while a test ran must be one of them, even when midnight falls in between.
class DaySpan {
 public:
  bool covers(const QDate& d) const { return d >= first_ && d <= QDate::currentDate(); }
  // The same for a date written as text in a format ("yyyy/MM/dd", "yyyyMMdd", …).
  bool coversText(const QString& text, const QString& format) const {
    return covers(QDate::fromString(text, format));
  }
  // True when `text` contains the date of one of the days in `format`.
  bool containedIn(const QString& text, const QString& format) const {
    return any([&](const QDate& d) { return text.contains(d.toString(format)); });
  }
  // True when `pred` holds for one of the days.
  bool any(const std::function<bool(const QDate&)>& pred) const {
    for (QDate d = first_; d <= QDate::currentDate(); d = d.addDays(1))
      if (pred(d)) return true;
    return false;
  }

 private:
  QDate first_ = QDate::currentDate();
};

// A child mode is a function run instead of the tests when the binary is started with
// "--lumera-child=NAME ARGS…"; its result is the exit code.
using ChildMode = std::function<int(const QStringList& args)>;
bool registerChildMode(const QString& name, ChildMode fn);
bool runChildMode(int argc, char** argv, int* rc);

// Starts this test binary in a child mode. The environment (alias file location included) is
// inherited.
std::unique_ptr<QProcess> startChild(const QString& mode, const QStringList& args);

// The number of a process that has ended: what a killed program's leftovers carry.
qint64 deadProcessId();

// Makes the suite's fonts the application's default so widget tests measure real glyphs.
void installTestFonts();

// A whole installation in a temporary folder: its own alias file (LUMERA_CONFIG_DIR points at
// it for this process and its children), folders and every table, created by the same code as
// "lumeractl init".
// Whether this run puts the installations of the tests on a ward's server
// (LUMERA_TEST_ENGINE=server), and the server (LUMERA_TEST_PG, else this build's own cluster).
bool ServerEngine();
QString TestServer();

// Ends, as a restart of the server would, the sessions that the programs of a workstation have
// with a ward's server (all but the caller's own); the number still there after five seconds.
int EndWorkstationSessions(const QString& server, const QString& ward, const QString& workstation);

// The location of a folder as the programs see it: with the server engine, the current
// installation's data or plan folder comes with its ward; any other folder is a folder alone.
db::Location LocationOf(const QString& dir);

// A temporary installation made by the suite's own set-up; with the server engine, a workstation
// of a ward of its own (dropped at the end) that holds the installation's masters and plans.
class TempInstall {
 public:
  explicit TempInstall(bool demo = false);
  ~TempInstall();
  QString root() const;
  QString dataDir() const;   // LUMERA
  QString kangoDir() const;  // LUMERA_KANGO
  QString configDir() const;
  bool ok() const { return ok_; }
  QString error() const { return error_; }
  QString ward() const { return ward_; }
  // The aliases' locations: the folders, or with the server engine the folders with the ward.
  db::Location data() const;
  db::Location kango() const;

 private:
  void makeWard();
  QTemporaryDir dir_;
  QString ward_;
  QByteArray oldConfig_;
  bool hadConfig_ = false;
  bool ok_ = false;
  QString error_;
};

}  // namespace lumera::test

#define LUMERA_CHILD_MODE_CAT2(a, b) a##b
#define LUMERA_CHILD_MODE_CAT(a, b) LUMERA_CHILD_MODE_CAT2(a, b)
// LUMERA_CHILD_MODE("name", [](const QStringList& args) { … return 0; });
#define LUMERA_CHILD_MODE(name, ...)                                                  \
  static const bool LUMERA_CHILD_MODE_CAT(lumeraChildMode_, __LINE__) =               \
      ::lumera::test::registerChildMode(name, __VA_ARGS__)
