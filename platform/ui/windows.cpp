#include "platform/ui/windows.h"

#include <QApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace lumera::ui {

namespace {

// What the window manager puts around the window; nothing while it has not framed it yet.
QMargins frameOf(const QWidget* w) {
  const QRect f = w->frameGeometry(), g = w->geometry();
  return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// Until a window is framed, the frame of another framed window of the program stands in for its
// own: one window manager frames the windows of a program alike.
QMargins expectedFrame(const QWidget* w) {
  const QMargins own = frameOf(w);
  if (!own.isNull()) return own;
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other == w || !other->isVisible() || !other->isWindow()) continue;
    const QMargins m = frameOf(other);
    if (!m.isNull()) return m;
  }
  return {};
}

// Puts the frame's middle on Centre, inside the screen's free area.
void place(QWidget* w, const QPoint& Centre, const QMargins& frame) {
  const QScreen* s = w->screen();
  // A maximised window is where the window manager put it.
  if (!s || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  const QRect avail = s->availableGeometry();
  const QSize outer = w->size().grownBy(frame);
  QPoint topLeft(Centre.x() - outer.width() / 2, Centre.y() - outer.height() / 2);
  topLeft.setX(std::max(avail.left(), std::min(topLeft.x(), avail.right() + 1 - outer.width())));
  topLeft.setY(std::max(avail.top(), std::min(topLeft.y(), avail.bottom() + 1 - outer.height())));
  // The inside of the window is placed, not its frame: Qt would otherwise correct a frame
  // position once more by itself when it learns the frame.
  const QRect inside(topLeft + QPoint(frame.left(), frame.top()), w->size());
  if (w->geometry() != inside) w->setGeometry(inside);
}

// Places a window again once the window manager has framed it: before that, its frame could
// only be guessed. The window manager tells the frame by a property that raises no event here,
// so the frame is looked at for a moment; then the placer gives up, and a later move by the
// user stays.
class FramePlacer : public QObject {
 public:
  FramePlacer(QWidget* w, const QWidget* other) : QObject(w), window_(w), other_(other) {
    auto* poll = new QTimer(this);
    poll->setInterval(40);
    connect(poll, &QTimer::timeout, this, &FramePlacer::tryPlace);
    poll->start();
    QTimer::singleShot(2000, this, [this] { deleteLater(); });
  }

 private:
  void tryPlace() {
    if (done_ || !window_ || !window_->isVisible()) return;
    // The frame as the window manager has settled it: the same twice in a row.
    const QMargins m = frameOf(window_);
    const bool settled = !m.isNull() && m == last_;
    last_ = m;
    if (!settled) return;
    done_ = true;
    place(window_, centre(), m);
    deleteLater();
  }
  QPoint centre() const {
    if (other_) return other_->frameGeometry().center();
    const QScreen* s = window_->screen();
    return s ? s->availableGeometry().center() : window_->frameGeometry().center();
  }

  QPointer<QWidget> window_;
  QPointer<const QWidget> other_;
  QMargins last_;
  bool done_ = false;
};

void centre(QWidget* Window, const QWidget* Other) {
  if (!Window) return;
  const QScreen* s = Window->screen();
  if (!s) return;
  const QPoint c = Other ? Other->frameGeometry().center() : s->availableGeometry().center();
  const QMargins frame = expectedFrame(Window);
  place(Window, c, frame);
  if (frameOf(Window).isNull()) new FramePlacer(Window, Other);
}

}  // namespace

void CenterOnScreen(QWidget* Window) { centre(Window, nullptr); }

void CenterOver(QWidget* Window, const QWidget* Other) { centre(Window, Other ? Other->window() : nullptr); }

}  // namespace lumera::ui
