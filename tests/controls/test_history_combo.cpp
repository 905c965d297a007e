// The history combo box: entries newest first, in a CP932 file shared through its name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/UnitHisComboBox.h"
#include "platform/text/sjis.h"
#include "tests/support/testenv.h"

using lumera::THisComboBox;

namespace {

// A file that cannot be opened reads as empty bytes, the same as fileOf of no entries.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes of a history file holding these entries, as every program of the suite writes it.
QByteArray fileOf(const QStringList& entries) {
  QByteArray out;
  // Each entry is encoded to CP932 and ended with CRLF, with no header or trailer. For example,
  // {"/a", "/b"} becomes "/a\r\n/b\r\n".
  for (const QString& e : entries) out += *lumera::text::toCp932(e) + "\r\n";
  return out;
}

class HisComboBox : public ::testing::Test {
 protected:
  // The suite's configuration folder, where aliases.conf lies, and a program folder apart.
  void SetUp() override {
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    QDir(dir.path()).mkpath(QStringLiteral("pg"));
  }
  // The object name differs from the file name set next, so these boxes use the explicit file name
  // rather than the one taken from the object name.
  std::unique_ptr<THisComboBox> make() {
    auto box = std::make_unique<THisComboBox>();
    box->setProgramDir(pg());
    box->setObjectName(QStringLiteral("HisComboBoxTargetDir"));
    box->setHisFileName(QStringLiteral("HisComboBoxTarget.His"));
    return box;
  }
  // ASSERT_TRUE inside this void helper returns only from the helper. The calling test goes on
  // after a failed AddHistory.
  void add(THisComboBox& box, const QString& text) {
    box.setEditText(text);
    ASSERT_TRUE(box.AddHistory());
  }
  QString config() const { return dir.filePath(QStringLiteral("config")); }
  QString pg() const { return dir.filePath(QStringLiteral("pg")); }
  // The history file is expected in the configuration folder, not in the program folder.
  QString path() const { return config() + QStringLiteral("/HisComboBoxTarget.His"); }

  QTemporaryDir dir;
  // configEnv is declared after dir, so dir already exists when its config path is built.
  lumera::test::EnvVar configEnv{"LUMERA_CONFIG_DIR", QFile::encodeName(dir.filePath(QStringLiteral("config")))};
};

}  // namespace

TEST_F(HisComboBox, MissingFileGivesEmptyListAndFirstAddCreatesIt) {
  auto box = make();
  EXPECT_EQ(box->count(), 0);
  EXPECT_TRUE(box->currentText().isEmpty());
  // Loading a missing history does not create the file; only the first add does.
  EXPECT_FALSE(QFile::exists(path()));

  add(*box, QStringLiteral("/mnt/usb/バックアップ"));
  EXPECT_EQ(readAll(path()), fileOf({QStringLiteral("/mnt/usb/バックアップ")}));
  EXPECT_EQ(box->history(), QStringList{QStringLiteral("/mnt/usb/バックアップ")});
}

TEST_F(HisComboBox, KeepsTheNewestMaxEntries) {
  auto box = make();
  QStringList expected;
  // Eleven adds against the default limit of 10 leave entries 11 down to 2. The list is built
  // newest first by prepending, and then the last entry is dropped.
  for (int i = 1; i <= 11; ++i) {
    add(*box, QStringLiteral("/backup/%1").arg(i));
    expected.prepend(QStringLiteral("/backup/%1").arg(i));
  }
  expected.removeLast();  // "/backup/1", the oldest
  EXPECT_EQ(box->history(), expected);
  EXPECT_EQ(readAll(path()), fileOf(expected));
}

TEST_F(HisComboBox, KnownEntryMovesToTopWithoutDuplicate) {
  auto box = make();
  for (const char* d : {"/a", "/Data/Backup", "/c"}) add(*box, QString::fromLatin1(d));
  // "/DATA/backup" matches "/Data/Backup" without regard to case, so the known entry moves to the
  // top once and keeps its stored spelling.
  add(*box, QStringLiteral("/DATA/backup"));
  const QStringList expected{QStringLiteral("/Data/Backup"), QStringLiteral("/c"), QStringLiteral("/a")};
  EXPECT_EQ(box->history(), expected);
  EXPECT_EQ(box->currentText(), QStringLiteral("/Data/Backup")) << "the text takes the entry's spelling";
  EXPECT_EQ(readAll(path()), fileOf(expected));
}

