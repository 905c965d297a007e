// lumeractl backup, restore, delete: what the plan and master data control programs do, for the
// ward's administrator and for scripts, through the same plan list and backup modules.
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include "common/CommonFunc.h"
#include "common/LMKangoRizirerList.h"
#include "common/LM_MasterBKUP.h"
#include "common/SelectBackUpDate.h"
#include "common/comDir.h"
#include "tools/lumeractl/commands.h"
#include "tools/lumeractl/options.h"

using namespace lumera;
using lumeractl::err;
using lumeractl::out;

namespace {

// Writes the text to the error stream after a fixed prefix and returns 1, the exit status each
// subcommand here gives for a failure it has already reported; bad usage instead returns whatever
// lumeractl::usageError returns.
int fail(const QString& text) {
  err() << "エラー: " << text << '\n';
  return 1;
}

// A folder named on the command line must exist; nothing is created on a typing error.
bool existingFolder(const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

// Ticks exactly the given plans of a list (all of them when none is given); an id the list does
// not hold is named and refused before anything changes.
int tickOnly(TLMKKList& list, const QStringList& ids, const QString& where) {
  // With no ids the list is left as it was built, and the caller counts that selection next;
  // SelectOnly is not called.
  if (ids.isEmpty()) return 0;
  QStringList all;
  // Collects the ids the list holds so that each requested id can be checked before the selection
  // changes.
  if (list.GetSelectedTableIDs(all, true) != 0) return fail(list.ErrMsg);
  QStringList missing;
  // Every unknown id is gathered rather than stopping at the first. For example, ids 0001001_1 and
  // 0009999_1 where only the first is held give one message naming 0009999_1, and SelectOnly is
  // never reached.
  for (const QString& id : ids)
    if (!all.contains(id)) missing << id;
  if (!missing.isEmpty()) return fail(QStringLiteral("%1に次の計画表がありません: %2").arg(where, missing.join(QStringLiteral(", "))));
  // The selection is narrowed only after all ids have passed the check, so a typing error never
  // leaves a partly changed selection.
  if (list.SelectOnly(ids) != 0) return fail(list.ErrMsg);
  return 0;
}

// One line per plan done, so that a long run shows it is alive.
TPlanProgress progressLine(const QString& verb) {
  // The verb is captured by value because the returned function is used after this call has
  // returned. It reports every hundredth plan and the last one: with 250 plans it writes 100/250,
  // 200/250 and 250/250. It writes to the error stream so that the result line on the output
  // stream stays alone.
  return [verb](int done, int total) {
    if (done == total || done % 100 == 0) err() << verb << ' ' << done << '/' << total << '\n';
    return true;
  };
}

// "20040213" → the day, or an invalid date.
QDate parseDay(const QString& s) {
  // The length guard rejects anything that is not exactly eight characters, so "2004213" gives an
  // invalid date without being parsed.
  return s.size() == 8 ? QDate::fromString(s, QStringLiteral("yyyyMMdd")) : QDate();
}

// The folder a restore reads: Folder, or (Date given) the work folder with that day's automatic
// archive of Kind unpacked into it; with Private given, a folder of this run's own in the work
// folder instead, which Private keeps. 0, 1 (failure, said) or 2 (bad usage, said).
int restoreSource(const QString& command, const QString& Folder, const QString& Date, bool ByDate,
                  const QString& Kind, QString& Source, std::unique_ptr<QTemporaryDir>* Private = nullptr) {
  // This is true both when a folder and --date are given together and when neither is given. For
  // example, a folder with --date is true == true, and no folder without --date is false == false;
  // either case is refused as usage.
  if (ByDate == !Folder.isEmpty())
    return lumeractl::usageError(command, QStringLiteral("バックアップ先のフォルダか --date YYYYMMDD のどちらか一つを指定してください"));
  if (!ByDate) {
    Source = Folder;
    if (!existingFolder(Source))
      return fail(QStringLiteral("存在しないフォルダが指定されています。再選択してください: ") + Source);
    return 0;
  }
  const QDate day = parseDay(Date);
  // A well-formed but impossible day such as 20040230 is also invalid here and is refused as
  // usage.
  if (!day.isValid())
    return lumeractl::usageError(command, QStringLiteral("--date には日付を YYYYMMDD の形で指定してください"));
  QString errText;
  // Kind is "K" for plans and "M" for masters, as the callers pass it. With Private, the archive
  // is unpacked into a temporary folder that the caller's unique_ptr owns, so Source stays valid
  // only while the caller keeps that pointer.
  if (Private) {
    if (ExtractAutoBackupPrivate(nullptr, AutoBackupFileName(day, Kind), *Private, errText) != 0) return fail(errText);
    Source = (*Private)->path();
    return 0;
  }
  // Without Private, the extraction sets Source itself, to the shared work folder.
  if (ExtractAutoBackupFile(nullptr, AutoBackupFileName(day, Kind), Source, errText) != 0) return fail(errText);
  return 0;
}

int backupPlans(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("backup"));
  o.positional(QStringLiteral("DIR")).morePositionals(QStringLiteral("ID"));
  // Across these commands parse returns a non-negative exit status when it has already finished
  // the run (help or a usage error), and a negative value to go on.
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const QString folder = o.arg(0);
  if (!existingFolder(folder)) return fail(QStringLiteral("存在しないフォルダが指定されています。再選択してください: ") + folder);
  // The target folder is checked before the plan list is built, so a folder that cannot take a
  // backup fails before any data is read.
  if (TLCDir dir; dir.CheckBackupTarget(folder) != 0) return fail(dir.ErrMsg);
  TLMKKList list;
  if (list.MakeListKango() != 0) return fail(list.ErrMsg);
  // Everything after DIR is an id; with none, tickOnly keeps the list's own selection.
  if (tickOnly(list, o.args().mid(1), QStringLiteral("現在のデータ")) != 0) return 1;
  // A negative count is an error in the list; zero means nothing is selected, and that is refused
  // rather than reported as a backup of nothing.
  const int n = list.CountSelectedPlans(true);
  if (n < 0) return fail(list.ErrMsg);
  if (n == 0) return fail(QStringLiteral("対象データがありません。処理を終了します。"));
  // The progress callback must be set before the backup runs, which is when it is called.
  list.Progress = progressLine(QStringLiteral("バックアップ"));
  if (list.BackupSelectedPlans(folder) != 0) return fail(QStringLiteral("バックアップ 異常終了\n") + list.ErrMsg);
  out() << "バックアップ 正常終了: " << n << " 件 → " << folder << '\n';
  return 0;
}

int restorePlans(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("restore"));
  o.optionalPositional(QStringLiteral("DIR"))
      .morePositionals(QStringLiteral("ID"))
      .option(QStringLiteral("--date"), QStringLiteral("YYYYMMDD"))
      .flag(QStringLiteral("--overwrite"))
      .flag(QStringLiteral("--as-new"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  const bool overwrite = o.isSet(QStringLiteral("--overwrite"));
  const bool asNew = o.isSet(QStringLiteral("--as-new"));
  if (overwrite && asNew)
    return lumeractl::usageError(QStringLiteral("restore"), QStringLiteral("--overwrite と --as-new は同時に指定できません"));
  // With --date every positional is an id; otherwise the first is the folder.
  QStringList ids = o.args();
  QString folderArg;
  // Only without --date is the first positional taken out as the folder; the rest stay as ids for
  // tickOnly.
  if (!o.isSet(QStringLiteral("--date")) && !ids.isEmpty()) folderArg = ids.takeFirst();
  QString source;
  // The day's plans go to a folder of this run's own: what is restored is what that archive holds.
  std::unique_ptr<QTemporaryDir> unpacked;
  // unpacked lives until this function returns, so the folder that source names for the day's
  // archive stays in place through both restore calls below.
  if (const int rc = restoreSource(QStringLiteral("restore"), folderArg, o.value(QStringLiteral("--date")),
                                   o.isSet(QStringLiteral("--date")), QStringLiteral("K"), source, &unpacked);
      rc != 0)
    return rc;
  TLMKKList list;
  // The list is built from the backup folder, so the ids checked in tickOnly are those of the
  // backup, not the live data.
  if (list.MakeListBKUP(source) != 0)
    return fail(QStringLiteral("指定のフォルダにバックアップファイルがない可能性があります。\n[") + list.ErrMsg + QLatin1Char(']'));
  if (tickOnly(list, ids, QStringLiteral("バックアップ")) != 0) return 1;
  const int n = list.CountSelectedPlans(true);
  if (n < 0) return fail(list.ErrMsg);
  if (n == 0) return fail(QStringLiteral("対象データがありません。処理を終了します。"));
  QStringList conflicts, free;
  // Each conflict is an "id=live【】backup" string, as parsed below; free holds the ids that can be
  // restored without a choice being made.
  if (list.CheckRestoreConflicts(conflicts, free) != 0) return fail(list.ErrMsg);
  // Free ids are always restored in place. A conflict is added to the in-place list with
  // --overwrite, goes to the new-id list with --as-new, and is otherwise skipped, keeping its
  // whole string for the report.
  QStringList overwriteList = free, asNewList, skipped;
  for (const QString& c : conflicts) {
    // section(…, 0, 0) keeps the text before the first '=', which is the id.
    const QString id = c.section(QLatin1Char('='), 0, 0);
    if (overwrite)
      overwriteList << id;
    else if (asNew)
      asNewList << id;
    else
      skipped << c;
  }
  list.Progress = progressLine(QStringLiteral("回復"));
  // The in-place restores run before those under new ids; the second call is made only if the
  // first succeeded.
  if (list.RestorePlans(source, overwriteList) != 0) return fail(QStringLiteral("回復 異常終了\n") + list.ErrMsg);
  if (list.RestorePlansAsNew(source, asNewList) != 0) return fail(QStringLiteral("回復 異常終了\n") + list.ErrMsg);
  // The overwritten-conflict count is derived: with 5 free plans and 2 conflicts under
  // --overwrite, overwriteList has 7 entries and 7 − 5 = 2 is shown. Without --overwrite the
  // difference is 0.
  out() << "回復 正常終了: 上書きまたは追加 " << free.size() << " 件, 同一ID・異なるパス名で上書き "
        << overwriteList.size() - free.size() << " 件, 別のIDで追加 " << asNewList.size() << " 件, 処理しない "
        << skipped.size() << " 件\n";
  for (const QString& c : skipped) {
    // id=live 説明【】backup 説明
    const QString id = c.section(QLatin1Char('='), 0, 0);
    // section(…, 1) keeps everything after the first '=', so an '=' inside a path name stays in
    // the text that is shown.
    const QString paths = c.section(QLatin1Char('='), 1);
    out() << "  処理しない: " << id << "  現在: " << paths.section(QStringLiteral("【】"), 0, 0)
          << "  バックアップ: " << paths.section(QStringLiteral("【】"), 1) << '\n';
  }
  if (!skipped.isEmpty())
    out() << "  （--overwrite で上書き、--as-new で別のIDで追加できます）\n";
  return 0;
}

int deletePlans(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("delete"));
  o.morePositionals(QStringLiteral("ID"), 1);
  if (const int rc = o.parse(args); rc >= 0) return rc;
  TLMKKList list;
  if (list.MakeListKango() != 0) return fail(list.ErrMsg);
  if (tickOnly(list, o.args(), QStringLiteral("現在のデータ")) != 0) return 1;
  list.Progress = progressLine(QStringLiteral("削除"));
  // Only the plans that tickOnly selected are deleted; every id was checked against the live list
  // first.
  if (list.DeleteSelectedPlans() != 0) return fail(QStringLiteral("削除 異常終了\n") + list.ErrMsg);
  out() << "削除 正常終了: " << o.args().size() << " 件\n";
  return 0;
}

// --only kanja,komoku: the masters named, in their fixed order; all four without it.
int chosenMasters(const QString& command, const lumeractl::Options& o, QList<TMasterKind>& kinds) {
  if (!o.isSet(QStringLiteral("--only"))) {
    kinds = MasterKinds();
    return -1;
  }
  QStringList keys;
  for (const TMasterKind& k : MasterKinds()) keys << k.Key;
  // SkipEmptyParts and trimmed() let "kanja,,komoku" and "kanja, komoku" through; each name must
  // match a key exactly after trimming.
  const QStringList wanted = o.value(QStringLiteral("--only")).split(QLatin1Char(','), Qt::SkipEmptyParts);
  // Every name is checked before any is taken, so one unknown name stops the whole command.
  for (const QString& w : wanted)
    if (!keys.contains(w.trimmed()))
      return lumeractl::usageError(command, QStringLiteral("--only のマスタ %1 はありません（%2 から選んでください）")
                                                .arg(w, keys.join(QLatin1Char(','))));
  // Looping over MasterKinds on the outside keeps their fixed order, whatever order was typed. The
  // break adds a master once even when it is named twice, so "komoku,kanja,kanja" gives kanja and
  // then komoku.
  for (const TMasterKind& k : MasterKinds())
    for (const QString& w : wanted)
      if (w.trimmed() == k.Key) {
        kinds << k;
        break;
      }
  // This is reached when --only names nothing, for example "" or ",".
  if (kinds.isEmpty()) return lumeractl::usageError(command, QStringLiteral("マスタを選択してください"));
  return -1;
}

// Each master tried on its own, as the window does; the completion lists at the end.
int runMasters(const QList<TMasterKind>& kinds, bool backup, const QString& folder) {
  // One TLMCMasterBKUP serves all masters; its ErrMsg is read right after each failure, before the
  // next call can change it.
  TLMCMasterBKUP bk;
  QStringList ok, failed;
  for (const TMasterKind& k : kinds) {
    // k.Backup and k.Restore are pointers to TLMCMasterBKUP members, called on bk with the folder;
    // the flag chooses which one.
    const int rc = (bk.*(backup ? k.Backup : k.Restore))(folder);
    if (rc == 0) {
      ok << QStringLiteral("    ・") + k.Name;
    } else {
      err() << (backup ? "バックアップエラー " : "回復エラー ") << k.Name << "：" << bk.ErrMsg << '\n';
      failed << QStringLiteral("    ・") + k.Name;
    }
  }
  out() << (backup ? "バックアップ処理完了" : "回復処理完了") << "\n  ○正常終了：\n";
  for (const QString& s : ok) out() << s << '\n';
  out() << "  ×異常終了：\n";
  for (const QString& s : failed) out() << s << '\n';
  // A failed master does not stop the others; the status is 1 if any one failed.
  return failed.isEmpty() ? 0 : 1;
}

int backupMasters(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("backup"));
  o.positional(QStringLiteral("DIR")).option(QStringLiteral("--only"), QStringLiteral("kanja,komoku,kihon,hizuke"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  QList<TMasterKind> kinds;
  // --only is checked before the folder, so a wrong master name is reported as usage even when the
  // folder is also wrong.
  if (const int rc = chosenMasters(QStringLiteral("backup"), o, kinds); rc >= 0) return rc;
  if (!existingFolder(o.arg(0)))
    return fail(QStringLiteral("存在しないフォルダが指定されています。再選択してください: ") + o.arg(0));
  // Said once, not once per master.
  if (TLMCMasterBKUP bk; bk.CheckTarget(o.arg(0)) != 0) return fail(bk.ErrMsg);
  return runMasters(kinds, true, o.arg(0));
}

int restoreMasters(const QStringList& args) {
  lumeractl::Options o(QStringLiteral("restore"));
  o.optionalPositional(QStringLiteral("DIR"))
      .option(QStringLiteral("--date"), QStringLiteral("YYYYMMDD"))
      .option(QStringLiteral("--only"), QStringLiteral("kanja,komoku,kihon,hizuke"));
  if (const int rc = o.parse(args); rc >= 0) return rc;
  QList<TMasterKind> kinds;
  if (const int rc = chosenMasters(QStringLiteral("restore"), o, kinds); rc >= 0) return rc;
  QString source;
  // DIR is optional here, so o.arg(0) may be empty, and restoreSource then requires --date.
  // Without a Private pointer, the day's master archive is unpacked into the work folder.
  if (const int rc = restoreSource(QStringLiteral("restore"), o.arg(0), o.value(QStringLiteral("--date")),
                                   o.isSet(QStringLiteral("--date")), QStringLiteral("M"), source);
      rc != 0)
    return rc;
  return runMasters(kinds, false, source);
}

int cmdBackup(const QStringList& args) {
  // runSubcommand chooses the function by the first argument, which here is "plans" or "masters".
  return lumeractl::runSubcommand(QStringLiteral("backup"), args,
                                  {{QStringLiteral("plans"), backupPlans}, {QStringLiteral("masters"), backupMasters}});
}
int cmdRestore(const QStringList& args) {
  return lumeractl::runSubcommand(QStringLiteral("restore"), args,
                                  {{QStringLiteral("plans"), restorePlans}, {QStringLiteral("masters"), restoreMasters}});
}
int cmdDelete(const QStringList& args) {
  return lumeractl::runSubcommand(QStringLiteral("delete"), args, {{QStringLiteral("plans"), deletePlans}});
}

// The value is computed during static initialization, so the commands are registered before main
// runs. Because of &&, a false result from one Register skips those after it.
const bool registered =
    lumeractl::Register("backup",
                        "lumeractl backup plans DIR [ID…]  copy plans (all live plans without ids) into a folder\n"
                        "  lumeractl backup masters DIR [--only kanja,komoku,kihon,hizuke]\n"
                        "                                 copy the masters into a folder",
                        cmdBackup) &&
    lumeractl::Register("restore",
                        "lumeractl restore plans DIR|--date YYYYMMDD [--overwrite|--as-new] [ID…]\n"
                        "                                 restore plans (all of the backup without ids) from a folder\n"
                        "                                 or the day's automatic archive; a live plan of the same id\n"
                        "                                 and another path name is skipped and listed, or replaced\n"
                        "                                 (--overwrite), or added under a new serial (--as-new)\n"
                        "  lumeractl restore masters DIR|--date YYYYMMDD [--only kanja,komoku,kihon,hizuke]\n"
                        "                                 replace the masters by their copies, each as a whole",
                        cmdRestore) &&
    lumeractl::Register("delete", "lumeractl delete plans ID…        delete live plans", cmdDelete);

}  // namespace
