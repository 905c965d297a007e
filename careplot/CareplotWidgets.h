#pragma once
// Small controls of the plan program's windows: the list window's picture buttons and their
// pictures.
#include <QAbstractButton>
#include <QFont>
#include <QPixmap>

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

// A colour for a widget's button caption, through the palette.
void SetCaptionColor(QWidget* w, const QColor& c);

}  // namespace lumera::careplot
