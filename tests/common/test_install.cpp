/*
 * Tests setting up an installation, in three parts: CreateInstallation building every table and
 * keeping data when run again, the lumeractl tool run as a child process, and InstallManual
 * copying manual pages. The lumeractl tests check its exit codes (0 done, 1 refused or problems
 * found, 2 bad command line) and the text on its output streams. The helpers find the tool's
 * binary, run it, and read aliases back through GetAliasPath. Each test builds its own
 * test::TempInstall first, which gives it the alias file the tool and GetAliasPath read.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/Install.h"
#include "common/Schemas.h"
#include "tests/support/testenv.h"

using namespace lumera;

namespace {
// Takes the folder from LUMERA_BIN_DIR when that is set; otherwise it uses the bin folder beside
// the test binary's own folder.
QString lumeractl() {
  QString bin = qEnvironmentVariable("LUMERA_BIN_DIR");
  if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath() + "/../bin";
  return bin + "/lumeractl";
}

// Waits up to 60 seconds and returns the exit code, or -1 when the tool did not exit normally.
// When out is given it gets stdout followed by stderr, so a message can be found on either stream.
int runCtl(const QStringList& args, QString* out = nullptr) {
  QProcess p;
  p.start(lumeractl(), args);
  p.waitForFinished(60000);
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A code of -1 means the tool did not exit normally, the same as in runCtl.
struct CtlResult {
  int code = -1;
  QString out, err;
};
// Runs lumeractl in a folder of its own, keeping its two streams apart.
CtlResult ctl(const QStringList& args, const QString& workDir) {
  QProcess p;
  p.setWorkingDirectory(workDir);
  p.start(lumeractl(), args);
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// The error text from GetAliasPath is dropped, so callers compare only the returned path.
QString aliasPath(const QString& alias) {
  QString path, err;
  GetAliasPath(alias, path, err);
  return path;
}
}  // namespace

TEST(Install, CreatesEveryTableAndRunningAgainKeepsTheData) {
  test::TempInstall inst(true);
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  const db::Location data = inst.data(), kango = inst.kango();
  // An empty report from check is taken to mean the stored table matches its definition.
  for (const auto& d : Schemas::MasterLocationTables()) EXPECT_TRUE(data.check(d.name, &d).isEmpty()) << d.name.toStdString();
  for (const auto& d : Schemas::KangoLocationTables()) EXPECT_TRUE(kango.check(d.name, &d).isEmpty()) << d.name.toStdString();

  db::Connection c(data);
  const int items = c.query("SELECT count(*) FROM D_項目情報").value(0, 0).toInt();
  EXPECT_GE(items, 12);
  // Each item number must have between 3 and 8 detail rows.
  const auto perItem = c.query("SELECT count(*) FROM D_項目詳細 GROUP BY 項目番号");
  for (const auto& r : perItem.data) {
    EXPECT_GE(r[0].toInt(), 3);
    EXPECT_LE(r[0].toInt(), 8);
  }
  EXPECT_EQ(c.query("SELECT count(*) FROM S_日付説明").value(0, 0).toInt(), 10);
  EXPECT_EQ(c.query("SELECT count(*) FROM M_患者情報").value(0, 0).toInt(), 5);
  EXPECT_TRUE(QFile::exists(inst.root() + "/ImageData/shokuji.bmp"));
  EXPECT_EQ(kango.tablesWithPrefix("D_").size(), 8);  // two demo plans

  // One patient is added and one date description deleted before running the install again. The
  // counts after it (6 and 9) show that existing rows are kept and deleted seed rows are not put
  // back.
  c.exec("INSERT INTO M_患者情報 (患者番号, 氏名) VALUES ('0009999', '追加 患者')");
  c.exec("DELETE FROM S_日付説明 WHERE 説明コード = '1'");
  QString err;
  ASSERT_EQ(CreateInstallation(inst.root(), true, &err), 0) << err.toStdString();
  EXPECT_EQ(c.query("SELECT count(*) FROM M_患者情報").value(0, 0).toInt(), 6);
  EXPECT_EQ(c.query("SELECT count(*) FROM S_日付説明").value(0, 0).toInt(), 9);
  EXPECT_EQ(c.query("SELECT count(*) FROM D_項目情報").value(0, 0).toInt(), items);
  EXPECT_EQ(kango.tablesWithPrefix("D_").size(), 8);
}

TEST(Lumeractl, InitTablesAndCheck) {
  test::TempInstall inst;  // only for the alias file of this test
  // The new root sits next to the temporary installation, so init --demo creates a second
  // installation there. The alias file still comes from inst.
  const QString root = inst.root() + "2";
  QString out;
  ASSERT_EQ(runCtl({"init", "--demo", root}, &out), 0) << out.toStdString();
  ASSERT_EQ(runCtl({"tables", "LUMERA"}, &out), 0);
  EXPECT_TRUE(out.contains("M_患者情報\t5")) << out.toStdString();
  ASSERT_EQ(runCtl({"check"}, &out), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("問題: 0 件")) << out.toStdString();

  // A table file that is not a table is reported, and left as it is.
  QFile f(root + "/Data/M_基本情報.db");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("not a database at all, just some text that was copied over the table by mistake");
  f.close();
  // Exit code 1 here means check found a problem, and the damaged table is named by alias and
  // table name. The unknown command further down gives 2, the code for a bad command line.
  EXPECT_EQ(runCtl({"check"}, &out), 1);
  EXPECT_TRUE(out.contains("LUMERA/M_基本情報")) << out.toStdString();
  EXPECT_EQ(runCtl({"tables", "NO_SUCH_ALIAS"}, &out), 1);
  EXPECT_TRUE(out.contains("NO_SUCH_ALIAS")) << out.toStdString();
  EXPECT_EQ(runCtl({"bogus"}, &out), 2);
}

TEST(Lumeractl, HelpAndUnknownOptionsChangeNothing) {
  test::TempInstall inst;
  QTemporaryDir work;
  const QString before = aliasPath(ConstDef::kAliasLumera);
  // An empty expected text always matches, because contains("") is true.
  const struct {
    QStringList args;
    int code;
    const char* out;  // on stdout
    const char* err;  // on stderr
  } cases[] = {
      {{"init", "--help"}, 0, "lumeractl init [--demo] [--switch] [--server URI [--ward NAME]] [ROOT]", ""},
      {{"init", "-h"}, 0, "lumeractl init", ""},
      {{"init", "--demo", "--help"}, 0, "lumeractl init", ""},
      {{"print", "plan", "--help"}, 0, "lumeractl print plan ID", ""},
      {{"archive", "-h"}, 0, "lumeractl archive pack", ""},
      {{"--help"}, 0, "lumeractl check", ""},
      {{"help", "tables"}, 0, "lumeractl tables ALIAS", ""},
      {{"init", "--bogus"}, 2, "", "エラー: 不明なオプションです: --bogus"},
      {{"init", "--demo=yes"}, 2, "", "--demo には値を付けません"},
      {{"init", "a", "b"}, 2, "", "余分な引数があります: b"},
      {{"tables"}, 2, "", "ALIAS を指定してください"},
      {{"check", "--repiar"}, 2, "", "不明なオプションです: --repiar"},
      {{"plans", "extra"}, 2, "", "余分な引数があります: extra"},
      {{"autobackup", "--now"}, 2, "", "不明なオプションです: --now"},
      {{"archive", "unpack"}, 2, "", "archive に unpack はありません（pack, list, extract のどれかです）"},
      {{"print"}, 2, "", "print の後に plan, plans, patients のどれかを指定してください"},
      {{"bogus"}, 2, "", "不明なコマンドです: bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CtlResult r = ctl(c.args, work.path());
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.out))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    // Every command-line error also names lumeractl, so the user knows which tool's help to read.
    if (c.code == 2) {
      EXPECT_TRUE(r.err.contains("lumeractl")) << r.err.toStdString();  // where the help is
    }
  }
  // Nothing was created where the tool ran, and the aliases still point where they did.
  EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
      << QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
  EXPECT_EQ(aliasPath(ConstDef::kAliasLumera), before);
}

TEST(Lumeractl, InitElsewhereLeavesAnInstallationWithDataOnlyWhenToldTo) {
  test::TempInstall inst(true);  // demo data, the aliases point at it
  QTemporaryDir work;
  const QString other = work.path() + "/other";
  // The aliases point at an installation that holds data, so init on another folder is refused
  // with 1. The refusal names the current root and --switch, and neither the folder nor the
  // aliases change.
  CtlResult r = ctl({"init", other}, work.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains(inst.root()) && r.err.contains("--switch")) << r.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(other));
  EXPECT_EQ(aliasPath(ConstDef::kAliasLumera), inst.dataDir());

  // Running it again on the installation the aliases point at is always fine.
  r = ctl({"init", "--demo", inst.root()}, work.path());
  EXPECT_EQ(r.code, 0) << r.err.toStdString();

  // With --switch, both aliases are moved to the Data and KangoData folders of the new root.
  r = ctl({"init", "--switch", other}, work.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(aliasPath(ConstDef::kAliasLumera), other + "/Data");
  EXPECT_EQ(aliasPath(ConstDef::kAliasKango), other + "/KangoData");
  // The new installation holds no data yet: going back needs no --switch.
  EXPECT_TRUE(OtherInstallationWithData(inst.root()).isEmpty());
  r = ctl({"init", inst.root()}, work.path());
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(aliasPath(ConstDef::kAliasLumera), inst.dataDir());
  EXPECT_EQ(OtherInstallationWithData(other), inst.root());
}

// The manual follows the programs into an installation: what the ward added to Manual stays, an
// older copy of a page is replaced, and lumeractl init brings the manual that was built.
TEST(InstallManual, CopiesNewPagesAndKeepsTheWardsOwnFiles) {
  QTemporaryDir shipped, root;
  auto write = [](const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  write(shipped.path() + "/index.html", "<p>new</p>");
  write(shipped.path() + "/shots/careplot-editor.png", "png");
  write(root.path() + "/Manual/index.html", "<p>old</p>");
  write(root.path() + "/Manual/病棟の手順.pdf", "ward");
  // An older page of the same size and a newer time than the shipped one is still replaced.
  {
    QFile old(root.path() + "/Manual/index.html");
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    old.setFileTime(QDateTime::currentDateTime().addDays(30), QFileDevice::FileModificationTime);
  }

  QString err;
  QStringList log;
  // The last argument is the shipped manual folder. The log gets one entry for this run, although
  // two files are copied.
  ASSERT_EQ(InstallManual(root.path(), &err, &log, shipped.path()), 0) << err.toStdString();
  auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
  };
  EXPECT_EQ(read(root.path() + "/Manual/index.html"), "<p>new</p>");
  EXPECT_EQ(read(root.path() + "/Manual/shots/careplot-editor.png"), "png");
  EXPECT_EQ(read(root.path() + "/Manual/病棟の手順.pdf"), "ward");
  // No index.html.part file may be left behind after the copy.
  EXPECT_FALSE(QFileInfo::exists(root.path() + "/Manual/index.html.part"));
  EXPECT_EQ(log.size(), 1);

  // Nothing newer: nothing copied, nothing logged.
  log.clear();
  // A second run over unchanged pages copies nothing and leaves the log empty.
  ASSERT_EQ(InstallManual(root.path(), &err, &log, shipped.path()), 0);
  EXPECT_TRUE(log.isEmpty());
  // No manual shipped is no error.
  EXPECT_EQ(InstallManual(root.path(), &err, &log, QString()), 0);
}

TEST(InstallManual, LumeractlInitPutsTheBuiltManualIntoTheInstallation) {
  // The built manual is looked for relative to the lumeractl binary, and the test is skipped when
  // the build has none.
  const QString built = QFileInfo(lumeractl()).absolutePath() + "/../share/lumera/manual/index.html";
  if (!QFileInfo::exists(built)) GTEST_SKIP() << "this build has no manual";
  test::TempInstall inst;
  ASSERT_TRUE(inst.ok());
  // The installed index page is removed first, so only init can bring it back.
  QFile::remove(inst.root() + "/Manual/index.html");
  ASSERT_EQ(runCtl({"init", inst.root()}), 0);
  EXPECT_TRUE(QFileInfo::exists(inst.root() + "/Manual/index.html"));
  EXPECT_TRUE(QFileInfo::exists(inst.root() + "/Manual/Lumera操作説明書.pdf"));
}
