// The automatic backup archives from the restoring side: the choice of a day, unpacking into the
// work folder, and lumeractl's archive commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

#include "common/LM_MasterBKUP.h"
#include "common/SelectBackUpDate.h"
#include "lumera/ExitMaintenance.h"
#include "platform/lha/crc16.h"
#include "platform/lha/lha.h"
#include "platform/text/sjis.h"
#include "platform/ui/dialogs.h"
#include "tests/backup/backup_testing.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using lumera::test::column;
using lumera::test::filesIn;

namespace {

// Discards progress and gathers the text of every box into one list, so that the maintenance
// sequence runs without opening a window.
class SilentView : public TExitMaintenanceView {
 public:
  void Progress(int) override {}
  void ErrorBox(const QString& t) override { texts << t; }
  void PlainBox(const QString& t) override { texts << t; }
  void InfoBox(const QString& t) override { texts << t; }
  QStringList texts;
};

// Creates or truncates the file. Because the ASSERT is inside a void helper, a failed open only
// returns from this helper, not from the test that called it.
void touch(const QString& path, const QByteArray& bytes = "x") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Answers the next modal window once it is up; a window that does not come within 10 s fails
// the test instead of leaving the answer unchecked.
void whenModal(std::function<void(QWidget*)> act) {
  // The timer and the clock are allocated on the heap because the lambda outlives this call. The
  // helper must therefore be armed before the call that opens the modal window and blocks in its
  // event loop.
  auto* t = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, [t, clock, act] {
    QWidget* w = QApplication::activeModalWidget();
    // The timer checks every 10 ms and keeps waiting until a modal window is up or 10 s have
    // passed.
    if (!w && clock->elapsed() < 10000) return;
    t->stop();
    t->deleteLater();
    delete clock;
    // The timer and the clock are already released at this point, so act runs only once, even if
    // it opens further windows.
    if (w)
      act(w);
    else
      ADD_FAILURE() << "the modal window never opened";
  });
  t->start();
}

// An exit code of -1 stands for a process that did not exit normally, for example one that
// crashed.
struct CtlRun {
  int exitCode = -1;
  QString out, err;
};

CtlRun lumeractl(const QStringList& args) {
  QProcess p;
  p.start(test::suiteBinDir() + QStringLiteral("/lumeractl"), args);
  p.waitForFinished(60000);
  // Both output streams are decoded as UTF-8, so the Japanese messages from lumeractl compare
  // directly with the string literals.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// Sorted by patient number, so that the result compares with a QStringList in one assertion.
const QString kPatients = QStringLiteral("SELECT \"患者番号\" FROM \"M_患者情報\" ORDER BY 1");

// Gives an empty array when the file cannot be opened.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stored member with a level-0 header, as another archiver may write one: the suite's packer
// refuses to write what these tests need.
QByteArray level0Member(const QString& name, const QByteArray& data) {
  // The member name is encoded to CP932, and its length n sets the header size: 24 + n bytes in
  // all.
  const QByteArray n = *text::toCp932(name);
  QByteArray h(24 + n.size(), '\0');
  auto put16 = [&](qsizetype at, uint v) {
    h[at] = char(v & 0xFF);
    h[at + 1] = char((v >> 8) & 0xFF);
  };
  // The first byte is the header length counted from byte 2 onward, i.e. the 24 + n total minus
  // the two leading bytes.
  h[0] = char(22 + n.size());
  h.replace(2, 5, "-lh0-");
  // The packed and original sizes are equal for a stored member. Only their low two bytes are
  // written (the rest stay zero), so the data must stay under 65536 bytes.
  put16(7, uint(data.size()));
  put16(11, uint(data.size()));
  put16(15, 0x6000);
  put16(17, 0x302D);
  h[19] = 0x20;
  h[21] = char(n.size());
  h.replace(22, n.size(), n);
  // The CRC-16 of the member's data follows the name, at the end of the header.
  put16(22 + n.size(), lha::crc16(0, data.constData(), size_t(data.size())));
  uchar sum = 0;
  // The checksum is the byte sum of everything after the first two bytes, wrapped by uchar
  // arithmetic. It is written last because it covers every field set above it.
  for (qsizetype i = 2; i < h.size(); ++i) sum = uchar(sum + uchar(h[i]));
  h[1] = char(sum);
  return h + data;
}

}  // namespace

