#pragma once
// Helpers shared by the archive tests: files, sample data, the peer archivers.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace lumera::lha::test {

struct Sample {
  QString name;
  QByteArray data;
};

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& data);
// Reproducible bytes: random, and CP932/ASCII text that compresses like the suite's tables.
QByteArray randomBytes(qsizetype size, quint32 seed);
QByteArray tableLikeBytes(qsizetype size, quint32 seed);
void writeSamples(const QString& folder, const std::vector<Sample>& samples);
QStringList namesOf(const std::vector<Sample>& samples);

// Every entry of a folder, hidden ones included, by raw name bytes → content ("<dir>" for a
// folder). Raw bytes, because some peers write CP932 names as they are.
QMap<QByteArray, QByteArray> folderContent(const QString& folder);

// Removes a folder tree whatever the encoding of the names in it.
void removeTree(const QString& folder);

// Empty when equal, else the names that are missing, extra or different (for failure output).
std::string folderDifference(const QMap<QByteArray, QByteArray>& actual,
                             const QMap<QByteArray, QByteArray>& expected);

struct PeerRun {
  int exitCode = -1;
  QString out;
  QString err;
};
// Path of an installed peer archiver, empty when it is missing.
QString peerPath(const QString& name);
// Runs a peer in a UTF-8 locale and waits for it.
PeerRun runPeer(const QString& program, const QStringList& args, const QString& workDir = {});

}  // namespace lumera::lha::test
