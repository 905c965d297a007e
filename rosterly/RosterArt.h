#pragma once
// The patient program's look: its typeface, colours and the small pictures on its buttons. The
// pictures are painted, so they stay sharp at any screen scale.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QWidget>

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

// The windows' typeface: Noto Sans CJK JP where it is installed.
QFont windowFont();
// The title font: the window's, larger and bold.
QFont titleFont(const QFont& base);

QColor glyphColor(Glyph g);
QIcon glyphIcon(Glyph g, int size = 20);

// The program's icon.
QIcon programIcon();
QPixmap programPixmap(int size, qreal dpr);

// A band across the top of a window that carries the window's own title, painted in one colour
// with a slight fall of light; its children keep the window's font.
class TTitleBand : public QWidget {
 public:
  explicit TTitleBand(QWidget* parent = nullptr);
  void setColor(const QColor& c);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color_;
};

// The title band of a window: the program's picture and the window's title label (object name
// "LabelTitle") in white; the band itself is named "PanelTitle".
struct TitleBand {
  TTitleBand* band;
  QLabel* icon;
  QLabel* title;
};
TitleBand makeTitleBand(QWidget* window, const QString& title, int iconSize);

// Text and window colours through the palette (a style sheet would cut the widget off from the
// window's font).
void setTextColor(QWidget* w, const QColor& c);
void setWindowColor(QWidget* w, const QColor& c);

}  // namespace lumera::roster
