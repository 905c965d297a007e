#include "common/LimitedInput.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTextCursor>

#include <algorithm>

#include "platform/text/sjis.h"

namespace lumera {

TSjisValidator::TSjisValidator(int MaxBytes, QObject* parent, const QValidator* Before)
    : QValidator(parent), maxBytes_(MaxBytes), before_(Before) {}

QValidator::State TSjisValidator::validate(QString& input, int& pos) const {
  const State before = before_ ? before_->validate(input, pos) : Acceptable;
  if (before == Invalid) return Invalid;
  // As much of what was just typed or pasted as still fits is kept: the characters before the
  // caret go, last first, until the text fits.
  while (text::sjisLength(input) > maxBytes_ && pos > 0) {
    int n = 1;
    if (pos >= 2 && input.at(pos - 1).isLowSurrogate() && input.at(pos - 2).isHighSurrogate()) n = 2;
    input.remove(pos - n, n);
    pos -= n;
  }
  return text::sjisLength(input) <= maxBytes_ ? before : Invalid;
}

void LimitBytes(QLineEdit* Edit, int MaxBytes) {
  Edit->setValidator(new TSjisValidator(MaxBytes, Edit, Edit->validator()));
}

TLimitedMemo::TLimitedMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    enforce();
    if (!quiet_) modified_ = true;
  });
}

void TLimitedMemo::setMaxBytes(int n) {
  maxBytes_ = n;
  enforce();
}

void TLimitedMemo::setMaxChars(int n) {
  maxChars_ = n;
  enforce();
}

void TLimitedMemo::setText(const QString& t) {
  quiet_ = true;
  if (toPlainText() != t) setPlainText(t);
  quiet_ = false;
  modified_ = false;
}

void TLimitedMemo::enforce() {
  const QString t = toPlainText();
  QString cut = t;
  if (maxChars_ > 0 && cut.size() > maxChars_) cut = cut.left(maxChars_);
  if (maxBytes_ > 0) cut = text::sjisLeft(cut, maxBytes_);
  if (cut == t) return;
  // What was typed beyond the limit is dropped; the caret stays at the end of what fits.
  const QSignalBlocker block(this);
  const int pos = std::min(textCursor().position(), int(cut.size()));
  setPlainText(cut);
  QTextCursor c = textCursor();
  c.setPosition(pos);
  setTextCursor(c);
  blockSignals(false);
  Q_EMIT textChanged();
}

void TLimitedMemo::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  if (modified_) {
    modified_ = false;
    Q_EMIT editingFinished();
  }
}

}  // namespace lumera
