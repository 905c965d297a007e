#pragma once
// Pictures for tests: a bitmap's bytes, and a file written with given bytes.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

namespace lumera::test {

inline QByteArray bmpBytes(Qt::GlobalColor color, QSize size = {40, 40}) {
  QImage img(size, QImage::Format_RGB888);
  img.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "BMP");
  return bytes;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

}  // namespace lumera::test
