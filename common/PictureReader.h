#pragma once
// The pictures of the image folder, as every program reaches them: a picture is named by a plain
// file name, that name finds its file without regard to case (the names were typed on machines
// where case never mattered), and nothing outside the folder is ever read.
#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

class QImage;

namespace lumera {

class PictureReader {
 public:
  // Side of the square icons of the picture lists.
  static constexpr int kIconSize = 40;
  // Bytes of the picture name fields (画像番号1, 画像番号d).
  static constexpr int kNameBytes = 20;

  PictureReader() = default;
  // ImageDir with or without a trailing "/"; an empty one finds no picture.
  explicit PictureReader(const QString& ImageDir);

  // The folder with a trailing "/" ("" when none was given).
  QString Dir() const { return dir_; }

  // The one rule by which a picture name meets a file name.
  static bool SameName(const QString& A, const QString& B);
  // The position of Name in Names by that rule, -1 when absent.
  static int IndexOf(const QStringList& Names, const QString& Name);
  // A name that can stand for a file of the folder: not empty, no folder part, not "." or "..".
  static bool IsPlainName(const QString& Name);

  // The file Name stands for: the file of exactly that name, else one whose name differs only in
  // case. Empty when the name is not plain or no such file exists.
  QString FilePath(const QString& Name) const;
  // The file's content; empty when there is no such file or it cannot be read.
  QByteArray Bytes(const QString& Name) const;
  // The file's content when it holds a readable picture (the picture fields keep the file as it
  // is); empty otherwise.
  QByteArray Bitmap(const QString& Name) const;
  // Reads the picture; false with a message naming the file ("画像ファイルがありません：…" or
  // "画像ファイルを読み込めません：…") in Error.
  bool Read(const QString& Name, QImage* Image, QString* Error = nullptr) const;

  // The "*.bmp" files a name field of MaxBytes Shift-JIS bytes can hold, sorted by name without
  // regard to case; hidden files and folders are left out.
  QStringList PictureNames(int MaxBytes = kNameBytes) const;
  // The picture as a list icon: kIconSize square, a picture of another size scaled into it
  // without distortion; an unreadable file keeps its place with an empty square.
  QIcon Icon(const QString& Name) const;
  // The pictures a picture list offers: PictureNames with their icons, index for index.
  struct IconList {
    QStringList names;
    QList<QIcon> icons;
  };
  IconList Icons(int MaxBytes = kNameBytes) const;

 private:
  QString dir_;
};

}  // namespace lumera