// Each test gets a fresh installation. dialogs_ collects every message box, so a test can check
// that none appeared.
class AutoBackupArchives : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(inst_.ok()) << test::str(inst_.error()); }
  QString backupDir() const { return inst_.root() + QStringLiteral("/Lumera_Backup/圧縮"); }
  QString workDir() const { return inst_.root() + QStringLiteral("/Work"); }
  test::TempInstall inst_{true};
  ui::ScriptedDialogs dialogs_;
};

// The file set mixes kinds M and K, a lower-case name and a .txt name. Only upper-case .lzh names
// of the asked kind are expected in the list, newest day first.
TEST_F(AutoBackupArchives, TheDateListShowsOneKindNewestFirst) {
  const QStringList files{"LM20040213M.lzh", "LM20040301M.lzh", "LM20040220K.lzh", "LM20031231M.lzh",
                          "lm20040401m.lzh", "LM20040105M.txt"};
  struct Case {
    QStringList files;
    QString kind;
    QStringList dates;
    QString fileName;
  } cases[] = {
      {{}, "M", {}, ""},  // no backup folder at all
      {files, "M", {"2004/03/01", "2004/02/13", "2003/12/31"}, "LM20040301M.lzh"},
      {files, "K", {"2004/02/20"}, "LM20040220K.lzh"},
  };
  for (const Case& c : cases) {
    // The folder is removed before each case so that no case sees another's files. The first case
    // leaves no backup folder at all and expects an empty list without an error.
    QDir(backupDir()).removeRecursively();
    if (!c.files.isEmpty()) QDir().mkpath(backupDir());
    for (const QString& f : c.files) touch(backupDir() + '/' + f);
    TFormSelectBackupDate form;
    ASSERT_EQ(form.ListBackupDates(c.kind), 0) << test::str(form.ErrMsg);
    QStringList shown;
    for (int i = 0; i < form.ListBoxDate->count(); ++i) shown << form.ListBoxDate->item(i)->text();
    EXPECT_EQ(shown, c.dates) << test::str(c.kind);
    EXPECT_EQ(form.GetBackupFileName(), c.fileName);
    // With no row chosen, the file name and date are those of the first (newest) entry; an empty
    // list gives "" for both.
    EXPECT_EQ(form.GetBackupDate(), c.dates.value(0));
  }

  TFormSelectBackupDate form;
  EXPECT_EQ(test::str(form.windowTitle()), test::str(QStringLiteral("Lumera データ管理/回復元の自動バックアップ日付選択")));
  EXPECT_EQ(test::str(form.Label1->text()), test::str(QStringLiteral("システム終了時に自動バックアップした日付です。")));
  EXPECT_EQ(test::str(form.Label2->text()), test::str(QStringLiteral("回復する日付を選択してください。")));
  EXPECT_EQ(test::str(form.BitBtnSelect->text()), test::str(QStringLiteral("選択")));
  EXPECT_EQ(test::str(form.BitBtnCancel->text()), test::str(QStringLiteral("閉じる")));
  EXPECT_TRUE(form.BitBtnSelect->isDefault());
  form.ListBackupDates("M");
  // Row 2 of the M list is 2003/12/31, the oldest of its three days.
  form.ListBoxDate->setCurrentRow(2);
  EXPECT_EQ(form.GetBackupFileName(), QStringLiteral("LM20031231M.lzh"));
  // A double-click on a day chooses it.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The caption fits the window, with room for the title bar's icon and buttons.
  QFont bold = form.font();
  bold.setBold(true);
  // The window must be at least as wide as the bold caption plus 120 px.
  EXPECT_GE(form.width(), QFontMetrics(bold).horizontalAdvance(form.windowTitle()) + 120) << form.width();
  const QRect r = form.ListBoxDate->visualItemRect(form.ListBoxDate->item(1));
  // Both clicks go to row 1 (2004/02/13); the double-click accepts the dialog with that row
  // chosen.
  QTest::mouseClick(form.ListBoxDate->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(form.ListBoxDate->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.GetBackupFileName(), QStringLiteral("LM20040213M.lzh"));
}

// The 02/13 backup holds all five patients and the 03/01 backup holds only 0001001. The data is
// then emptied, so only a correct restore of the older day can bring back all five.
TEST_F(AutoBackupArchives, AChosenDayIsUnpackedIntoTheWorkFolderAndRestored) {
  SilentView view;
  TExitMaintenance maintenance(view);
  ASSERT_EQ(maintenance.MakeAutoBackup(QDate(2004, 2, 13)), 0) << test::str(maintenance.ErrMsg);
  test::exec(inst_.dataDir(), "DELETE FROM \"M_患者情報\" WHERE \"患者番号\" <> '0001001'");
  ASSERT_EQ(maintenance.MakeAutoBackup(QDate(2004, 3, 1)), 0) << test::str(maintenance.ErrMsg);
  test::exec(inst_.dataDir(), "DELETE FROM \"M_患者情報\"");
  touch(workDir() + QStringLiteral("/stray.txt"));

  // The user takes the older of the two days.
  QStringList offered;
  // Armed before ExtractAutoBackup, because the day chooser is modal and blocks inside that call.
  whenModal([&](QWidget* w) {
    auto* form = qobject_cast<TFormSelectBackupDate*>(w);
    ASSERT_NE(form, nullptr);
    for (int i = 0; i < form->ListBoxDate->count(); ++i) offered << form->ListBoxDate->item(i)->text();
    // Row 1 is 2004/02/13, the older day.
    form->ListBoxDate->setCurrentRow(1);
    form->BitBtnSelect->click();
  });
  QString work, err;
  ASSERT_EQ(ExtractAutoBackup(nullptr, "M", work, err), 0) << test::str(err);
  EXPECT_EQ(offered, (QStringList{"2004/03/01", "2004/02/13"}));
  EXPECT_EQ(QDir(work).canonicalPath(), QDir(workDir()).canonicalPath());
  // The work folder ends up holding exactly the archive's table files, so stray.txt must be gone.
  EXPECT_EQ(filesIn(work), test::filesWithPrefix(inst_.dataDir(), {"M_", "D_", "S_"}));

  TLMCMasterBKUP bk;
  ASSERT_EQ(bk.RestoreKanja(work), 0) << test::str(bk.ErrMsg);
  EXPECT_EQ(column(inst_.dataDir(), kPatients), (QStringList{"0001001", "0001002", "0001003", "0001004", "0001005"}));

  // Closing the window changes nothing.
  whenModal([](QWidget* w) { static_cast<TFormSelectBackupDate*>(w)->BitBtnCancel->click(); });
  // Cancelling returns 1 with no error text, and no message box appears.
  EXPECT_EQ(ExtractAutoBackup(nullptr, "M", work, err), 1);
  EXPECT_TRUE(err.isEmpty());
  EXPECT_TRUE(dialogs_.shown().isEmpty());
}

// Each case uses the 02/14 archive name. It is either absent, cut to two thirds of a good archive,
// or the good archive with one middle byte altered.
TEST_F(AutoBackupArchives, AMissingOrDamagedArchiveIsAnErrorAndLeavesNoMember) {
  SilentView view;
  TExitMaintenance maintenance(view);
  ASSERT_EQ(maintenance.MakeAutoBackup(QDate(2004, 2, 13)), 0) << test::str(maintenance.ErrMsg);
  QFile good(backupDir() + QStringLiteral("/LM20040213M.lzh"));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray bytes = good.readAll();
  QByteArray flipped = bytes;
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);

  struct Case {
    const char* what;
    QByteArray archive;  // empty: no archive at all
    QString errorStart;
  } cases[] = {
      {"missing", {}, QStringLiteral("ファイルがありません。：") + backupDir() + QStringLiteral("/LM20040214M.lzh\n処理を中止します。")},
      {"truncated", bytes.left(bytes.size() * 2 / 3),
       QStringLiteral("マスタ解凍エラー：9\n[書庫ファイルが途中で切れています]\n\n処理を中止します。")},
      {"damaged", flipped, QStringLiteral("マスタ解凍エラー：")},
  };
  for (const Case& c : cases) {
    // The archive is removed first, so the missing case really finds nothing and the other cases
    // write fresh bytes. stray.txt is put back in the work folder each time.
    QFile::remove(backupDir() + QStringLiteral("/LM20040214M.lzh"));
    if (!c.archive.isEmpty()) touch(backupDir() + QStringLiteral("/LM20040214M.lzh"), c.archive);
    touch(workDir() + QStringLiteral("/stray.txt"));
    QString work, err;
    // Any failure gives -1 and leaves work empty. The error text starts with the case's prefix and
    // always ends with the abort line.
    EXPECT_EQ(ExtractAutoBackupFile(nullptr, QStringLiteral("LM20040214M.lzh"), work, err), -1) << c.what;
    EXPECT_TRUE(err.startsWith(c.errorStart)) << c.what << ": " << test::str(err);
    EXPECT_TRUE(err.endsWith(QStringLiteral("\n処理を中止します。"))) << c.what;
    EXPECT_TRUE(work.isEmpty());
    // No table of the damaged archive appears in the work folder.
    EXPECT_TRUE(test::filesWithPrefix(workDir(), {"M_", "D_", "S_"}).isEmpty()) << c.what;
  }
}

