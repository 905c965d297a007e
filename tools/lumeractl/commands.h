#pragma once
// The subcommands of lumeractl. Each lives in its own file and registers itself:
//
//   static const bool registered = lumeractl::Register(
//       "plans", "lumeractl plans                  list the stored plans", cmdPlans);
//
// A command returns the exit code: 0 success, 1 failure (with a message on stderr), 2 bad usage.
// Every command reads its command line through lumeractl::Options (options.h).
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace lumeractl {

using Command = std::function<int(const QStringList& args)>;
bool Register(const QString& name, const QString& usageLines, Command fn);

QTextStream& out();
QTextStream& err();
// Prints the usage of every command to stderr and returns 2.
int usage();

}  // namespace lumeractl
