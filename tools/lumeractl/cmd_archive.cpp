// lumeractl archive, autobackup: LHA archives by hand, and the automatic backup of the
// launcher's end for a nightly job.
#include <QFileInfo>
#include <QTimeZone>

#include "common/SelectBackUpDate.h"
#include "lumera/ExitMaintenance.h"
#include "platform/lha/lha.h"
#include "tools/lumeractl/commands.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;
using lumeractl::usage;

namespace {

int archivePack(const QStringList& args) {
  if (args.size() < 2) return usage();
  const QString archive = args[0];
  QString folder;
  QStringList names;
  for (const QString& f : args.mid(1)) {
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
  const int n = lha::PackArchive(archive, folder, names, &detail);
  if (n != 0) {
    err() << "エラー: 書庫を作成できません: " << ArchiverNumberText(n, detail) << '\n';
    return 1;
  }
  out() << archive << ": " << names.size() << " 個のファイルを圧縮しました\n";
  return 0;
}

int archiveList(const QStringList& args) {
  if (args.size() != 1) return usage();
  QList<lha::ArchiveMember> members;
  const int n = lha::ListArchive(args[0], &members);
  if (n != 0) {
    err() << "エラー: 書庫を読めません: " << ArchiverNumberText(n, args[0]) << '\n';
    return 1;
  }
  for (const auto& m : members) {
    out() << m.method << '\t' << m.size << '\t' << m.packedSize << '\t'
          << m.modified.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t'
          << QStringLiteral("%1").arg(m.crc, 4, 16, QLatin1Char('0')) << '\t' << m.name << '\n';
  }
  return 0;
}

int archiveExtract(const QStringList& args) {
  if (args.size() != 2) return usage();
  QString detail;
  const int n = lha::ExtractArchive(args[0], args[1], &detail);
  if (n != 0) {
    err() << "エラー: 書庫を展開できません: " << ArchiverNumberText(n, detail) << '\n';
    return 1;
  }
  out() << args[1] << " に展開しました\n";
  return 0;
}

int cmdArchive(const QStringList& args) {
  const QString sub = args.value(0);
  if (sub == QLatin1String("pack")) return archivePack(args.mid(1));
  if (sub == QLatin1String("list")) return archiveList(args.mid(1));
  if (sub == QLatin1String("extract")) return archiveExtract(args.mid(1));
  return usage();
}

// The messages the launcher would show in boxes, as lines on stderr.
class TerminalView : public TExitMaintenanceView {
 public:
  void Progress(int) override {}
  void ErrorBox(const QString& Text) override { err() << "エラー: " << Text << '\n'; }
  void PlainBox(const QString& Text) override { err() << Text << '\n'; }
};

int cmdAutobackup(QStringList args) {
  int waitSeconds = 0;
  const qsizetype at = args.indexOf(QStringLiteral("--wait"));
  if (at >= 0) {
    bool ok = false;
    waitSeconds = args.value(at + 1).toInt(&ok);
    if (!ok || waitSeconds < 0) {
      err() << "エラー: --wait には待つ秒数（0 以上の整数）を指定してください\n";
      return 2;
    }
    args.remove(at, 2);
  }
  if (!args.isEmpty()) return usage();
  TerminalView view;
  TExitMaintenance maintenance(view);
  maintenance.WaitMs = waitSeconds * 1000;
  const bool ok = maintenance.Run();
  for (const QString& a : {maintenance.MasterArchive, maintenance.PlanArchive})
    if (!a.isEmpty()) out() << a << '\n';
  return ok ? 0 : 1;
}

const bool registered =
    lumeractl::Register("archive",
                        "lumeractl archive pack ARCHIVE FILE…   pack files of one folder into an LHA archive\n"
                        "  lumeractl archive list ARCHIVE          list the members of an archive\n"
                        "  lumeractl archive extract ARCHIVE DIR   extract every member into DIR",
                        cmdArchive) &&
    lumeractl::Register("autobackup",
                        "lumeractl autobackup [--wait SEC]  pack the masters, empty the work tables and write today's\n"
                        "                                 backup archives. A table another program has open is\n"
                        "                                 never packed or emptied: without --wait that stops the\n"
                        "                                 sequence at once (no archive, exit 1); --wait SEC gives\n"
                        "                                 each such table up to SEC seconds to be let go",
                        cmdAutobackup);

}  // namespace