// Two packed copies of the patient master are joined into one day archive. The second copy's name
// differs only in letter case, and it holds the master after all rows were deleted.
TEST_F(AutoBackupArchives, ADayArchiveHoldingATableTwiceIsRefused) {
  // Two copies of the patient master whose names differ only in case (as another archiver on a
  // case-blind system keeps them): either could be the real one.
  QTemporaryDir tmp;
  QDir().mkpath(tmp.filePath("a"));
  QDir().mkpath(tmp.filePath("b"));
  ASSERT_TRUE(QFile::copy(inst_.dataDir() + "/M_患者情報.db", tmp.filePath("a/M_患者情報.db")));
  test::exec(inst_.dataDir(), "DELETE FROM \"M_患者情報\"");
  ASSERT_TRUE(QFile::copy(inst_.dataDir() + "/M_患者情報.db", tmp.filePath("b/m_患者情報.DB")));
  ASSERT_EQ(lha::PackArchive(tmp.filePath("a.lzh"), tmp.filePath("a"), {"M_患者情報.db"}), 0);
  ASSERT_EQ(lha::PackArchive(tmp.filePath("b.lzh"), tmp.filePath("b"), {"m_患者情報.DB"}), 0);
  QDir().mkpath(backupDir());
  // chopped(1) drops the first archive's final byte, the end mark of an LHA archive, so the second
  // archive's member follows as part of the same archive.
  touch(backupDir() + "/LM20040213M.lzh", readAll(tmp.filePath("a.lzh")).chopped(1) + readAll(tmp.filePath("b.lzh")));

  QString work, err;
  EXPECT_EQ(ExtractAutoBackupFile(nullptr, QStringLiteral("LM20040213M.lzh"), work, err), -1);
  // Error 17 names the second member, m_患者情報.DB, the one that repeats a table already read.
  EXPECT_EQ(test::str(err), test::str(QStringLiteral("マスタ解凍エラー：17\n[") + lha::archiverErrorText(17).chopped(1) +
                                      QStringLiteral("：m_患者情報.DB]\n\n処理を中止します。")));
  EXPECT_TRUE(work.isEmpty());
  EXPECT_TRUE(test::filesWithPrefix(workDir(), {"M_", "m_"}).isEmpty());
}

