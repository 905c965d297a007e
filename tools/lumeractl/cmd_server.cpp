// lumeractl server …: a ward's tables on a PostgreSQL server.
#include "common/ServerWard.h"
#include "platform/db/server.h"
#include "tools/lumeractl/commands.h"
#include "tools/lumeractl/options.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;

namespace {

int cmdServerInit(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("server init"));
  o.option(QStringLiteral("--ward"), QStringLiteral("NAME")).flag(QStringLiteral("--demo")).positional(QStringLiteral("URI"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const QString ward = o.value(QStringLiteral("--ward"), QString::fromLatin1(db::kDefaultWard));
  QString msg;
  QStringList log;
  const int rc = CreateWard(o.arg(0), ward, o.isSet(QStringLiteral("--demo")), &msg, &log);
  for (const QString& l : log) out() << l << '\n';
  if (rc != 0) {
    err() << "エラー: " << msg << '\n';
    return 1;
  }
  return 0;
}

const bool registered = lumeractl::Register(
    "server init",
    "lumeractl server init URI [--ward NAME] [--demo]\n"
    "                                 create the ward's schema (default NAME: lumera) with every\n"
    "                                 shared table on the server URI (postgresql://… or a service\n"
    "                                 name); --demo fills the demo masters. An existing ward is\n"
    "                                 refused",
    cmdServerInit);

}  // namespace
