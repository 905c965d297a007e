#pragma once
// Driving windows in widget tests: typing as an input method commits text, and acting on a modal
// window once it is up.
#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace lumera::test {

// Types text as an input method commits it (Japanese included).
inline void typeInto(QWidget* w, const QString& text) {
  w->setFocus();
  QInputMethodEvent e;
  e.setCommitString(text);
  QApplication::sendEvent(w, &e);
}

// What onModal returns: the test fails when it goes out of scope and the window never opened,
// so that checks inside the callback cannot be skipped without a word.
class ExpectModal {
 public:
  ExpectModal(std::shared_ptr<bool> seen, const char* what) : seen_(std::move(seen)), what_(what) {}
  ExpectModal(ExpectModal&&) = default;
  ~ExpectModal() {
    if (seen_ && !*seen_) ADD_FAILURE() << "the modal window " << what_ << " never opened";
  }

 private:
  std::shared_ptr<bool> seen_;
  const char* what_;
};

// Runs fn on the next modal window of type T once it is up (it must close it).
template <class T>
[[nodiscard]] ExpectModal onModal(std::function<void(T*)> fn) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  auto seen = std::make_shared<bool>(false);
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, fn, seen] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w && clock->elapsed() < 10000) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (w) {
      *seen = true;
      fn(w);
    }
  });
  timer->start(10);
  return ExpectModal(seen, T::staticMetaObject.className());
}

}  // namespace lumera::test
