// The picture reader: a picture name finds its file in the image folder without regard to case,
// and nothing outside the folder; the stored plan's pictures go through it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "common/LMKangoRizirer.h"
#include "common/PictureReader.h"
#include "common/comDir.h"
#include "tests/support/picture_testing.h"
#include "tests/support/testenv.h"

using namespace lumera;

TEST(PictureReader, ANameFindsItsFileWithoutRegardToCaseAndNeverLeavesTheFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString dir = root.path() + "/ImageData/";
  ASSERT_TRUE(QDir().mkpath(dir + "sub"));
  test::writeFile(dir + "kansatsu.bmp", test::bmpBytes(Qt::darkCyan));
  test::writeFile(dir + "Shochi.BMP", test::bmpBytes(Qt::darkRed));
  test::writeFile(dir + "点滴.bmp", test::bmpBytes(Qt::darkGreen));
  test::writeFile(dir + "A.bmp", test::bmpBytes(Qt::red));
  test::writeFile(dir + "a.bmp", test::bmpBytes(Qt::blue));
  test::writeFile(dir + "broken.bmp", "BM but not a picture");
  test::writeFile(dir + "sub/inner.bmp", test::bmpBytes(Qt::yellow));
  test::writeFile(root.path() + "/outside.bmp", test::bmpBytes(Qt::black));

  struct Case {
    const char* name;
    const char* file;  // the file found, "" for none
    bool picture;      // readable as a picture
  };
  const Case cases[] = {
      {"kansatsu.bmp", "kansatsu.bmp", true},
      {"KANSATSU.BMP", "kansatsu.bmp", true},
      {"Kansatsu.Bmp", "kansatsu.bmp", true},
      {"shochi.bmp", "Shochi.BMP", true},
      {"点滴.BMP", "点滴.bmp", true},
      // Two files differing only in case: each exact name finds its own.
      {"A.bmp", "A.bmp", true},
      {"a.bmp", "a.bmp", true},
      {"BROKEN.BMP", "broken.bmp", false},
      {"kansatsu", "", false},
      {"missing.bmp", "", false},
      {"sub/inner.bmp", "", false},
      {"SUB/INNER.BMP", "", false},
      {"sub\\inner.bmp", "", false},
      {"../outside.bmp", "", false},
      {"..", "", false},
      {".", "", false},
      {"", "", false},
  };
  const PictureReader reader(root.path() + "/ImageData");  // the trailing "/" is added
  EXPECT_EQ(reader.Dir(), dir);
  for (const Case& c : cases) {
    const QString name = QString::fromUtf8(c.name);
    const QString file = QString::fromUtf8(c.file);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reader.FilePath(name), file.isEmpty() ? QString() : dir + file);
    EXPECT_EQ(reader.Bytes(name).isEmpty(), file.isEmpty());
    EXPECT_EQ(reader.Bitmap(name).isEmpty(), !c.picture);
    QImage img;
    QString error;
    EXPECT_EQ(reader.Read(name, &img, &error), c.picture);
    EXPECT_EQ(img.isNull(), !c.picture);
    if (!c.picture) {
      EXPECT_TRUE(error.startsWith(file.isEmpty() ? "画像ファイルがありません：" : "画像ファイルを読み込めません："))
          << error.toStdString();
    }
    // The list icon of a picture that cannot be read is an empty square of the same size.
    EXPECT_EQ(reader.Icon(name).availableSizes().value(0), QSize(40, 40));
  }
  EXPECT_TRUE(PictureReader().FilePath("kansatsu.bmp").isEmpty());

  EXPECT_TRUE(PictureReader::SameName("KANSATSU.BMP", "kansatsu.bmp"));
  EXPECT_FALSE(PictureReader::SameName("kansatsu.bmp", "kansatsu.bmp "));
  EXPECT_EQ(PictureReader::IndexOf({"a.bmp", "kansatsu.bmp"}, "Kansatsu.BMP"), 1);
  EXPECT_EQ(PictureReader::IndexOf({"a.bmp"}, "b.bmp"), -1);
}

TEST(PictureReader, TheStoredPlansPicturesMatchWithoutRegardToCase) {
  test::TempInstall inst;
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  const QByteArray picture = test::bmpBytes(Qt::darkCyan);
  test::writeFile(inst.root() + "/ImageData/kansatsu.bmp", picture);
  TLMKK kk;
  EXPECT_EQ(kk.Picture("KANSATSU.BMP"), picture);
  EXPECT_TRUE(kk.HasPicture("Kansatsu.bmp"));
  EXPECT_FALSE(kk.HasPicture("../ImageData/kansatsu.bmp"));
}
