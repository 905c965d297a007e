#pragma once
// Reading PDF files back with poppler's tools (poppler-utils).
#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace lumera::test {

// Standard output of a tool, or "<tool failed: …>" so that assertions on it fail with the reason.
inline QString runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted() || !p.waitForFinished(120000) || p.exitCode() != 0)
    return QStringLiteral("<%1 failed: %2 %3>")
        .arg(program, p.errorString(), QString::fromUtf8(p.readAllStandardError()));
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QString& file, const QStringList& extra = {}) {
  return runTool(QStringLiteral("pdftotext"), QStringList(extra) << file << QStringLiteral("-"));
}

// "Pages:" of pdfinfo.
inline int pdfPages(const QString& file) {
  for (const QString& line : runTool(QStringLiteral("pdfinfo"), {file}).split('\n'))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

// Width and height in points of one page.
inline QSizeF pdfPageSize(const QString& file, int page) {
  const QString p = QString::number(page);
  for (const QString& line : runTool(QStringLiteral("pdfinfo"), {"-f", p, "-l", p, file}).split('\n')) {
    if (!line.startsWith(QStringLiteral("Page %1 size:").arg(page, 4))) continue;
    const QStringList w = line.section(':', 1).simplified().split(' ');
    return QSizeF(w.value(0).toDouble(), w.value(2).toDouble());
  }
  return {};
}

// Names of the fonts embedded in the file ("emb" column yes).
inline QStringList embeddedFonts(const QString& file) {
  QStringList names;
  const QStringList lines = runTool(QStringLiteral("pdffonts"), {file}).split('\n');
  for (int i = 2; i < lines.size(); ++i) {
    const QStringList cols = lines[i].simplified().split(' ');
    if (cols.size() >= 5 && cols[cols.size() - 5] == QLatin1String("yes")) names << cols[0];
  }
  return names;
}

}  // namespace lumera::test
