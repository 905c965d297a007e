#pragma once
// Shift-JIS (CP932) byte accounting and conversion.
//
// Text lives in QString everywhere inside the suite. Field sizes, wrap widths and the two places
// where bytes leave the suite (archive member names, the shared text channel) are defined in
// Shift-JIS bytes, so the counting rule lives here and nowhere else.
#include <QByteArray>
#include <QString>
#include <optional>

namespace lumera::text {

// Bytes one character costs in Shift-JIS: 1 for ASCII and half-width katakana, otherwise 2.
// Characters CP932 cannot hold (〜 U+301C from Linux input methods, emoji) count as 2 so they
// are kept rather than lost.
int sjisCharBytes(char32_t ch);

// Shift-JIS byte length of a text.
int sjisLength(const QString& s);

// The longest prefix of s that fits in maxBytes, never splitting a character (nor a surrogate
// pair).
QString sjisLeft(const QString& s, int maxBytes);

// True when every character is ASCII or half-width katakana (one byte each in Shift-JIS).
bool isSingleByteText(const QString& s);

// Real CP932 bytes through glibc iconv. Returns nothing when a character has no CP932 form.
std::optional<QByteArray> toCp932(const QString& s);
// CP932 bytes to text; a byte sequence CP932 does not define becomes U+FFFD.
QString fromCp932(const QByteArray& bytes);

}  // namespace lumera::text

namespace lumera::text {
// Shift-JIS byte length of UTF-8 bytes (for the storage engine's length check, which sees UTF-8).
int sjisLengthUtf8(const unsigned char* s, int n);
}  // namespace lumera::text
