// The launcher's first start for a user without an installation: the default installation is
// made and the user told where; an installation that is configured, even one whose folder is
// gone, or a broken alias file is never replaced.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/FuncGetPath.h"
#include "common/Install.h"
#include "lumera/FirstStart.h"
#include "platform/db/db.h"
#include "platform/ui/dialogs.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;

namespace {

struct FirstStart : ::testing::Test {
  QTemporaryDir tmp;
  test::EnvVar config{"LUMERA_CONFIG_DIR", QFile::encodeName(tmp.filePath("cfg"))};
  test::EnvVar home{"LUMERA_HOME", QFile::encodeName(tmp.filePath("ホーム/lumera"))};
  ui::ScriptedDialogs dialogs;

  QString root() const { return QDir(tmp.filePath("ホーム/lumera")).absolutePath(); }
  QString alias(const QString& name) const {
    QString path, err;
    GetAliasPath(name, path, err);
    return path;
  }
  void writeAliases(const QByteArray& text) {
    QDir().mkpath(tmp.filePath("cfg"));
    QFile f(AliasFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QByteArray aliasFile() const {
    QFile f(AliasFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

}  // namespace

TEST_F(FirstStart, WithoutAliasesTheDefaultInstallationIsMadeAndNamed) {
  ASSERT_TRUE(NoInstallationConfigured());
  EXPECT_TRUE(CreateInstallationOnFirstStart(nullptr));
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Information);
  EXPECT_EQ(dialogs.lastText(), "Lumera のデータがまだないため、次のフォルダに新しく作成しました。\n\n" + root());
  EXPECT_EQ(alias("LUMERA"), root() + "/Data");
  EXPECT_EQ(alias("LUMERA_KANGO"), root() + "/KangoData");
  EXPECT_TRUE(test::LocationOf(root() + "/Data").exists("M_基本情報"));
  EXPECT_TRUE(QFileInfo(root() + "/Lumera_Backup/圧縮").isDir());

  // The next start finds it.
  dialogs.clear();
  EXPECT_FALSE(NoInstallationConfigured());
  EXPECT_FALSE(CreateInstallationOnFirstStart(nullptr));
  EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(FirstStart, AnInstallationWhoseAliasesWereLostIsTakenUpWithItsData) {
  QString err;
  ASSERT_EQ(CreateInstallation(root(), true, &err), 0) << err.toStdString();
  ASSERT_TRUE(QFile::remove(AliasFilePath()));
  EXPECT_TRUE(CreateInstallationOnFirstStart(nullptr));
  EXPECT_EQ(dialogs.texts(),
            QStringList{"Lumera のデータの場所が設定されていないため、次のフォルダにあるデータを使うよう設定しました。\n\n" + root()});
  EXPECT_EQ(alias("LUMERA"), root() + "/Data");
  db::Connection c{test::LocationOf(root() + "/Data")};
  EXPECT_GT(c.query("SELECT count(*) FROM \"M_患者情報\"").value(0, 0).toInt(), 0);
}

TEST_F(FirstStart, AConfiguredOrBrokenAliasFileIsLeftAlone) {
  const QByteArray files[] = {
      // The data folder is gone (an unplugged drive): the user must see that, not a new, empty suite.
      "LUMERA=" + QFile::encodeName(tmp.filePath("gone/Data")) + "\n",
      "lumera_kango=" + QFile::encodeName(tmp.filePath("gone/KangoData")) + "\n",
      "LUMERA=/srv/lumera/Data\nthis line is broken\n",
  };
  for (const QByteArray& text : files) {
    SCOPED_TRACE(text.toStdString());
    writeAliases(text);
    EXPECT_FALSE(NoInstallationConfigured());
    EXPECT_FALSE(CreateInstallationOnFirstStart(nullptr));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(aliasFile(), text);
    EXPECT_FALSE(QFileInfo::exists(root()));
  }
  // Only other aliases (a backup folder's): no installation yet.
  writeAliases("LUMERA_BKUP=/tmp\nLUMERA=\n");
  EXPECT_TRUE(NoInstallationConfigured());
}

TEST_F(FirstStart, AFailureIsShownAndNothingIsPointedAtIt) {
  // The installation's place is taken by a file.
  QDir().mkpath(tmp.filePath("ホーム"));
  QFile f(root());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_FALSE(CreateInstallationOnFirstStart(nullptr));
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
  EXPECT_TRUE(dialogs.lastText().startsWith("Lumera のデータの場所を作成できませんでした。\n" + root())) << dialogs.lastText().toStdString();
  EXPECT_TRUE(NoInstallationConfigured());
}
