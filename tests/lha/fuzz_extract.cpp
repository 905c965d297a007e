// libFuzzer target for the extractor: any bytes as an archive. Whatever the input, extraction
// either succeeds with plain member names or fails and leaves the target folder empty; nothing
// appears beside the target folder, and no scratch folder stays behind.
//
// Input starting with 0xA5 is instead one file's content: packed with our encoder, extracted and
// compared, so the encoder is fuzzed through the same target.
//
// With LUMERA_FUZZ_SEEDS=<folder> the binary writes a few seed archives there and exits.
#include <dirent.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/lha/crc16.h"
#include "platform/lha/lh5encoder.h"
#include "platform/lha/lha.h"
#include "platform/lha/lhaformat.h"

using namespace lumera::lha;

namespace {

std::set<std::string> entries(const QString& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void writeBytes(const QString& path, const QByteArray& data) {
  QFile f(path);
  check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size(),
        "cannot write the input");
}

QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeSeeds(const QString& folder) {
  QDir().mkpath(folder);
  QTemporaryDir in;
  const struct {
    const char* name;
    QByteArray data;
  } files[] = {
      {"M_\xe6\x82\xa3\xe8\x80\x85.db", QByteArray(3000, 'a') + QByteArray("tail text text text")},
      {"empty.db", QByteArray()},
      {"text.txt", QByteArray("the quick brown fox jumps over the lazy dog ").repeated(40)},
      {"bytes.bin", QByteArray("\x01\x7f\x80\xff\x00\x10", 6).repeated(7)},
  };
  QStringList names;
  for (const auto& f : files) {
    writeBytes(in.filePath(QString::fromUtf8(f.name)), f.data);
    names << QString::fromUtf8(f.name);
  }
  PackArchive(folder + QStringLiteral("/ours_all.lzh"), in.path(), names);
  for (const QString& n : names)
    PackArchive(folder + QStringLiteral("/ours_") + QString::number(names.indexOf(n)) + ".lzh",
                in.path(), {n});
  // Seeds of the round-trip mode.
  writeBytes(folder + QStringLiteral("/roundtrip_text"),
             "\xA5" + QByteArray("abcabcabd the the the quick quick ").repeated(30));
  writeBytes(folder + QStringLiteral("/roundtrip_runs"),
             "\xA5" + QByteArray(5000, '\0') + QByteArray(300, 'x') + QByteArray(9000, '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("LUMERA_FUZZ_SEEDS")) {
    writeSeeds(QString::fromLocal8Bit(seeds));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString archive = dir.filePath(QStringLiteral("in.lzh"));
  const QString target = dir.filePath(QStringLiteral("out"));
  QDir(target).removeRecursively();
  QFile::remove(archive);

  if (size > 0 && data[0] == 0xA5) {
    // Built here rather than with PackArchive, whose fsync would slow every run down.
    const auto* content = data + 1;
    const size_t n = size - 1;
    std::vector<uint8_t> packed;
    if (n == 0 || !packLh5(content, n, &packed)) return 0;
    QByteArray file = makeLevel2Header("-lh5-", uint32_t(packed.size()), uint32_t(n), 0,
                                       crc16(0, content, n), "f.db");
    file.append(reinterpret_cast<const char*>(packed.data()), qsizetype(packed.size()));
    file.append('\0');
    writeBytes(archive, file);
    check(ExtractArchive(archive, target) == 0, "our own archive does not extract");
    check(readBytes(target + QStringLiteral("/f.db")) ==
              QByteArray(reinterpret_cast<const char*>(content), qsizetype(n)),
          "round trip changed the data");
    return 0;
  }

  writeBytes(archive, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  QList<ArchiveMember> listed;
  const int listResult = ListArchive(archive, &listed);
  const int r = ExtractArchive(archive, target);
  const std::set<std::string> out = entries(target);
  if (r == kLhaOk) {
    check(listResult == kLhaOk, "extracted what cannot be listed");
    for (const std::string& name : out) {
      check(name.rfind(".lumera-extract-", 0) != 0, "scratch folder left behind");
      check(name.find('/') == std::string::npos && name != "..", "unsafe name written");
    }
    check(out.size() <= size_t(listed.size()), "more files than members");
  } else {
    check(out.empty(), "failed extraction left files");
  }
  check(entries(dir.path()) == std::set<std::string>({"in.lzh", "out"}) ||
            entries(dir.path()) == std::set<std::string>({"in.lzh"}),
        "something was written beside the target folder");
  return 0;
}
