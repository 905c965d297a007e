// lumeractl server …: a ward's tables on a PostgreSQL server.
#include <QDir>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/ServerWard.h"
#include "platform/db/server.h"
#include "tools/lumeractl/commands.h"
#include "tools/lumeractl/options.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;

namespace {

// What the command did, then its error: exit 1 on any failure.
int finish(int rc, const QString& msg, const QStringList& log) {
  // The log is written to stdout before the error, and also when rc reports a failure.
  for (const QString& l : log) out() << l << '\n';
  if (rc != 0) {
    err() << "エラー: " << msg << '\n';
    return 1;
  }
  return 0;
}

int cmdServerInit(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("server init"));
  o.option(QStringLiteral("--ward"), QStringLiteral("NAME")).flag(QStringLiteral("--demo")).positional(QStringLiteral("URI"));
  // parse returns -1 when the command goes on. Otherwise it returns 0 after --help or 2 after a
  // command-line message, and that value is the exit code.
  if (const int rc = o.parse(args); rc >= 0) return rc;
  // Without --ward the ward is db::kDefaultWard.
  const QString ward = o.value(QStringLiteral("--ward"), QString::fromLatin1(db::kDefaultWard));
  QString msg;
  QStringList log;
  // URI is a required positional, so after a successful parse o.arg(0) is always present.
  const int rc = CreateWard(o.arg(0), ward, o.isSet(QStringLiteral("--demo")), &msg, &log);
  return finish(rc, msg, log);
}

int cmdServerImport(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("server import"));
  o.option(QStringLiteral("--ward"), QStringLiteral("NAME"))
      .flag(QStringLiteral("--merge"))
      .positional(QStringLiteral("URI"))
      .optionalPositional(QStringLiteral("INSTALLATION"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const QString ward = o.value(QStringLiteral("--ward"), QString::fromLatin1(db::kDefaultWard));
  QString masters, kango;
  // The optional INSTALLATION was given: its Data and KangoData subfolders are read. For example,
  // a relative "inst" becomes <cwd>/inst/Data and <cwd>/inst/KangoData after cleanPath.
  if (o.args().size() > 1) {
    const QString root = QDir::cleanPath(QDir(o.arg(1)).absolutePath());
    masters = root + QStringLiteral("/Data");
    kango = root + QStringLiteral("/KangoData");
  } else {
    // Without INSTALLATION, the folders come from the kAliasLumera and kAliasKango aliases. A
    // db::Error from resolving them ends the command here with exit 1 before anything is imported.
    try {
      masters = AliasLocation(ConstDef::kAliasLumera).dir();
      kango = AliasLocation(ConstDef::kAliasKango).dir();
    } catch (const db::Error& e) {
      err() << "エラー: " << e.message() << '\n';
      return 1;
    }
  }
  QString msg;
  QStringList log;
  // --merge is passed on as a plain bool; the import itself decides what a ward that already holds
  // data accepts.
  const int rc = ImportToWard(o.arg(0), ward, masters, kango, o.isSet(QStringLiteral("--merge")), &msg, &log);
  return finish(rc, msg, log);
}

int cmdServerExport(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("server export"));
  // Both URI and DIR are required, so parse refuses fewer or more than two positionals.
  o.option(QStringLiteral("--ward"), QStringLiteral("NAME")).positional(QStringLiteral("URI")).positional(QStringLiteral("DIR"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const QString ward = o.value(QStringLiteral("--ward"), QString::fromLatin1(db::kDefaultWard));
  QString msg;
  QStringList log;
  // o.arg(1) is the target folder DIR.
  const int rc = ExportWard(o.arg(0), ward, o.arg(1), &msg, &log);
  return finish(rc, msg, log);
}

// Registration runs while this namespace-scope constant is initialised, before main looks up the
// command. Register always returns true.
const bool registeredImport = lumeractl::Register(
    "server import",
    "lumeractl server import URI [INSTALLATION] [--ward NAME] [--merge]\n"
    "                                 move the masters, patients and stored plans of a folder\n"
    "                                 installation (default: the one LUMERA and LUMERA_KANGO point\n"
    "                                 at) onto the ward, in one transaction. A ward holding data is\n"
    "                                 refused unless --merge, which refuses rows it has already",
    cmdServerImport);

const bool registeredExport = lumeractl::Register(
    "server export",
    "lumeractl server export URI DIR [--ward NAME]\n"
    "                                 write the ward's masters and plans as a folder installation\n"
    "                                 (DIR/Data, DIR/KangoData) into DIR, which must be empty or new",
    cmdServerExport);

const bool registered = lumeractl::Register(
    "server init",
    "lumeractl server init URI [--ward NAME] [--demo]\n"
    "                                 create the ward's schema (default NAME: lumera) with every\n"
    "                                 shared table on the server URI (postgresql://… or a service\n"
    "                                 name); --demo fills the demo masters. An existing ward is\n"
    "                                 refused",
    cmdServerInit);

}  // namespace
