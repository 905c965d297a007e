#pragma once
// The inter-program text channel: one short text in a named 4096-byte shared region, CP932 bytes
// from offset 0 and zero bytes after them. The plan program and the patient program use it to hand
// over the number of the chosen patient.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>

#include "platform/sys/sharedmem.h"

namespace lumera {

// Failures of the channel; message() is the text the user sees.
class EInterProcText : public std::exception {
 public:
  explicit EInterProcText(const QString& Message);
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};

// A write beyond the end of the region.
class EInterProcAccessViolation : public EInterProcText {
 public:
  using EInterProcText::EInterProcText;
};

// A byte stream over a named shared region. Positions and counts follow the stream rules of the
// channel exactly: reads are clipped at the end, writes beyond it are refused whole.
class TCommonMemoryStream {
 public:
  // Creates the region, zero-filled, or opens the live one of that name with its content.
  // Throws EInterProcText "共有メモリ[<name>]を開けません" when neither is possible.
  TCommonMemoryStream(const QString& Name, int Size);
  ~TCommonMemoryStream() = default;
  TCommonMemoryStream(const TCommonMemoryStream&) = delete;
  TCommonMemoryStream& operator=(const TCommonMemoryStream&) = delete;

  // Bytes copied (0 when the position is outside the region or Count is negative).
  int Read(void* Buffer, int Count);
  // Count, or 0 when nothing is to be written; throws EInterProcAccessViolation
  // "共有メモリを逸脱した書き込み" (writing nothing) when the write would pass the end.
  int Write(const void* Buffer, int Count);
  // Origin 0: from the start, 1: from the position, 2: from the end; other origins leave the
  // position alone. Returns the new position.
  int Seek(int Offset, int Origin);
  // Zeroes the whole region; the position stays.
  void Clear();

  int Size() const { return size_; }
  int Position() const { return position_; }
  bool Existed() const { return existed_; }

 private:
  sys::SharedRegion region_;
  int size_ = 0;
  int position_ = 0;
  bool existed_ = false;
};

// Keeps one text in the shared region named TextName. The region is opened at the first read or
// write and held for the object's lifetime.
class TInterProcText : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString TextName READ TextName WRITE SetTextName)

 public:
  static constexpr int kRegionSize = 4096;

  explicit TInterProcText(QObject* Owner = nullptr);
  ~TInterProcText() override;

  QString TextName() const { return textName_; }
  // A different name takes effect at the next read or write, on the region of that name.
  void SetTextName(const QString& Name);

  // The text, line by line, each line ended by CR LF; the empty text for an all-zero region.
  // Throws EInterProcText.
  QString Text();
  // Clears the whole region and writes the text's CP932 bytes from its start. Throws
  // EInterProcText; a text too long for the region leaves the region all zero.
  void SetText(const QString& Value);

 private:
  TCommonMemoryStream& stream();

  QString textName_;
  std::unique_ptr<TCommonMemoryStream> stream_;
};

// The value a program put on the channel: spaces and control characters (the CR LF that ends
// every line among them) removed at both ends, full-width spaces kept as part of a name.
QString TrimControls(const QString& s);

}  // namespace lumera
