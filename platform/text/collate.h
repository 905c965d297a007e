#pragma once
// The order of Japanese texts. Users of the original saw lists in Shift-JIS byte order, in which
// the common (JIS level 1) kanji follow their reading: 胃 (い) comes before 心 (しん), while
// their code points put 心 first. Texts are compared as their CP932 bytes would be; a character
// CP932 cannot hold sorts after every one it can.
//
// Both orders are registered as SQLite collations on every connection of the storage engine:
//   ORDER BY "Path" COLLATE CP932        ORDER BY "カナ氏名" COLLATE KANA
#include <QString>

namespace lumera::text {

inline constexpr char kCp932Collation[] = "CP932";
inline constexpr char kKanaCollation[] = "KANA";

// <0, 0, >0 as a is before, equal to or after b in CP932 byte order.
int compareCp932(const QString& a, const QString& b);

// Kana names by reading: compared in their kana comparison form (ｻﾄｳ, さとう and サトウ read
// alike), then, between names that read alike, as written.
int compareKana(const QString& a, const QString& b);

// The same on UTF-8 bytes, as SQLite hands them to a collation.
int compareCp932Utf8(const void* a, int na, const void* b, int nb);
int compareKanaUtf8(const void* a, int na, const void* b, int nb);

}  // namespace lumera::text
