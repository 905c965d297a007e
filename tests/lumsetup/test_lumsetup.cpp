// The installation medium's menu: its texts, the installer started from the medium's folder, and
// the manuals handed to the desktop from there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "lumsetup/menu.h"
#include "platform/ui/dialogs.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using setupmenu::Tmenu_form;

namespace {

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Every "file" URL handed to QDesktopServices goes to the slot named "open" while this object
  // lives; the destructor gives the scheme back to the desktop.
  UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> urls;
 public Q_SLOTS:
  void open(const QUrl& url) { urls << url; }
};

// Writes a small PDF header, enough to make a manual exist on the medium.
void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("%PDF-1.4\n");
}

struct SetupMenu : ::testing::Test {
  QTemporaryDir medium;
  ui::ScriptedDialogs dialogs;
  std::unique_ptr<Tmenu_form> menu;
  void open() {
    // The menu is given the medium's folder; the installer and manuals are looked for there.
    menu = std::make_unique<Tmenu_form>(medium.path());
    menu->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
  }
};

}  // namespace

TEST_F(SetupMenu, ShowsItsCaptionDateAndFourButtons) {
  open();
  EXPECT_EQ(menu->windowTitle(), "ルメラ Ver2.02");
  EXPECT_FALSE(menu->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(menu->LabelDate->text(), "2004年 1月");
  EXPECT_FALSE(menu->ImageLogo->pixmap().isNull());
  EXPECT_EQ(menu->setup->text(), "セットアップ開始");
  EXPECT_EQ(menu->setup->toolTip(), "ルメラ Ｖｅｒ２．００ の新規セットアップです。");
  EXPECT_EQ(menu->BitBtn1->text(), "操作説明書");
  EXPECT_EQ(menu->BitBtn3->text(), "簡易操作説明書");
  EXPECT_EQ(menu->BitBtn2->text(), "閉   じ   る");
  for (QPushButton* b : {menu->BitBtn1, menu->BitBtn3, menu->BitBtn2}) EXPECT_FALSE(b->toolTip().isEmpty());
  menu->BitBtn2->click();
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(SetupMenu, SetupStartsTheInstallerOfTheMediumInItsFolderAndTheMenuEnds) {
  const QString marker = medium.filePath("ran.txt");
  {
    QFile f(medium.filePath("setup"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes the folder it runs in to the marker, which shows where the installer was
    // started.
    f.write(QStringLiteral("#!/bin/sh\npwd > '%1'\n").arg(marker).toUtf8());
    f.close();
    // The owner-execute bit lets the script run as a program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // Started from elsewhere: the installer is still the medium's, and runs there.
  QTemporaryDir elsewhere;
  const QString old = QDir::currentPath();
  // The current folder is moved elsewhere, so a lookup relative to it would miss the medium's
  // installer.
  QDir::setCurrent(elsewhere.path());
  open();
  menu->setup->click();
  QDir::setCurrent(old);
  EXPECT_FALSE(menu->isVisible());
  // The installer runs on its own, so the test waits up to 5 seconds for the marker to be filled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(marker).size() > 0; }, 5000));
  QFile f(marker);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Both sides are resolved to canonical paths, because the temporary folder and the path written
  // by pwd may reach the same folder by different routes.
  EXPECT_EQ(QDir(QString::fromUtf8(f.readAll()).trimmed()).canonicalPath(), QDir(medium.path()).canonicalPath());
  EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(SetupMenu, WithoutAnInstallerTheMenuEndsSilently) {
  open();
  // Without a setup file on the medium, the menu still ends and shows no message.
  menu->setup->click();
  EXPECT_FALSE(menu->isVisible());
  EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(SetupMenu, ManualsOpenFromTheMediumAndAMissingOneOpensNothing) {
  UrlCatcher catcher;
  open();
  // Before the manuals exist, both buttons open nothing.
  menu->BitBtn1->click();
  menu->BitBtn3->click();
  EXPECT_TRUE(catcher.urls.isEmpty());
  touch(medium.filePath("Lumera操作説明書.pdf"));
  touch(medium.filePath("マニュアル（簡易版）.pdf"));
  QTemporaryDir elsewhere;
  const QString old = QDir::currentPath();
  QDir::setCurrent(elsewhere.path());
  menu->BitBtn1->click();
  menu->BitBtn3->click();
  QDir::setCurrent(old);
  ASSERT_EQ(catcher.urls.size(), 2);
  // The URLs are local-file URLs of the medium's manuals, in the order clicked, even though the
  // current folder was elsewhere.
  EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(medium.filePath("Lumera操作説明書.pdf")));
  EXPECT_EQ(catcher.urls[1], QUrl::fromLocalFile(medium.filePath("マニュアル（簡易版）.pdf")));
  // The menu stays for the next choice.
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST(SetupMenuFolder, IsTheFolderOfThePathItWasStartedBy) {
  QTemporaryDir cwd;
  const QString old = QDir::currentPath();
  QDir::setCurrent(cwd.path());
  const QString here = QDir::currentPath();
  // An absolute path gives its own folder, a relative path with a slash is resolved against the
  // current folder, and a bare name falls back to the executable's folder.
  EXPECT_EQ(setupmenu::MediumFolder("/media/cdrom/lumsetup"), "/media/cdrom");
  EXPECT_EQ(setupmenu::MediumFolder("./lumsetup"), here);
  EXPECT_EQ(setupmenu::MediumFolder("disc/lumsetup"), here + "/disc");
  // Found through PATH: the folder of the executable itself.
  EXPECT_EQ(setupmenu::MediumFolder("lumsetup"), QCoreApplication::applicationDirPath());
  QDir::setCurrent(old);
}

#include "test_lumsetup.moc"