// A hidden intent record is placed as a stored member ahead of the real tables. Extraction must
// drop it, and the restore must still bring back all five patients.
TEST_F(AutoBackupArchives, ADayArchiveNeverPutsHiddenRecordsIntoTheWorkFolder) {
  SilentView view;
  TExitMaintenance maintenance(view);
  ASSERT_EQ(maintenance.MakeAutoBackup(QDate(2004, 2, 13)), 0) << test::str(maintenance.ErrMsg);
  // An intent record of a killed replacement, carried in front of the tables: in the work folder
  // it would put the basic information table in the patient master's place at the next open.
  const QString archive = backupDir() + "/LM20040213M.lzh";
  // The record's name carries the id of a process that no longer runs, so it looks like one left
  // behind by a killed program.
  const QString intent = QStringLiteral(".intent-%1-0000000c.txt").arg(test::deadProcessId());
  // The record holds two table names separated by a tab.
  touch(archive, level0Member(intent, QStringLiteral("M_基本情報.db\tM_患者情報.db\n").toUtf8()) + readAll(archive));
  test::exec(inst_.dataDir(), "DELETE FROM \"M_患者情報\"");

  QString work, err;
  ASSERT_EQ(ExtractAutoBackupFile(nullptr, QStringLiteral("LM20040213M.lzh"), work, err), 0) << test::str(err);
  EXPECT_EQ(filesIn(work), test::filesWithPrefix(inst_.dataDir(), {"M_", "D_", "S_"}));
  TLMCMasterBKUP bk;
  ASSERT_EQ(bk.RestoreKanja(work), 0) << test::str(bk.ErrMsg);
  EXPECT_EQ(column(inst_.dataDir(), kPatients), (QStringList{"0001001", "0001002", "0001003", "0001004", "0001005"}));
  // No .intent-* file reaches the work folder.
  EXPECT_TRUE(QDir(work).entryList({".intent-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(AutoBackupArchives, SomethingThatIsNoFileUnderTheArchivesNameIsSaidSo) {
  // A folder under one archive name and a FIFO under the other must both give the same "not a
  // regular file" error.
  QDir().mkpath(backupDir() + "/LM20040213M.lzh");
  const QString fifo = backupDir() + "/LM20040214M.lzh";
  // mkfifo returns 0 on success.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& name : {QStringLiteral("LM20040213M.lzh"), QStringLiteral("LM20040214M.lzh")}) {
    QString work, err;
    EXPECT_EQ(ExtractAutoBackupFile(nullptr, name, work, err), -1);
    EXPECT_EQ(test::str(err), test::str(QStringLiteral("通常のファイルではありません（フォルダまたは特殊なファイルです）。：") +
                                        backupDir() + "/" + name + QStringLiteral("\n処理を中止します。")));
  }
}

// The source holds a 5000-byte master and an empty text file.
TEST_F(AutoBackupArchives, LumeractlPacksListsAndExtractsAndFailsLoudly) {
  QTemporaryDir tmp;
  const QString src = tmp.path() + QStringLiteral("/src");
  QDir().mkpath(src);
  touch(src + QStringLiteral("/M_患者情報.db"), QByteArray(5000, 'a'));
  touch(src + QStringLiteral("/空.txt"), QByteArray());
  const QString archive = tmp.path() + QStringLiteral("/手作業.lzh");

  CtlRun r = lumeractl({"archive", "pack", archive, src + "/M_患者情報.db", src + "/空.txt"});
  ASSERT_EQ(r.exitCode, 0) << test::str(r.err);
  r = lumeractl({"archive", "list", archive});
  ASSERT_EQ(r.exitCode, 0) << test::str(r.err);
  // list prints tab-separated fields. The 5000-byte file is compressed with -lh5-, and the empty
  // file is stored with -lh0- and sizes 0 and 0.
  EXPECT_TRUE(r.out.contains(QStringLiteral("-lh5-\t5000\t")) && r.out.contains(QStringLiteral("\tM_患者情報.db\n")))
      << test::str(r.out);
  EXPECT_TRUE(r.out.contains(QStringLiteral("-lh0-\t0\t0\t")) && r.out.contains(QStringLiteral("\t空.txt\n"))) << test::str(r.out);
  r = lumeractl({"archive", "extract", archive, tmp.path() + "/out"});
  ASSERT_EQ(r.exitCode, 0) << test::str(r.err);
  EXPECT_EQ(filesIn(tmp.path() + "/out"), (QStringList{"M_患者情報.db", "空.txt"}));

  QFile a(archive);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  // cut.lzh is the first 100 bytes of a good archive, i.e. a truncated one.
  touch(tmp.path() + "/cut.lzh", a.readAll().left(100));
  // Cases: a missing source gives code 2, sources from two folders are refused, a truncated
  // archive gives 9 on list and extract, a missing archive gives 7 on extract, and an unknown
  // archive command exits with 2 instead of 1.
  struct Case {
    QStringList args;
    int exitCode;
    QString err;
  } cases[] = {
      {{"archive", "pack", tmp.path() + "/x.lzh", src + "/無い.db"}, 1, QStringLiteral("エラー: 書庫を作成できません: 2（")},
      {{"archive", "pack", tmp.path() + "/x.lzh", src + "/空.txt", tmp.path() + "/cut.lzh"}, 1,
       QStringLiteral("エラー: 書庫に入れるファイルは同じフォルダに置いてください")},
      {{"archive", "list", tmp.path() + "/cut.lzh"}, 1, QStringLiteral("エラー: 書庫を読めません: 9（")},
      {{"archive", "extract", tmp.path() + "/cut.lzh", tmp.path() + "/cutout"}, 1, QStringLiteral("エラー: 書庫を展開できません: 9（")},
      {{"archive", "extract", tmp.path() + "/無い.lzh", tmp.path() + "/cutout"}, 1, QStringLiteral("エラー: 書庫を展開できません: 7（")},
      {{"archive", "unpack", archive}, 2, QStringLiteral("エラー: archive に unpack はありません")},
  };
  for (const Case& c : cases) {
    r = lumeractl(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << test::str(c.args.join(' '));
    EXPECT_TRUE(r.err.startsWith(c.err)) << test::str(r.err);
  }
  // A failed pack leaves no partial archive, and a failed extraction leaves no file in its target.
  EXPECT_FALSE(QFile::exists(tmp.path() + "/x.lzh"));
  EXPECT_TRUE(filesIn(tmp.path() + "/cutout").isEmpty());
}

namespace {

// A master saved again and again while it is backed up: each transaction replaces all rows, so
// a consistent copy always holds exactly 50 of them, all of one generation.
LUMERA_CHILD_MODE("rewrite-patients", [](const QStringList& a) {
  // Runs until the test kills it. Each generation deletes and reinserts 50 rows in one transaction
  // with the same name, 世代<gen>.
  db::Connection c{test::LocationOf(a[0])};
  for (int gen = 0;; ++gen) {
    db::Transaction tx(c);
    c.exec("DELETE FROM \"M_患者情報\"");
    for (int i = 0; i < 50; ++i)
      c.exec("INSERT INTO \"M_患者情報\" (\"患者番号\", \"氏名\") VALUES (?, ?)",
             {QString::number(i), QStringLiteral("世代%1").arg(gen)});
    tx.commit();
    // "ready" is printed only after the first commit, so the first backup already sees a full
    // table.
    if (gen == 0) {
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
    }
    QThread::msleep(2);  // a program's saves come apart, however quickly
  }
  return 0;
});

}  // namespace

// The master is packed ten times while the writer runs. Each copy must read "50/1": 50 rows, all
// from one generation.
TEST_F(AutoBackupArchives, AnArchiveHoldsAConsistentCopyOfATableBeingWritten) {
  auto writer = test::startChild("rewrite-patients", {inst_.dataDir()});
  ASSERT_EQ(test::readChildLine(*writer), "ready");
  const QString archive = backupDir() + "/LM20040213M.lzh";
  QDir().mkpath(backupDir());
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    QString detail;
    // The pattern M_*.* picks up both masters, and only they appear in the extracted copy.
    ASSERT_EQ(PackArchive(nullptr, archive, {inst_.dataDir() + "/M_*.*"}, &detail), 0) << test::str(detail);
    QTemporaryDir out;
    ASSERT_EQ(lha::ExtractArchive(archive, out.path()), 0);
    EXPECT_EQ(filesIn(out.path()), (QStringList{"M_基本情報.db", "M_患者情報.db"}));
    EXPECT_EQ(column(out.path(), "SELECT count(*) || '/' || count(DISTINCT \"氏名\") FROM \"M_患者情報\""),
              QStringList{"50/1"});
  }
  writer->kill();
  test::waitEnded(*writer);
}

// RecoverExtractions is given two scratch folders left by a dead process, one with a MOVE marker
// and one without.
TEST_F(AutoBackupArchives, AKilledExtractionIsFinishedOrClearedAndAFifoIsNoArchive) {
  QString detail;
  const QString archive = backupDir() + "/LM20040213M.lzh";
  QDir().mkpath(backupDir());
  ASSERT_EQ(PackArchive(nullptr, archive, {inst_.dataDir() + "/M_*.*"}, &detail), 0);
  const QString dead = QString::number(test::deadProcessId());
  QTemporaryDir target;
  touch(target.filePath("M_患者情報.db"), "old");
  // One killed after its marker (member 0 already moved, member 1 not yet), one before it.
  const QString moving = target.filePath(".lumera-extract-" + dead + "-aaaaaa");
  const QString early = target.filePath(".lumera-extract-" + dead + "-bbbbbb");
  QDir().mkpath(moving);
  QDir().mkpath(early);
  touch(moving + "/1", "new");
  // The marker is complete, so recovery finishes the move and "new" replaces "old" in M_患者情報.db.
  touch(moving + "/MOVE", "M_基本情報.db\nM_患者情報.db\nEND\n");
  touch(target.filePath("M_基本情報.db"), "new");
  touch(early + "/0", "half");
  // One report line per scratch folder.
  const QStringList lines = lha::RecoverExtractions(target.path());
  EXPECT_EQ(lines.size(), 2) << test::str(lines.join('\n'));
  // The half-written "0" from the folder without a marker is discarded, not moved.
  EXPECT_EQ(filesIn(target.path()), (QStringList{"M_基本情報.db", "M_患者情報.db"}));
  QFile moved(target.filePath("M_患者情報.db"));
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), "new");
  // Both scratch folders are gone.
  EXPECT_EQ(QDir(target.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

  // A FIFO given as the archive is refused at once instead of waiting for a writer.
  const QString fifo = target.filePath("pipe.lzh");
  // Opening a FIFO for reading would wait for a writer, so the test expects an immediate
  // kLhaArchiveUnreadable from both list and extract.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QList<lha::ArchiveMember> m;
  EXPECT_EQ(lha::ListArchive(fifo, &m), lha::kLhaArchiveUnreadable);
  EXPECT_EQ(lha::ExtractArchive(fifo, target.filePath("x")), lha::kLhaArchiveUnreadable);
}
