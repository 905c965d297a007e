// lumeractl archive, autobackup: LHA archives by hand, and the automatic backup of the
// launcher's end for a nightly job.
#include <QFileInfo>
#include <QTimeZone>

#include "common/SelectBackUpDate.h"
#include "lumera/ExitMaintenance.h"
#include "platform/lha/lha.h"
#include "tools/lumeractl/commands.h"
#include "tools/lumeractl/options.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;

namespace {

// Packs one or more files into a new archive; the command takes ARCHIVE followed by at least one
// FILE.
int archivePack(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("archive"));
  o.positional(QStringLiteral("ARCHIVE")).morePositionals(QStringLiteral("FILE"), 1);
  // A result of 0 or more means parsing has already ended, through help or an error, and that
  // result is the exit code; a negative result means go on.
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const QString archive = o.arg(0);
  QString folder;
  QStringList names;
  for (const QString& f : o.args().mid(1)) {
    const QFileInfo fi(f);
    // Members are stored by bare file name, so they come from one folder.
    if (folder.isEmpty()) folder = fi.absolutePath();
    if (fi.absolutePath() != folder) {
      err() << "エラー: 書庫に入れるファイルは同じフォルダに置いてください: " << f << '\n';
      return 1;
    }
    names << fi.fileName();
  }
  QString detail;
  // A non-zero result is an archiver number, which ArchiverNumberText turns into a message
  // together with the detail text.
  const int n = lha::PackArchive(archive, folder, names, &detail);
  if (n != 0) {
    err() << "エラー: 書庫を作成できません: " << ArchiverNumberText(n, detail) << '\n';
    return 1;
  }
  out() << archive << ": " << names.size() << " 個のファイルを圧縮しました\n";
  return 0;
}

int archiveList(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("archive"));
  if (const int rc = o.positional(QStringLiteral("ARCHIVE")).parse(args); rc >= 0) return rc;
  QList<lha::ArchiveMember> members;
  const int n = lha::ListArchive(o.arg(0), &members);
  if (n != 0) {
    err() << "エラー: 書庫を読めません: " << ArchiverNumberText(n, o.arg(0)) << '\n';
    return 1;
  }
  for (const auto& m : members) {
    // Each member gives one tab-separated line: method, size, packed size, local modification
    // time, CRC as four zero-padded hex digits (0x1a prints as 001a) and name.
    out() << m.method << '\t' << m.size << '\t' << m.packedSize << '\t'
          << m.modified.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t'
          << QStringLiteral("%1").arg(m.crc, 4, 16, QLatin1Char('0')) << '\t' << m.name << '\n';
  }
  return 0;
}

int archiveExtract(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("archive"));
  // This subcommand needs two positional arguments, the archive and the target folder.
  if (const int rc = o.positional(QStringLiteral("ARCHIVE")).positional(QStringLiteral("DIR")).parse(args); rc >= 0) return rc;
  QString detail;
  const int n = lha::ExtractArchive(o.arg(0), o.arg(1), &detail);
  if (n != 0) {
    err() << "エラー: 書庫を展開できません: " << ArchiverNumberText(n, detail) << '\n';
    return 1;
  }
  out() << o.arg(1) << " に展開しました\n";
  return 0;
}

int cmdArchive(const QStringList& args) {
  // runSubcommand picks the handler by the first word: pack, list or extract.
  return lumeractl::runSubcommand(QStringLiteral("archive"), args,
                                  {{QStringLiteral("pack"), archivePack},
                                   {QStringLiteral("list"), archiveList},
                                   {QStringLiteral("extract"), archiveExtract}});
}

// The messages the launcher would show in boxes, as lines on stderr (failures) or stdout.
class TerminalView : public TExitMaintenanceView {
 public:
  // A terminal has no progress bar, so progress reports are dropped.
  void Progress(int) override {}
  void ErrorBox(const QString& Text) override { err() << "エラー: " << Text << '\n'; }
  // Plain boxes go to stderr, the same stream as errors.
  void PlainBox(const QString& Text) override { err() << Text << '\n'; }
  // Not a failure: the ward's archives of the day were made elsewhere; said where a cron job's
  // mail shows it.
  void InfoBox(const QString& Text) override { out() << Text << '\n'; }
};

int cmdAutobackup(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("autobackup"));
  o.option(QStringLiteral("--wait"), QStringLiteral("SECONDS"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  bool number = true;
  // Without --wait, number stays true and the wait is 0; toInt clears number when the value is not
  // an integer.
  const int waitSeconds = o.isSet(QStringLiteral("--wait")) ? o.value(QStringLiteral("--wait")).toInt(&number) : 0;
  // For example, --wait abc or --wait -5 gives a usage error, and the maintenance never runs.
  if (!number || waitSeconds < 0)
    return lumeractl::usageError(QStringLiteral("autobackup"),
                                 QStringLiteral("--wait には待つ秒数（0 以上の整数）を指定してください"));
  TerminalView view;
  TExitMaintenance maintenance(view);
  // The option is given in seconds and WaitMs is in milliseconds, so --wait 30 becomes 30000.
  maintenance.WaitMs = waitSeconds * 1000;
  const bool ok = maintenance.Run();
  // Each archive name that was produced is printed on its own line, and empty names are skipped.
  for (const QString& a : {maintenance.MasterArchive, maintenance.PlanArchive})
    if (!a.isEmpty()) out() << a << '\n';
  return ok ? 0 : 1;
}

// Both commands register during static initialisation through this namespace-scope constant;
// autobackup's registration runs only if archive's returns true.
const bool registered =
    lumeractl::Register("archive",
                        "lumeractl archive pack ARCHIVE FILE…   pack files of one folder into an LHA archive\n"
                        "  lumeractl archive list ARCHIVE          list the members of an archive\n"
                        "  lumeractl archive extract ARCHIVE DIR   extract every member into DIR",
                        cmdArchive) &&
    lumeractl::Register("autobackup",
                        "lumeractl autobackup [--wait SECONDS]  pack the masters, empty the work tables and write today's\n"
                        "                                 backup archives. A table another program has open is\n"
                        "                                 never packed or emptied: without --wait that stops the\n"
                        "                                 sequence at once (no archive, exit 1); --wait SECONDS gives\n"
                        "                                 each such table that long to be let go. On a ward the\n"
                        "                                 archives are made once a day for the whole ward: when\n"
                        "                                 another workstation (or the server's cron job) made\n"
                        "                                 today's, it says which and when on stdout and exits 0",
                        cmdAutobackup);

}  // namespace
