/*
 * Reads pictures by name from one folder, matching names without regard to case. Every read goes
 * through FilePath, which refuses any name that could leave the folder. Bytes gives a file's
 * contents, Bitmap gives them only when they decode as an image, and Read decodes them into a
 * QImage with a message for the user. PictureNames lists the .bmp files whose names fit a field,
 * and Icons pairs each of those names with a square icon.
 */
#include "common/PictureReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "platform/text/sjis.h"

namespace lumera {

PictureReader::PictureReader(const QString& ImageDir) : dir_(ImageDir) {
  // The trailing slash lets dir_ + Name form a path; an empty folder stays empty, and FilePath and
  // PictureNames then find nothing.
  if (!dir_.isEmpty() && !dir_.endsWith(QLatin1Char('/'))) dir_ += QLatin1Char('/');
}

bool PictureReader::SameName(const QString& A, const QString& B) {
  return QString::compare(A, B, Qt::CaseInsensitive) == 0;
}

int PictureReader::IndexOf(const QStringList& Names, const QString& Name) {
  for (int i = 0; i < Names.size(); ++i)
    if (SameName(Names[i], Name)) return i;
  return -1;
}

bool PictureReader::IsPlainName(const QString& Name) {
  // Separators, NUL, "." and ".." are refused so that dir_ + Name always names an entry of this
  // folder.
  return !Name.isEmpty() && !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\')) &&
         !Name.contains(QChar(0)) && Name != QLatin1String(".") && Name != QLatin1String("..");
}

QString PictureReader::FilePath(const QString& Name) const {
  if (dir_.isEmpty() || !IsPlainName(Name)) return {};
  const QString exact = dir_ + Name;
  // The exact name is tried first, so the folder is listed only when the case differs.
  if (QFileInfo(exact).isFile()) return exact;
  // Sorted, so that of two files differing only in case the same one is always taken.
  QStringList entries = QDir(dir_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& e : entries)
    if (SameName(e, Name)) return dir_ + e;
  return {};
}

QByteArray PictureReader::Bytes(const QString& Name) const {
  const QString path = FilePath(Name);
  if (path.isEmpty()) return {};
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QByteArray PictureReader::Bitmap(const QString& Name) const {
  QByteArray bytes = Bytes(Name);
  if (bytes.isEmpty()) return {};
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The bytes are returned only when QImageReader can decode them; undecodable content gives an
  // empty array.
  if (reader.read().isNull()) return {};
  return bytes;
}

bool PictureReader::Read(const QString& Name, QImage* Image, QString* Error) const {
  const QString path = FilePath(Name);
  if (path.isEmpty()) {
    // The message names dir_ + Name, even when the name itself was refused.
    if (Error) *Error = QStringLiteral("画像ファイルがありません：") + dir_ + Name;
    return false;
  }
  if (!Image->load(path)) {
    if (Error) *Error = QStringLiteral("画像ファイルを読み込めません：") + path;
    return false;
  }
  return true;
}

QStringList PictureReader::PictureNames(int MaxBytes) const {
  QStringList names;
  if (dir_.isEmpty()) return names;
  const QFileInfoList entries = QDir(dir_).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
  for (const QFileInfo& fi : entries) {
    const QString name = fi.fileName();
    if (fi.isHidden() || !name.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive)) continue;
    // The name is what a field stores: one the field cannot hold is not offered.
    if (text::sjisLength(name) > MaxBytes) continue;
    names << name;
  }
  // Names that differ only in case are ordered case-sensitively, so "A.bmp" always comes before
  // "a.bmp" and the order is stable.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

QIcon PictureReader::Icon(const QString& Name) const {
  QPixmap square(kIconSize, kIconSize);
  // A missing or unreadable picture still yields a transparent square, so icons stays
  // index-aligned with names.
  square.fill(Qt::transparent);
  QImage img;
  if (Read(Name, &img)) {
    QPainter p(&square);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage fit = img.size() == QSize(kIconSize, kIconSize)
                           ? img
                           : img.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // For example, an image twice as wide as tall is scaled to the full width and half the height,
    // then centred vertically by (kIconSize - height) / 2.
    p.drawImage(QPoint((kIconSize - fit.width()) / 2, (kIconSize - fit.height()) / 2), fit);
  }
  return QIcon(square);
}

PictureReader::IconList PictureReader::Icons(int MaxBytes) const {
  IconList list;
  list.names = PictureNames(MaxBytes);
  list.icons.reserve(list.names.size());
  for (const QString& name : list.names) list.icons << Icon(name);
  return list;
}

}  // namespace lumera
