#pragma once
// The launcher's picture buttons and its clickable end picture.
#include <QAbstractButton>
#include <QFont>
#include <QLabel>

#include "lumera/MenuArt.h"

namespace lumera::launcher {

// The launcher's windows share one typeface: Noto Sans CJK JP where it is installed.
QFont launcherFont();
// Text colour through the palette: a style sheet on a label would cut it off from its window's
// font.
void setTextColor(QWidget* w, const QColor& c);

// A card with the program's tile, its name and a short line about it. Keyboard and mouse work as
// on any push button; the hand cursor shows over it.
class TPictureButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Size { Large, Normal };
  TPictureButton(Art art, const QString& caption, const QString& note, Size size, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QString caption() const { return caption_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Art art_;
  QString caption_;
  QString note_;
  Size size_;
};

// A rounded panel with a border, painted rather than styled so that its children keep the window's
// font.
class TRoundPanel : public QWidget {
 public:
  TRoundPanel(const QColor& fill, const QColor& border, qreal radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_, border_;
  qreal radius_;
};

// A picture that acts on a click (the launcher's end picture).
class TClickableImage : public QLabel {
  Q_OBJECT
 public:
  explicit TClickableImage(QWidget* parent = nullptr);

 Q_SIGNALS:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool pressed_ = false;
};

}  // namespace lumera::launcher