TEST_F(HisComboBox, LoadsAnExistingFileAndLeavesTheTextEmpty) {
  // The full-width "２" checks that non-ASCII entries survive CP932 decoding.
  const QStringList entries{QStringLiteral("/媒体/２月"), QStringLiteral("/tmp")};
  {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fileOf(entries));
  }
  auto box = make();
  EXPECT_EQ(box->history(), entries);
  EXPECT_TRUE(box->currentText().isEmpty());

  // Another window naming the same file sees what this one added.
  add(*box, QStringLiteral("/新しい"));
  // A second box with the same file name reads the file anew and sees the entry the first box
  // added.
  auto other = make();
  EXPECT_EQ(other->history(),
            (QStringList{QStringLiteral("/新しい"), QStringLiteral("/媒体/２月"), QStringLiteral("/tmp")}));
}

TEST_F(HisComboBox, DefaultFileNameIsTheObjectName) {
  QFile f(config() + QStringLiteral("/HisBox.His"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("/x\r\n");
  f.close();
  THisComboBox box;
  box.setProgramDir(pg());
  box.setObjectName(QStringLiteral("HisBox"));
  EXPECT_EQ(box.history(), QStringList{QStringLiteral("/x")});
  // The default limit is 10, which is the limit the eleven-add test relies on.
  EXPECT_EQ(box.maxHistry(), 10);
}

TEST_F(HisComboBox, EmptyTextRecordsNothing) {
  auto box = make();
  add(*box, QStringLiteral("/a"));
  // An empty text still lets AddHistory return true, but neither the list nor the file changes.
  add(*box, QString());
  EXPECT_EQ(box->history(), QStringList{QStringLiteral("/a")});
  EXPECT_EQ(readAll(path()), fileOf({QStringLiteral("/a")}));
}

TEST_F(HisComboBox, TheHistoryIsTheUsersAndAnOldOneBesideTheProgramsIsTakenOverOnce) {
  // An older version wrote the history into the program folder.
  const QString old = pg() + QStringLiteral("/HisComboBoxTarget.His");
  {
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fileOf({QStringLiteral("/media/看護/USB")}));
  }
  auto box = make();
  EXPECT_EQ(box->history(), QStringList{QStringLiteral("/media/看護/USB")});
  // Loading copies the history found in the program folder into the configuration folder.
  EXPECT_EQ(readAll(path()), fileOf({QStringLiteral("/media/看護/USB")}));

  add(*box, QStringLiteral("/media/新しいUSB"));
  EXPECT_EQ(readAll(path()), fileOf({QStringLiteral("/media/新しいUSB"), QStringLiteral("/media/看護/USB")}));
  EXPECT_EQ(readAll(old), fileOf({QStringLiteral("/media/看護/USB")})) << "the program folder is not written";

  // Once taken over, the old file has no say any more.
  {
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fileOf({QStringLiteral("/stale")}));
  }
  // Once the configuration file exists, a new box reads only that file and ignores later changes
  // to the program folder's copy.
  EXPECT_EQ(make()->history(), (QStringList{QStringLiteral("/media/新しいUSB"), QStringLiteral("/media/看護/USB")}));
}

TEST_F(HisComboBox, AFirstStartMakesTheConfigurationFolderAndNeverWritesBesideThePrograms) {
  // The installed programs' folder: not even there for the history (nor writable were it there).
  auto box = make();
  // The program folder does not exist, and with the configuration folder removed, adding must
  // create the configuration folder and write there.
  box->setProgramDir(dir.filePath(QStringLiteral("usr/lib/lumera")));
  QDir(config()).removeRecursively();  // a first start: no configuration folder yet
  add(*box, QStringLiteral("/media/usb"));
  EXPECT_EQ(readAll(path()), fileOf({QStringLiteral("/media/usb")}));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("usr"))));
}
