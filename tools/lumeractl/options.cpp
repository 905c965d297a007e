/*
 * Reads one subcommand's command line against what the command declared beforehand through chained
 * flag, option and positional calls. parse checks the words against those declarations and fills
 * values_ and positional_, which the command then reads with isSet, value, args and arg.
 * Declarations must come before parse, and each parse starts from empty results. help and
 * usageError share the out/err streams and usageOf with the command registry. runSubcommand
 * dispatches on the first word for commands built of subcommands.
 */
#include "tools/lumeractl/options.h"

#include <QRegularExpression>

#include "tools/lumeractl/commands.h"

namespace lumeractl {

namespace {
bool isHelp(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }
}  // namespace

Options::Options(QString command) : command_(std::move(command)) {}

Options& Options::flag(const QString& name) {
  declared_ << Declared{name, {}, false, false};
  return *this;
}

Options& Options::option(const QString& name, const QString& meta) {
  declared_ << Declared{name, meta, true, false};
  return *this;
}

Options& Options::requiredOption(const QString& name, const QString& meta) {
  declared_ << Declared{name, meta, true, true};
  return *this;
}

// Raises both the minimum and the maximum count: positional("URI").positional("DIR") gives 2 and
// 2. Once morePositionals has set the maximum to -1, it stays unlimited.
Options& Options::positional(const QString& meta) {
  argMetas_ << meta;
  ++requiredArgs_;
  if (maxArgs_ >= 0) ++maxArgs_;
  return *this;
}

Options& Options::optionalPositional(const QString& meta) {
  argMetas_ << meta;
  if (maxArgs_ >= 0) ++maxArgs_;
  return *this;
}

Options& Options::morePositionals(const QString& meta, int min) {
  moreMeta_ = meta;
  // min copies of meta are added so that a missing-argument message can name them.
  for (int i = 0; i < min; ++i) argMetas_ << meta;
  requiredArgs_ += min;
  maxArgs_ = -1;
  return *this;
}

const Options::Declared* Options::find(const QString& name) const {
  for (const Declared& s : declared_)
    if (s.name == name) return &s;
  return nullptr;
}

int Options::parse(const QStringList& args) {
  values_.clear();
  positional_.clear();
  bool optionsEnded = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Words not starting with "-", a lone "-", and everything after "--" are positionals, so
    // options may stand between positionals.
    if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
      positional_ << a;
      continue;
    }
    if (a == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    // "--help" before "--" returns 0 at once, even if other words are wrong.
    if (isHelp(a)) return help(command_);
    const qsizetype eq = a.indexOf(QLatin1Char('='));
    // "--pdf=a.pdf" gives the name "--pdf" and the value "a.pdf". A word starting with "=" is not
    // split, because eq must be above 0.
    const QString name = eq > 0 ? a.left(eq) : a;
    const Declared* s = find(name);
    if (!s) return usageError(command_, QStringLiteral("不明なオプションです: %1").arg(a));
    if (values_.contains(name))
      return usageError(command_, QStringLiteral("%1 が二度指定されています").arg(name));
    if (!s->takesValue) {
      if (eq > 0) return usageError(command_, QStringLiteral("%1 には値を付けません: %2").arg(name, a));
      values_.insert(name, QString());
      continue;
    }
    QString v;
    if (eq > 0) {
      v = a.mid(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value even when it begins with "-": "--ward --demo" sets
      // ward to "--demo".
      v = args[++i];
    } else {
      return usageError(command_, QStringLiteral("%1 の後に %2 を指定してください").arg(name, s->meta));
    }
    // An empty value is refused either way, for example "--pdf=" or "--pdf ''".
    if (v.isEmpty()) return usageError(command_, QStringLiteral("%1 の %2 が空です").arg(name, s->meta));
    values_.insert(name, v);
  }
  for (const Declared& s : declared_)
    if (s.required && !values_.contains(s.name))
      return usageError(command_, QStringLiteral("%1 %2 を指定してください").arg(s.name, s.meta));
  if (positional_.size() < requiredArgs_)
    return usageError(command_, QStringLiteral("%1 を指定してください").arg(argMetas_.value(int(positional_.size()))));
  if (maxArgs_ >= 0 && positional_.size() > maxArgs_)
    return usageError(command_, QStringLiteral("余分な引数があります: %1").arg(positional_.mid(maxArgs_).join(QLatin1Char(' '))));
  return -1;
}

int help(const QString& command) {
  out() << "usage:\n  " << usageOf(command) << '\n';
  out().flush();
  return 0;
}

int usageError(const QString& command, const QString& message) {
  err() << "エラー: " << message << '\n'
        << "使い方は lumeractl " << command << " --help で表示されます。\n";
  err().flush();
  return 2;
}

QString planId(const QString& given) {
  static const QRegularExpression id(QStringLiteral("^[0-9A-Za-z]+_[0-9]+$"));
  // Accepts the header's file name with or without ".db", in any case, and returns the captured
  // id.
  static const QRegularExpression header(QStringLiteral("^D_([0-9A-Za-z]+_[0-9]+)_H(\\.db)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (id.match(given).hasMatch()) return given;
  const QRegularExpressionMatch m = header.match(given);
  return m.hasMatch() ? m.captured(1) : QString();
}

// "--help" or "-h" in place of a subcommand prints the whole command's help. An empty or unknown
// subcommand is a usage error that lists the known names in their given order.
int runSubcommand(const QString& command, const QStringList& args, const QList<std::pair<QString, SubCommand>>& subs) {
  const QString sub = args.value(0);
  if (isHelp(sub)) return help(command);
  QStringList names;
  for (const auto& [name, fn] : subs) {
    if (name == sub) return fn(args.mid(1));
    names << name;
  }
  const QString choices = names.join(QStringLiteral(", "));
  if (sub.isEmpty()) return usageError(command, QStringLiteral("%1 の後に %2 のどれかを指定してください").arg(command, choices));
  return usageError(command, QStringLiteral("%1 に %2 はありません（%3 のどれかです）").arg(command, sub, choices));
}

}  // namespace lumeractl
