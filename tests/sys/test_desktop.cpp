// Handing files and addresses to the desktop.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/sys/desktop.h"

namespace {

// UrlCatcher stands in for the desktop: QDesktopServices hands it each URL that openWithDesktop
// produces, so the test can inspect the URL and nothing is actually opened.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  // QDesktopServices calls this by the name given to setUrlHandler, so it must remain a slot; the
  // moc include at the end of the file generates the code for that.
  void open(const QUrl& url) { urls << url; }
};

}  // namespace

TEST(Desktop, FilesResolveAgainstTheCurrentFolderAndAddressesPassAsTheyAre) {
  UrlCatcher catcher;
  // Only the file and https schemes are diverted, which covers every URL the calls below are
  // expected to produce.
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  QTemporaryDir cwd;
  const QString old = QDir::currentPath();
  // The expected URLs are built from the path QDir reports after the switch, not from cwd.path(),
  // so both sides resolve the folder the same way.
  QDir::setCurrent(cwd.path());
  const QString here = QDir::currentPath();

  EXPECT_TRUE(lumera::sys::openWithDesktop(QStringLiteral("Lumera操作説明書.pdf")));
  EXPECT_TRUE(lumera::sys::openWithDesktop("manual/index.html"));
  EXPECT_TRUE(lumera::sys::openWithDesktop("/srv/lumera/Manual/index.html"));
  EXPECT_TRUE(lumera::sys::openWithDesktop("https://example.org/help"));
  EXPECT_TRUE(lumera::sys::openWithDesktop("a:b.pdf"));  // a one-letter "scheme" is a file name
  // The empty name fails and reaches no handler, so six calls leave five caught URLs.
  EXPECT_FALSE(lumera::sys::openWithDesktop(""));
  // The folder and handlers are restored before the first ASSERT, which could return early and
  // leave them changed for later tests.
  QDir::setCurrent(old);
  QDesktopServices::unsetUrlHandler("file");
  QDesktopServices::unsetUrlHandler("https");

  ASSERT_EQ(catcher.urls.size(), 5);
  EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(here + QStringLiteral("/Lumera操作説明書.pdf")));
  EXPECT_EQ(catcher.urls[1], QUrl::fromLocalFile(here + "/manual/index.html"));
  EXPECT_EQ(catcher.urls[2], QUrl::fromLocalFile("/srv/lumera/Manual/index.html"));
  EXPECT_EQ(catcher.urls[3], QUrl("https://example.org/help"));
  EXPECT_EQ(catcher.urls[4], QUrl::fromLocalFile(here + "/a:b.pdf"));
}

#include "test_desktop.moc"
