// The named shared region: create-or-open, zero fill for a region nobody holds, privacy.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/rundir.h"
#include "platform/sys/sharedmem.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using lumera::sys::SharedRegion;

namespace {

bool allZero(const SharedRegion& r) {
  return std::all_of(r.data(), r.data() + r.size(), [](unsigned char c) { return c == 0; });
}

// Opens a region, fills it, says so and waits to be killed.
LUMERA_CHILD_MODE("hold-region", [](const QStringList& args) {
  SharedRegion r;
  if (!r.open(args.value(0), 4096)) return 1;
  std::fill(r.data(), r.data() + r.size(), 'S');
  std::printf("READY\n");
  std::fflush(stdout);
  QThread::sleep(60);
  return 0;
});

}  // namespace

TEST(SharedRegion, CreateThenOpenSharesContentAndLastCloseForgetsIt) {
  test::PrivateRuntime rt;
  SharedRegion a;
  ASSERT_TRUE(a.open("Chan", 4096)) << a.errorString().toStdString();
  EXPECT_FALSE(a.existed());
  EXPECT_TRUE(allZero(a));
  std::memcpy(a.data(), "hello", 5);

  {
    SharedRegion b;
    ASSERT_TRUE(b.open("Chan", 4096));
    EXPECT_TRUE(b.existed());
    EXPECT_EQ(0, std::memcmp(b.data(), "hello", 5));
    b.data()[0] = 'J';
  }
  // b's close must not have taken the region away from a.
  EXPECT_EQ(a.data()[0], 'J');
  const QString backing = SharedRegion::backingPath("Chan");
  EXPECT_TRUE(QFileInfo::exists(backing));
  a.close();
  EXPECT_FALSE(QFileInfo::exists(backing));

  SharedRegion c;
  ASSERT_TRUE(c.open("Chan", 4096));
  EXPECT_FALSE(c.existed());
  EXPECT_TRUE(allZero(c));
}

TEST(SharedRegion, RegionLeftByKilledProcessStartsAfresh) {
  test::PrivateRuntime rt;
  auto child = test::startChild("hold-region", {"Stale"});
  ASSERT_EQ(test::readChildLine(*child), "READY");
  child->kill();
  ASSERT_TRUE(test::waitEnded(*child, 5000));
  // The killed holder could not clean up: its file and its bytes are still there.
  ASSERT_TRUE(QFileInfo::exists(SharedRegion::backingPath("Stale")));

  SharedRegion r;
  ASSERT_TRUE(r.open("Stale", 4096));
  EXPECT_FALSE(r.existed());
  EXPECT_TRUE(allZero(r));
}

TEST(SharedRegion, ANameCannotLeaveTheRuntimeFolder) {
  test::PrivateRuntime rt;
  const QString dir = sys::userRuntimeDir();
  for (const char* name : {"../escape", "/etc/passwd", "a/b", "..", "テキスト"}) {
    SharedRegion r;
    ASSERT_TRUE(r.open(QString::fromUtf8(name), 64)) << name;
    const QFileInfo fi(SharedRegion::backingPath(QString::fromUtf8(name)));
    EXPECT_EQ(fi.absolutePath(), dir) << name;
    EXPECT_TRUE(fi.exists()) << name;
  }
}

TEST(SharedRegion, IsPrivateToTheUser) {
  test::PrivateRuntime rt;
  SharedRegion r;
  ASSERT_TRUE(r.open("Mine", 4096));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(SharedRegion::backingPath("Mine")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(::stat(QFile::encodeName(sys::userRuntimeDir()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  r.close();

  // A region file planted by another user is refused rather than shared.
  const QString planted = SharedRegion::backingPath("Planted");
  QFile f(planted);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  if (::chown(QFile::encodeName(planted).constData(), 12345, 12345) != 0)
    GTEST_SKIP() << "cannot hand a file to another user here";
  SharedRegion p;
  EXPECT_FALSE(p.open("Planted", 4096));
  EXPECT_FALSE(p.errorString().isEmpty());
}
