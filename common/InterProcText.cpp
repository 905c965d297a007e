/*
 * Implements the shared-memory text channel: TCommonMemoryStream treats a fixed-size named region
 * as a positioned byte stream, and TInterProcText opens one on first use under its current name.
 * Reading decodes the bytes up to the first zero byte and turns every line ending into CR LF.
 * Writing zeroes the whole region before placing the encoded bytes at offset 0.
 */
#include "common/InterProcText.h"

#include <QDebug>
#include <QStringList>

#include <cstring>

#include "platform/text/sjis.h"

namespace lumera {

// The UTF-8 copy is kept as a member so the pointer what() returns stays valid as long as the
// exception does.
EInterProcText::EInterProcText(const QString& Message) : message_(Message), utf8_(Message.toUtf8()) {}

// ---- TCommonMemoryStream ----

TCommonMemoryStream::TCommonMemoryStream(const QString& Name, int Size) {
  if (!region_.open(Name, Size)) {
    qWarning().noquote() << "shared region" << Name << ":" << region_.errorString();
    throw EInterProcText(QStringLiteral("共有メモリ[") + Name + QStringLiteral("]を開けません"));
  }
  size_ = Size;
  position_ = 0;
  existed_ = region_.existed();
}

int TCommonMemoryStream::Read(void* Buffer, int Count) {
  // A negative position (possible after Seek) or one at or past the end reads nothing. With size
  // 4096, position 4090 and Count 100, n is 6.
  if (position_ < 0 || Count < 0 || position_ >= size_) return 0;
  const int n = std::min(Count, size_ - position_);
  std::memcpy(Buffer, region_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int TCommonMemoryStream::Write(const void* Buffer, int Count) {
  if (position_ < 0 || Count < 0) return 0;
  // The end is computed in 64 bits so position plus Count cannot overflow int. With position 4000
  // and Count 200, end is 4200, past 4096, so it throws before copying anything.
  const qint64 end = qint64(position_) + Count;
  if (end <= 0) return 0;
  if (end > size_) throw EInterProcAccessViolation(QStringLiteral("共有メモリを逸脱した書き込み"));
  std::memcpy(region_.data() + position_, Buffer, static_cast<size_t>(Count));
  position_ += Count;
  return Count;
}

int TCommonMemoryStream::Seek(int Offset, int Origin) {
  switch (Origin) {
    // Positions are not clamped here; Read and Write refuse out-of-range ones.
    case 0: position_ = Offset; break;
    case 1: position_ += Offset; break;
    case 2: position_ = size_ + Offset; break;
    default: break;
  }
  return position_;
}

void TCommonMemoryStream::Clear() { std::memset(region_.data(), 0, static_cast<size_t>(size_)); }

// ---- TInterProcText ----

TInterProcText::TInterProcText(QObject* Owner) : QObject(Owner), textName_(QStringLiteral("TextName1")) {}

TInterProcText::~TInterProcText() = default;

void TInterProcText::SetTextName(const QString& Name) {
  if (Name == textName_) return;
  textName_ = Name;
  // Dropping the stream makes the next access open the region under the new name.
  stream_.reset();
}

TCommonMemoryStream& TInterProcText::stream() {
  if (textName_.isEmpty()) throw EInterProcText(QStringLiteral("TextNameが設定されていません"));
  if (!stream_) stream_ = std::make_unique<TCommonMemoryStream>(textName_, kRegionSize);
  return *stream_;
}

QString TInterProcText::Text() {
  TCommonMemoryStream& s = stream();
  s.Seek(0, 0);
  // After the seek to 0 this spans the whole region.
  QByteArray bytes(s.Size() - s.Position(), '\0');
  bytes.resize(s.Read(bytes.data(), int(bytes.size())));
  const qsizetype zero = bytes.indexOf('\0');
  if (zero >= 0) bytes.truncate(zero);

  // CR and LF never occur inside a CP932 character, so the text can be split after decoding.
  const QString all = text::fromCp932(bytes);
  QString out;
  qsizetype start = 0;
  const qsizetype n = all.size();
  // A lone CR, a lone LF, or CR LF each end one line, and every line, the last included, gets CR
  // LF. For example, "a\nb" becomes "a\r\nb\r\n", and "a\r\n" stays "a\r\n".
  while (start < n) {
    qsizetype i = start;
    while (i < n && all[i] != QLatin1Char('\r') && all[i] != QLatin1Char('\n')) ++i;
    out += QStringView(all).mid(start, i - start);
    out += QLatin1String("\r\n");
    if (i < n && all[i] == QLatin1Char('\r') && i + 1 < n && all[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  return out;
}

void TInterProcText::SetText(const QString& Value) {
  TCommonMemoryStream& s = stream();
  const std::optional<QByteArray> bytes = text::toCp932(Value);
  // A character without a Shift-JIS form would reach the other program as something else; the
  // region is left as it was.
  if (!bytes) throw EInterProcText(QStringLiteral("共有メモリに書き込めない文字が含まれています"));
  // Zeroing first leaves no bytes of a longer earlier text after the new one.
  s.Clear();
  s.Seek(0, 0);
  s.Write(bytes->constData(), int(bytes->size()));
}

QString TrimControls(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s.at(b).unicode() <= 0x20) ++b;
  while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
  return s.mid(b, e - b);
}

}  // namespace lumera
