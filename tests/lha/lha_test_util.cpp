/*
 * Helpers shared by the archive tests: reading and writing whole files, seeded test data,
 * snapshots of a folder's content, a byte-level tree removal, and running an outside archiver with
 * a time limit. folderContent and folderDifference work as a pair: a test takes one snapshot of
 * what it expects and one of what a run produced, and the difference names each missing, changed
 * or extra entry by the hex of its raw name. Write failures throw, while read failures only yield
 * empty data.
 */
#include "tests/lha/lha_test_util.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cstdio>
#include <stdexcept>

namespace lumera::lha::test {

// An unopenable file gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Throws so that a test cannot go on with missing input; an existing file is truncated first.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

// The same seed always gives the same bytes, each drawn from 0 to 255.
QByteArray randomBytes(qsizetype size, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray b(size, '\0');
  for (qsizetype i = 0; i < size; ++i) b[i] = char(gen.bounded(256));
  return b;
}

// Joins randomly chosen words and, about one time in eight, adds one random byte, giving data that
// compresses but is not regular. The longest word plus that byte is 11 bytes, within the reserved
// 16 of overshoot; truncate trims the last word to the exact size.
QByteArray tableLikeBytes(qsizetype size, quint32 seed) {
  static const QByteArray words[] = {
      "\x8a\xc5\x8c\xec\x8c\x76\x89\xe6",  // 看護計画
      "\x8a\xb3\x8e\xd2",                  // 患者
      "\x8d\x80\x96\xda",                  // 項目
      "\x8f\xda\x8d\xd7",                  // 詳細
      "\x93\xfa\x95\x74",                  // 日付
      "\x90\xe0\x96\xbe",                  // 説明
      "\x95\x5c\x8e\xa6",                  // 表示
      "ID", "0001", "2004-02-13", "NULL", ",", " ", "\r\n", QByteArray(4, '\0')};
  QRandomGenerator gen(seed);
  QByteArray b;
  b.reserve(size + 16);
  while (b.size() < size) {
    b += words[gen.bounded(int(std::size(words)))];
    if (gen.bounded(8) == 0) b.append(char(gen.bounded(256)));
  }
  b.truncate(size);
  return b;
}

void writeSamples(const QString& folder, const std::vector<Sample>& samples) {
  QDir().mkpath(folder);
  for (const Sample& s : samples) writeFile(folder + QLatin1Char('/') + s.name, s.data);
}

QStringList namesOf(const std::vector<Sample>& samples) {
  QStringList names;
  for (const Sample& s : samples) names << s.name;
  return names;
}

// Subfolders are recorded as <dir> without descending; a file that cannot be opened keeps the
// <unreadable> marker as its content.
QMap<QByteArray, QByteArray> folderContent(const QString& folder) {
  QMap<QByteArray, QByteArray> content;
  const QByteArray dirPath = QFile::encodeName(folder);
  DIR* d = ::opendir(dirPath.constData());
  if (!d) return content;
  while (dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    if (name == "." || name == "..") continue;
    const QByteArray full = dirPath + '/' + name;
    struct stat st {};
    if (::lstat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
      content.insert(name, "<dir>");
      continue;
    }
    // Opened by raw bytes: a CP932 name has no QString form.
    QByteArray data("<unreadable>");
    if (FILE* f = std::fopen(full.constData(), "rb")) {
      data.clear();
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, qsizetype(n));
      std::fclose(f);
    }
    content.insert(name, data);
  }
  ::closedir(d);
  return content;
}

// Names are printed in hex because they may be CP932 bytes that cannot be shown as text.
std::string folderDifference(const QMap<QByteArray, QByteArray>& actual,
                             const QMap<QByteArray, QByteArray>& expected) {
  std::string out;
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    if (!actual.contains(it.key()))
      out += "missing " + it.key().toHex().toStdString() + "\n";
    else if (actual.value(it.key()) != it.value())
      out += "different " + it.key().toHex().toStdString() + "\n";
  }
  for (auto it = actual.begin(); it != actual.end(); ++it)
    if (!expected.contains(it.key())) out += "extra " + it.key().toHex().toStdString() + "\n";
  return out;
}

// FTW_DEPTH visits children before their folder, so each folder is empty when removed; FTW_PHYS
// removes links rather than following them. A failing remove returns nonzero, which stops the
// walk.
void removeTree(const QString& folder) {
  // nftw works on raw bytes, so it also removes what peers wrote under CP932 names.
  ::nftw(
      QFile::encodeName(folder).constData(),
      [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

// Gives an empty string when the program is not on the search path.
QString peerPath(const QString& name) { return QStandardPaths::findExecutable(name); }

// LC_ALL=C.UTF-8 makes the peer's output decodable as UTF-8. The wait is at most 300000 ms; on
// timeout the process is killed and only err is set. A crash gives exit code -1.
PeerRun runPeer(const QString& program, const QStringList& args, const QString& workDir) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  p.setProcessEnvironment(env);
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start(program, args);
  PeerRun r;
  if (!p.waitForFinished(300000)) {
    p.kill();
    p.waitForFinished();
    r.err = QStringLiteral("timed out");
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace lumera::lha::test
