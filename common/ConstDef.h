#pragma once
// Names shared by every program of the suite.
#include <QString>

namespace lumera::ConstDef {

inline const QString kAliasLumera = QStringLiteral("LUMERA");
inline const QString kAliasKango = QStringLiteral("LUMERA_KANGO");
inline const QString kAliasBkup = QStringLiteral("LUMERA_BKUP");
inline const QString kAliasKangoBkup = QStringLiteral("LUMERA_KANGO_BKUP");
inline const QString kAliasTemp = QStringLiteral("LUMERA_TEMP");

inline const QString kPathError = QStringLiteral("パス取得エラー:");

// The suite's application titles: "Lumera クリティカルパスシステム" + the program's name.
inline const QString kTitleBase = QStringLiteral("Lumera クリティカルパスシステム");

// Zero date: a date that is not set.
inline constexpr int kZeroDateYear = 1899;
inline constexpr int kZeroDateMonth = 12;
inline constexpr int kZeroDateDay = 30;

inline constexpr int kDays = 28;
inline constexpr int kWeeks = 4;
inline constexpr int kDaysPerWeek = 7;

}  // namespace lumera::ConstDef
