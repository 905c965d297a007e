#pragma once
// Driving windows in widget tests: typing as an input method commits text, and acting on a modal
// window once it is up.
#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace lumera::test {

// Types text as an input method commits it (Japanese included).
inline void typeInto(QWidget* w, const QString& text) {
  w->setFocus();
  QInputMethodEvent e;
  e.setCommitString(text);
  QApplication::sendEvent(w, &e);
}

// Runs fn on the next modal window of type T once it is up (it must close it).
template <class T>
void onModal(std::function<void(T*)> fn) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, fn] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w && clock->elapsed() < 10000) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (w) fn(w);
  });
  timer->start(10);
}

}  // namespace lumera::test
