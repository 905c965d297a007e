#include "platform/ui/inputmethod.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace lumera::ui {

namespace {

class Guard : public QObject {
 public:
  // A close box, Alt+F4 or a save key moves no focus, so nothing commits the composition the
  // user still sees in the field: commit it here, once.
  void commitOpen() {
    const QPointer<QObject> target = composing_;
    const QString text = preedit_;
    if (!target || text.isEmpty()) return;
    // The platform's input context commits what it holds into the focus object (ibus does, at once).
    QGuiApplication::inputMethod()->commit();
    if (composing_ == target && preedit_ == text) {
      // Nobody did (no input context, or the focus is elsewhere): the field still shows the text.
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QCoreApplication::sendEvent(target, &commit);
    }
    // ibus, reset by that commit, sends the same text once more into the same field, even when
    // the window's question box has taken the focus meanwhile: watched apart from focus changes.
    closeEcho_ = text;
    closeEchoIn_ = target;
    closeEchoAt_.start();
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::InputMethod:
        return inputMethodEvent(watched, static_cast<QInputMethodEvent*>(e));
      case QEvent::FocusAboutToChange:
        // The commit just seen came from the focus change itself: ibus will send it again.
        if (watched == committedIn_ && !committed_.isEmpty()) {
          handedOver_ = committed_;
          handedOverAt_.start();
        }
        committedIn_ = nullptr;
        committed_.clear();
        break;
      case QEvent::FocusIn:
        if (!handedOver_.isEmpty() && watched->isWidgetType()) newFocus_ = static_cast<QWidget*>(watched);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  bool inputMethodEvent(QObject* watched, QInputMethodEvent* e) {
    const bool pureCommit = e->preeditString().isEmpty() && e->replacementLength() == 0;
    if (!closeEcho_.isEmpty() && watched == closeEchoIn_) {
      if (pureCommit && e->commitString().isEmpty()) return false;
      const bool echo = pureCommit && e->commitString() == closeEcho_ && closeEchoAt_.elapsed() < 2000;
      closeEcho_.clear();
      closeEchoIn_ = nullptr;
      if (echo) return true;
    }
    if (!handedOver_.isEmpty() && watched == newFocus_) {
      // The second commit comes at once (an empty update first); anything else ends the watch.
      if (pureCommit && e->commitString().isEmpty()) return false;
      const bool echo = pureCommit && e->commitString() == handedOver_ && handedOverAt_.elapsed() < 2000;
      handedOver_.clear();
      newFocus_ = nullptr;
      if (echo) return true;
    }
    if (!e->preeditString().isEmpty()) {
      composing_ = watched;
      preedit_ = e->preeditString();
      return false;
    }
    if (watched == composing_ && pureCommit && !preedit_.isEmpty() && e->commitString() == preedit_) {
      // Either the user confirmed the composition or a focus change is committing it; only in
      // the second case does FocusAboutToChange follow before the event loop runs again.
      committedIn_ = watched;
      committed_ = preedit_;
      QTimer::singleShot(0, this, [this] {
        committedIn_ = nullptr;
        committed_.clear();
      });
    }
    composing_ = nullptr;
    preedit_.clear();
    return false;
  }

  QPointer<QObject> composing_;
  QString preedit_;
  QPointer<QObject> committedIn_;
  QString committed_;
  QString handedOver_;
  QElapsedTimer handedOverAt_;
  QPointer<QWidget> newFocus_;
  QString closeEcho_;
  QPointer<QObject> closeEchoIn_;
  QElapsedTimer closeEchoAt_;
};

}  // namespace

namespace {
Guard* guard() {
  static Guard* g = new Guard;
  return g;
}
}  // namespace

QObject* InputMethodGuard() { return guard(); }

void CommitOpenComposition() { guard()->commitOpen(); }

void InstallInputMethodGuard() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(InputMethodGuard());
}

}  // namespace lumera::ui
