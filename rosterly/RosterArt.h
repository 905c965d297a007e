#pragma once
// The patient program's look: its typeface, colours and the small pictures on its buttons. The
// pictures are painted, so they stay sharp at any screen scale.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QWidget>

#include "common/MasterWindow.h"

class QLabel;

namespace lumera::roster {

enum class Glyph {
  SortNumber,  // 患者番号順
  SortKana,    // 五十音順
  Print,
  New,
  Modify,
  End,
  Select,
  Close,
  Save,
  Delete,
  Cancel,
  First,
  Prior,
  Next,
  Last,
};

// The windows' typeface and the title's: those of the suite's master windows.
inline QFont windowFont() { return MasterWindowFont(); }
inline QFont titleFont(const QFont& base) { return MasterTitleFont(base); }

QColor glyphColor(Glyph g);
QIcon glyphIcon(Glyph g, int size = 20);

// The program's icon.
QIcon programIcon();
QPixmap programPixmap(int size, qreal dpr);

// The title band of the suite's master windows, with the patient program's picture.
using TitleBand = lumera::TitleBand;
TitleBand makeTitleBand(QWidget* window, const QString& title, int iconSize);

// Text and window colours through the palette (a style sheet would cut the widget off from the
// window's font).
void setTextColor(QWidget* w, const QColor& c);
void setWindowColor(QWidget* w, const QColor& c);

}  // namespace lumera::roster
