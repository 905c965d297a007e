#pragma once
// Fields that hold numbers, codes and dates are typed in ASCII, never through the input method.
// The input method is switched off for the widget itself: its attribute, and its answer to the
// input method's question whether it takes input (a QLineEdit says yes whatever the attribute,
// and ibus then composes into it); input method hints alone are ignored by ibus. Full-width
// forms that still arrive (pasted or dropped: "１２" from a document) become ASCII as they come in.
class QAbstractSpinBox;
class QLineEdit;
class QWidget;

namespace lumera::ui {

void MakeAsciiField(QLineEdit* edit);
// Date and number boxes: the input method off. Their own validation cannot be replaced from
// outside; a box that must take full-width digits converts them in its validate() with
// text::fullWidthToAscii (CheckDatePicker does).
void MakeAsciiField(QAbstractSpinBox* box);

// True when the input method would compose into the widget.
bool TakesInputMethod(QWidget* w);

}  // namespace lumera::ui
