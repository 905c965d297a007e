#pragma once
// The look the master programs share: headings, notes, panel cards and colours of their windows.
#include <QColor>
#include <QString>

class QLabel;
class QFrame;
class QWidget;

namespace lumera::look {

// The navy of the title bands and headings.
inline const QColor kNavy(0x1F, 0x3A, 0x6E);
// The current row of the grids.
inline const QColor kCurrentRow(255, 157, 157);
// The window's background and the warning's colour.
inline const QColor kWindowColor(0xEE, 0xF2, 0xF7);
inline const QColor kWarningColor(0xC6, 0x28, 0x28);

// A heading bar across a dialog: white bold text on navy.
QLabel* Heading(const QString& Text, QWidget* Parent);
// A small grey explanatory line.
QLabel* Note(const QString& Text, QWidget* Parent);
// A column heading above a grid.
QLabel* ColumnHeading(const QString& Name, const QString& Text, QWidget* Parent);
// A white card with a thin border that holds a group of controls.
QFrame* Card(const QString& Name, QWidget* Parent);
// The window's background colour.
void PaintWindow(QWidget* Window);

}  // namespace lumera::look
