// TFileInfo reads the version block and icon that the build embeds in an executable.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "lumera/FileVersion.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;

namespace {
// The launcher is looked for in the suite's bin folder, so every test here reads the executable
// the build produced, with the version block the build put into it.
QString launcherPath() { return test::suiteBinDir() + QStringLiteral("/lumera"); }
}  // namespace

TEST(FileVersion, ReadsTheLaunchersOwnBlockAndIcon) {
  TFileInfo info(launcherPath());
  // Every check below needs the block, so a missing block stops the test here instead of failing
  // once per field; the message shows which path was read.
  ASSERT_TRUE(info.HasVersionInfo()) << test::str(launcherPath());
  EXPECT_EQ(test::str(info.ProductName()), test::str(QStringLiteral("Lumera クリティカルパスシステム")));
  EXPECT_EQ(info.ProductVersion(), "2.03");
  EXPECT_EQ(test::str(info.FileDescription()), test::str(QStringLiteral("Lumera クリティカルパスシステム メニュー")));
  // The file version comes from the build's LUMERA_VERSION macro, while the product version above
  // is fixed text.
  EXPECT_EQ(info.FileVersion(), QStringLiteral(LUMERA_VERSION));
  EXPECT_EQ(info.OriginalFilename(), "lumera");
  EXPECT_EQ(info.InternalName(), "lumera");
  EXPECT_FALSE(info.CompanyName().isEmpty());
  // "UnKnown" is what a key reads as when the block exists but lacks that key (see the next test),
  // so this shows the launcher's block carries a company name.
  EXPECT_NE(info.CompanyName(), "UnKnown");
  EXPECT_EQ(info.SmallIcon().size(), QSize(16, 16));
  EXPECT_EQ(info.LargeIcon().size(), QSize(32, 32));
  // The fixed record follows the strings.
  EXPECT_EQ(info.FixedFileInfo().dwSignature, 0xFEEF04BDu);
  // The product version "2.03" is packed with the major part in the high 16 bits and the minor
  // part in the low 16: (2 << 16) | 3 = 0x00020003.
  EXPECT_EQ(info.FixedFileInfo().dwProductVersionMS, (2u << 16) | 3u);
}

TEST(FileVersion, AKeyTheBlockLacksIsUnKnown) {
  TFileInfo info(QCoreApplication::applicationFilePath());
  ASSERT_TRUE(info.HasVersionInfo());
  EXPECT_EQ(info.CompanyName(), "UnKnown");
  EXPECT_EQ(test::str(info.FileDescription()), test::str(QStringLiteral("Lumera ランチャーのテスト")));
  EXPECT_EQ(info.InternalName(), "test_lumera");
}

TEST(FileVersion, FilesWithoutABlockGiveEmptyFields) {
  QTemporaryDir tmp;
  QFile launcher(launcherPath());
  ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
  const QByteArray whole = launcher.readAll();
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"text.txt", "LUMERA-VERSIONINFO 1\nProductName=fake\n"},  // a block outside any section
      {"empty", QByteArray()},
      {"truncated", whole.left(4096)},  // its section table lies beyond the end
      {"header-only", whole.left(64)},
      {"garbage-elf", QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(57, '\xff')},
  };
  // One TFileInfo is reused for every file, so each SetFileName must drop what the file before it
  // gave; without a block, every string is empty and the signature is 0.
  TFileInfo info;
  for (const auto& f : files) {
    const QString path = tmp.path() + "/" + f.name;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(f.bytes);
    out.close();
    info.SetFileName(path);
    EXPECT_FALSE(info.HasVersionInfo()) << f.name;
    for (const QString& v : {info.ProductVersion(), info.CompanyName(), info.OriginalFilename(),
                             info.FileDescription(), info.FileVersion(), info.InternalName(), info.ProductName()})
      EXPECT_TRUE(v.isEmpty()) << f.name;
    EXPECT_EQ(info.FixedFileInfo().dwSignature, 0u) << f.name;
  }
  // Setting another name reads again.
  info.SetFileName(launcherPath());
  // Reading again also works after files without a block: the launcher's name comes back.
  EXPECT_EQ(info.InternalName(), "lumera");
  info.SetFileName(tmp.path() + "/does-not-exist");
  EXPECT_TRUE(info.InternalName().isEmpty());
}
