#pragma once
// The command line of one subcommand, read the same way by every subcommand: flags ("--demo"),
// options with a value ("--pdf FILE" or "--pdf=FILE"), and positional arguments. "--help" or
// "-h" prints the command's help to stdout; an unknown option, a missing value or a wrong number
// of arguments is refused with a message on stderr (exit code 2). "--" ends the options, so a
// folder whose name begins with "-" can still be given.
//
//   lumeractl::Options o(QStringLiteral("init"));
//   o.flag(QStringLiteral("--demo")).optionalPositional(QStringLiteral("ROOT"));
//   if (const int rc = o.parse(args); rc >= 0) return rc;
//   const bool demo = o.isSet(QStringLiteral("--demo"));
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace lumeractl {

class Options {
 public:
  // command: the registered command whose help "--help" prints ("print" for "print plan").
  explicit Options(QString command);

  Options& flag(const QString& name);
  Options& option(const QString& name, const QString& meta);
  // A value option the command cannot do without; its absence is named in the message.
  Options& requiredOption(const QString& name, const QString& meta);
  Options& positional(const QString& meta);
  Options& optionalPositional(const QString& meta);
  // Any further arguments, at least min of them.
  Options& morePositionals(const QString& meta, int min = 0);

  // -1 when the command goes on; else the exit code to return at once (0 after the help,
  // 2 after a message about the command line).
  int parse(const QStringList& args);

  bool isSet(const QString& name) const { return values_.contains(name); }
  QString value(const QString& name, const QString& fallback = {}) const { return values_.value(name, fallback); }
  const QStringList& args() const { return positional_; }
  QString arg(int i) const { return positional_.value(i); }

 private:
  struct Declared {
    QString name, meta;
    bool takesValue = false;
    bool required = false;
  };
  const Declared* find(const QString& name) const;

  QString command_;
  QList<Declared> declared_;
  QStringList argMetas_;
  int requiredArgs_ = 0;
  int maxArgs_ = 0;  // -1: unlimited
  QString moreMeta_;
  QMap<QString, QString> values_;
  QStringList positional_;
};

// The usage lines of one registered command, for its help.
QString usageOf(const QString& command);
// Prints the help of a command to stdout and returns 0.
int help(const QString& command);
// A command line the command cannot run: the message and where to find the help on stderr;
// returns 2.
int usageError(const QString& command, const QString& message);

// A plan as the plan list shows it ("D_0001001_1_H") or by its id ("0001001_1") → its id; an
// empty text for anything else, which could name a file outside the plan folder.
QString planId(const QString& given);

// Commands made of subcommands ("archive pack", "print plan"): runs the one named first, or
// answers help and unknown names as Options does.
using SubCommand = std::function<int(const QStringList& args)>;
int runSubcommand(const QString& command, const QStringList& args, const QList<std::pair<QString, SubCommand>>& subs);

}  // namespace lumeractl
