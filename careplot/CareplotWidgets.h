#pragma once
// Small controls of the plan program's windows: the list window's picture buttons and their
// pictures.
#include <QAbstractButton>
#include <QFont>
#include <QPixmap>

class QComboBox;
class QLabel;
class QLineEdit;
#include "common/LimitedInput.h"

namespace lumera::careplot {

// The inputs limited to a field's Shift-JIS width are the suite's own; the plan windows name the
// memo as their own class.
using lumera::LimitBytes;
using lumera::TSjisValidator;
class TDBMemo : public TLimitedMemo {
  Q_OBJECT
 public:
  using TLimitedMemo::TLimitedMemo;
};

// The pictures of the list window's three buttons.
enum class PlanArt { NewPlan, CopyPlan, OpenPlan };
// The picture with its caption, 82 × 82 logical pixels.
QPixmap PlanButtonPixmap(PlanArt Art, const QString& Caption, qreal Dpr);

// A picture that acts like a button: hand cursor, a soft highlight under the mouse.
class TPictureButton : public QAbstractButton {
  Q_OBJECT
 public:
  TPictureButton(PlanArt Art, const QString& Caption, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {82, 82}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  PlanArt art_;
};

// "ＭＳ Ｐゴシック" and "ＭＳ ゴシック" of the windows, 9 pt.
QFont ProportionalFont();
QFont FixedFont();

// Gives the open list of a drop-down rows of a comfortable height: the plain list rows hug the
// text, too close together to pick one by mouse.
void RoomyListRows(QComboBox* Box);

// The program's title banner: the window's title in white on navy, object name "LabelTitle".
QLabel* TitleBanner(const QString& Text, QWidget* parent);

// The look of the editor's small dialogs: "Lumera " + Title as caption, the proportional font, a
// pale background; returns their banner (Title in white on navy, object name "LabelTitle").
QLabel* SmallDialogLook(QWidget* Dialog, const QString& Title);

// A colour for a widget's button caption, through the palette.
void SetCaptionColor(QWidget* w, const QColor& c);

}  // namespace lumera::careplot
