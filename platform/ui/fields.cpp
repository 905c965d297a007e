#include "platform/ui/fields.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QValidator>

#include "platform/text/kana.h"

namespace lumera::ui {

namespace {

// Turns full-width ASCII into ASCII in place; every text is acceptable after that. The length
// does not change, so the cursor stays where it was.
class AsciiFormsValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = text::fullWidthToAscii(input);
    return Acceptable;
  }
};

// Answers the input method's queries for the widget as the widget would, except that it takes
// no input method.
class NoInputMethod : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::InputMethodQuery || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    auto* query = static_cast<QInputMethodQueryEvent*>(e);
    for (int bit = 0; bit < 32; ++bit) {
      const auto q = Qt::InputMethodQuery(int(query->queries()) & (1 << bit));
      if (q) query->setValue(q, q == Qt::ImEnabled ? QVariant(false) : w->inputMethodQuery(q));
    }
    query->accept();
    return true;
  }
};

void switchOffInputMethod(QWidget* w) {
  w->setAttribute(Qt::WA_InputMethodEnabled, false);
  w->installEventFilter(new NoInputMethod(w));
}

}  // namespace

void MakeAsciiField(QLineEdit* edit) {
  switchOffInputMethod(edit);
  edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
  edit->setValidator(new AsciiFormsValidator(edit));
}

void MakeAsciiField(QAbstractSpinBox* box) {
  switchOffInputMethod(box);
  for (QLineEdit* e : box->findChildren<QLineEdit*>()) switchOffInputMethod(e);
}

bool TakesInputMethod(QWidget* w) {
  QInputMethodQueryEvent query(Qt::ImEnabled);
  QCoreApplication::sendEvent(w, &query);
  return query.value(Qt::ImEnabled).toBool();
}

}  // namespace lumera::ui
