/*
 * Tests for the path helpers. CombinePath joins a base folder and a relative part with a given
 * separator, resolving "." and ".." against the base. GetAliasPath and SetAliasPath read and write
 * the aliases file in the folder named by LUMERA_CONFIG_DIR. TLCDir turns an installation's
 * aliases into its standard folders and can empty a folder. Every alias test points
 * LUMERA_CONFIG_DIR at a temporary folder through test::EnvVar, so only the files each test writes
 * are read.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/FuncGetPath.h"
#include "common/com.h"
#include "common/comDir.h"
#include "tests/support/testenv.h"

using namespace lumera;

TEST(CombinePath, Cases) {
  struct Case {
    const char* base;
    const char* rel;
    const char* want;
  } cases[] = {
      {"/X/Data", "../ImageData", "/X/ImageData"},
      {"/X/Data", "../Work", "/X/Work"},
      {"/X/Data/", "../Pg", "/X/Pg"},
      {"/X/Data", "../../Y", "/Y"},
      {"/X/Data", "./Z", "/X/Data/Z"},
      {"/X/Data", "Pg", "Pg"},
      {"/X/Data", "/abs/path", "/abs/path"},
      {"Data", "../../../Y", "/../../Y"},  // surplus ".." parts stay in front
      {"/X/Data", ".", "/X/Data"},
  };
  // Worked example: "/X/Data" + "../../Y" drops Data, then X, giving "/Y". A part with no "./" or
  // "../" in front, such as "Pg", comes back unchanged rather than joined, and so does an absolute
  // one.
  for (const auto& c : cases)
    EXPECT_EQ(CombinePath(QString::fromUtf8(c.base), QString::fromUtf8(c.rel), "/").toStdString(), c.want)
        << c.base << " + " << c.rel;
  // The suite's Windows-style separator works the same way.
  EXPECT_EQ(CombinePath("C:\\X\\Data", "..\\ImageData", "\\"), "C:\\X\\ImageData");
  EXPECT_EQ(CombinePath("C:\\X\\Data\\", "..\\..\\Y", "\\"), "C:\\Y");
}

TEST(Aliases, SetGetRepointRemove) {
  QTemporaryDir tmp;
  // The cfg subfolder is never created, so the first lookup has no file to read and fails with a
  // message.
  test::EnvVar config("LUMERA_CONFIG_DIR", QFile::encodeName(tmp.path() + "/cfg"));
  QString path, err;
  EXPECT_EQ(GetAliasPath("LUMERA", path, err), -1);
  EXPECT_FALSE(err.isEmpty());

  QDir(tmp.path()).mkpath("a");
  QDir(tmp.path()).mkpath("b");
  ASSERT_EQ(SetAliasPath("LUMERA_BKUP", tmp.path() + "/a", err), 0) << err.toStdString();
  // The lower-case lookup finds the alias set in upper case, so alias names match without regard
  // to case.
  ASSERT_EQ(GetAliasPath("lumera_bkup", path, err), 0);
  EXPECT_EQ(path, tmp.path() + "/a");
  // Setting an existing alias again repoints it: the next lookup gives b, not a.
  ASSERT_EQ(SetAliasPath("LUMERA_BKUP", tmp.path() + "/b", err), 0);
  ASSERT_EQ(GetAliasPath("LUMERA_BKUP", path, err), 0);
  EXPECT_EQ(path, tmp.path() + "/b");
  // A folder that does not exist removes the alias and is a success.
  EXPECT_EQ(SetAliasPath("LUMERA_BKUP", tmp.path() + "/gone", err), 0);
  EXPECT_EQ(GetAliasPath("LUMERA_BKUP", path, err), -1);
  EXPECT_TRUE(path.isEmpty());
}

TEST(Aliases, BrokenFileIsReportedAndLeftAlone) {
  QTemporaryDir tmp;
  test::EnvVar config("LUMERA_CONFIG_DIR", QFile::encodeName(tmp.path()));
  QFile f(tmp.path() + "/aliases.conf");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("LUMERA=/x\nthis line is broken\n");
  f.close();
  QString path, err;
  EXPECT_EQ(GetAliasPath("LUMERA", path, err), -1);
  EXPECT_TRUE(err.contains("2 行目")) << err.toStdString();
  // A write over a broken file fails as well, and the bytes checked below show the file was not
  // rewritten.
  EXPECT_EQ(SetAliasPath("LUMERA_TEMP", tmp.path(), err), -1);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("LUMERA=/x\nthis line is broken\n"));
}

TEST(TLCDir, FoldersOfAnInstallation) {
  test::TempInstall inst;
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  TLCDir dir;
  QString p;
  // TempInstall sets up the aliases, so each getter returns a folder under the root with a
  // trailing "/", except the backup folder.
  ASSERT_EQ(dir.GetImageDir(p), 0);
  EXPECT_EQ(p, inst.root() + "/ImageData/");
  ASSERT_EQ(dir.GetWorkDir(p), 0);
  EXPECT_EQ(p, inst.root() + "/Work/");
  ASSERT_EQ(dir.GetPgDir(p), 0);
  EXPECT_EQ(p, inst.root() + "/Pg/");
  ASSERT_EQ(dir.GetManualDir(p), 0);
  EXPECT_EQ(p, inst.root() + "/Manual/");
  ASSERT_EQ(dir.GetBackupDir(p), 0);
  EXPECT_EQ(p, inst.root() + "/Lumera_Backup/圧縮");
  // GetDir returns the bare name with a separator, not resolved against the root.
  ASSERT_EQ(dir.GetDir("Pg", p), 0);
  EXPECT_EQ(p, "Pg/");
}

TEST(TLCDir, UnknownAliasGivesPathError) {
  QTemporaryDir tmp;
  // The config folder holds no aliases file, so no alias is known and every getter fails with this
  // prefix.
  test::EnvVar config("LUMERA_CONFIG_DIR", QFile::encodeName(tmp.path()));
  TLCDir dir;
  QString p;
  EXPECT_EQ(dir.GetImageDir(p), -1);
  EXPECT_TRUE(dir.ErrMsg.startsWith("パス取得エラー:")) << dir.ErrMsg.toStdString();
}

TEST(TLCDir, ClearDirDeletesFilesOnly) {
  QTemporaryDir tmp;
  QDir(tmp.path()).mkpath("sub");
  // ".hidden" shows that hidden files are removed too, while "sub" stays because only files are
  // deleted.
  for (const char* n : {"a.db", ".hidden", "b.lzh"}) {
    QFile f(tmp.path() + "/" + n);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  TLCDir dir;
  EXPECT_EQ(dir.ClearDir(tmp.path()), 0);
  QDir d(tmp.path());
  EXPECT_EQ(d.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"sub"});
}
