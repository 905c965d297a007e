/*
 * Backs the suite's environment: a registry of child modes that main consults before GoogleTest,
 * so a test can start its own binary as a second process, and TempInstall, a whole installation in
 * a temporary folder. TempInstall points LUMERA_CONFIG_DIR at its own config folder, runs the real
 * installation code and, with the server engine, moves the installation onto a freshly named ward
 * that the destructor drops. data() and kango() swap that variable in only for the alias lookup,
 * so they answer for this installation even when another one is current.
 */
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QApplication>
#include <QMap>

#include <QRandomGenerator>
#include <QThread>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/Install.h"
#include "common/ServerWard.h"
#include "platform/db/server.h"

namespace lumera::test {

namespace {
// A function-local static, so modes registered by LUMERA_CHILD_MODE initialisers in other files
// find the map built whatever the order of static initialisation.
QMap<QString, ChildMode>& modes() {
  static QMap<QString, ChildMode> m;
  return m;
}
const char kChildPrefix[] = "--lumera-child=";
}  // namespace

// Returns true only so the macro can initialise a static bool with it; a second registration under
// one name replaces the first.
bool registerChildMode(const QString& name, ChildMode fn) {
  modes().insert(name, std::move(fn));
  return true;
}

bool runChildMode(int argc, char** argv, int* rc) {
  // Only argv[1] is examined; sizeof minus one leaves out the terminating zero, so
  // "--lumera-child=read-text" gives the mode "read-text".
  if (argc < 2 || qstrncmp(argv[1], kChildPrefix, sizeof(kChildPrefix) - 1) != 0) return false;
  const QString name = QString::fromUtf8(argv[1] + sizeof(kChildPrefix) - 1);
  QStringList args;
  for (int i = 2; i < argc; ++i) args << QString::fromUtf8(argv[i]);
  auto it = modes().find(name);
  // An unknown mode still counts as handled, so main exits with 99 instead of running the tests.
  if (it == modes().end()) {
    *rc = 99;
    return true;
  }
  // A core application without widgets, built before the mode runs and alive until it returns.
  QCoreApplication app(argc, argv);
  *rc = (*it)(args);
  return true;
}

std::unique_ptr<QProcess> startChild(const QString& mode, const QStringList& args) {
  auto p = std::make_unique<QProcess>();
  // The child's error output goes straight to the test's, leaving standard output for lines such
  // as "ready".
  p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p->start(QCoreApplication::applicationFilePath(), QStringList{QString(kChildPrefix) + mode} + args);
  p->waitForStarted();
  return p;
}

void installTestFonts() {
  QFont f(QStringLiteral("IPAPGothic"));
  f.setPointSize(9);
  QApplication::setFont(f);
}

TempInstall::TempInstall(bool demo) {
  hadConfig_ = qEnvironmentVariableIsSet("LUMERA_CONFIG_DIR");
  oldConfig_ = qgetenv("LUMERA_CONFIG_DIR");
  // The folder must exist, and the variable must point at it, before CreateInstallation writes the
  // alias file.
  QDir(dir_.path()).mkpath(QStringLiteral("config"));
  qputenv("LUMERA_CONFIG_DIR", configDir().toUtf8());
  ok_ = CreateInstallation(root(), demo, &error_) == 0;
  // A ward is made only once the folder installation has succeeded.
  if (ok_ && ServerEngine()) makeWard();
}

// ctest's server runs name their cluster in LUMERA_TEST_ENGINE_PG, which also chooses the engine.
bool ServerEngine() {
  return qEnvironmentVariable("LUMERA_TEST_ENGINE") == QLatin1String("server") ||
         !qEnvironmentVariable("LUMERA_TEST_ENGINE_PG").isEmpty();
}

int EndWorkstationSessions(const QString& server, const QString& ward, const QString& workstation) {
  db::ServerConnection admin(server, ward);
  // The pattern matches every application name ending in "@" and the workstation.
  const QVariantList theirs{QStringLiteral("%@") + workstation};
  admin.query(QStringLiteral("SELECT count(pg_catalog.pg_terminate_backend(pid)) FROM pg_catalog.pg_stat_activity "
                             "WHERE application_name LIKE $1 AND pid <> pg_catalog.pg_backend_pid()"),
              theirs);
  auto left = [&] {
    return admin.query(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE application_name LIKE $1 "
                                      "AND pid <> pg_catalog.pg_backend_pid()"),
                       theirs)
        .value(0, 0)
        .toInt();
  };
  QElapsedTimer t;
  t.start();
  while (left() > 0 && t.elapsed() < 5000) QThread::msleep(20);
  return left();
}

QString TestServer() {
  // The first non-empty variable in this order wins; none gives an empty string.
  for (const char* name : {"LUMERA_TEST_PG", "LUMERA_TEST_PG_OWN", "LUMERA_TEST_ENGINE_PG"}) {
    const QString uri = qEnvironmentVariable(name);
    if (!uri.isEmpty()) return uri;
  }
  return {};
}

void TempInstall::makeWard() {
  // The same installation as a workstation of a ward of its own: what the folder holds (the
  // demo's masters and plans, or the empty masters) moves onto the ward, and the aliases give
  // the ward those tables.
  ward_ = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
  // The steps short-circuit: the first failure stops the rest and leaves its message in error_.
  ok_ = CreateWard(TestServer(), ward_, false, &error_) == 0 &&
        ImportToWard(TestServer(), ward_, dataDir(), kangoDir(), false, &error_) == 0 &&
        SetAliasServer(ConstDef::kAliasLumera, TestServer(), ward_, error_) == 0 &&
        SetAliasServer(ConstDef::kAliasKango, TestServer(), ward_, error_) == 0;
}

TempInstall::~TempInstall() {
  if (!ward_.isEmpty()) {
    try {
      db::ServerConnection c(TestServer(), ward_);
      // Failure to drop is swallowed so the destructor never throws.
      c.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(c.quote(ward_)));
    } catch (const db::Error&) {
    }
  }
  if (hadConfig_)
    qputenv("LUMERA_CONFIG_DIR", oldConfig_);
  else
    qunsetenv("LUMERA_CONFIG_DIR");
}

QString TempInstall::root() const { return dir_.path() + QStringLiteral("/root"); }
QString TempInstall::dataDir() const { return root() + QStringLiteral("/Data"); }
QString TempInstall::kangoDir() const { return root() + QStringLiteral("/KangoData"); }
namespace {

// The location as this installation's aliases give it, whichever installation is current.
db::Location aliasOf(const QString& configDir, const QString& alias) {
  const QByteArray current = qgetenv("LUMERA_CONFIG_DIR");
  qputenv("LUMERA_CONFIG_DIR", configDir.toUtf8());
  try {
    db::Location loc = AliasLocation(alias);
    qputenv("LUMERA_CONFIG_DIR", current);
    return loc;
  } catch (...) {
    qputenv("LUMERA_CONFIG_DIR", current);
    throw;
  }
}

}  // namespace

db::Location LocationOf(const QString& dir) { return FolderLocation(dir); }

db::Location TempInstall::data() const { return aliasOf(configDir(), ConstDef::kAliasLumera); }
db::Location TempInstall::kango() const { return aliasOf(configDir(), ConstDef::kAliasKango); }

QString TempInstall::configDir() const { return dir_.path() + QStringLiteral("/config"); }

qint64 deadProcessId() {
  QProcess p;
  // The process ends at once, so the number it had names no running program afterwards.
  p.start(QStringLiteral("/bin/true"), {});
  p.waitForStarted();
  const qint64 pid = p.processId();
  p.waitForFinished();
  return pid;
}

}  // namespace lumera::test
