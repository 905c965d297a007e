#include "common/dbKanaedit.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

#include "platform/text/kana.h"

namespace lumera {

TDBKanaedit::TDBKanaedit(QWidget* parent) : QLineEdit(parent) {
  // Connected before any owner's handler, so that a byte limit sees the converted text.
  connect(this, &QLineEdit::textEdited, this, &TDBKanaedit::convertEdited);
}

bool TDBKanaedit::isHalfWidthKatakana(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c.unicode() < 0xFF61 || c.unicode() > 0xFF9F) return false;
  return true;
}

void TDBKanaedit::inputMethodEvent(QInputMethodEvent* e) {
  inInputMethodEvent_ = true;
  const QString preedit = e->preeditString();
  QString raw = e->commitString();
  if (!echo_.isEmpty() && preedit.isEmpty()) {
    // Told to drop a composition it had shown, ibus commits it instead (after an empty update):
    // that text is here already.
    if (raw == echo_) {
      raw.clear();
      echo_.clear();
    } else if (!raw.isEmpty()) {
      echo_.clear();
    }
  } else {
    echo_.clear();
  }
  const QString commit = text::toHalfWidthKatakana(raw);
  if (!isHalfWidthKatakana(preedit)) {
    if (commit == e->commitString()) {
      QLineEdit::inputMethodEvent(e);
    } else {
      QInputMethodEvent converted(preedit, e->attributes());
      converted.setCommitString(commit, e->replacementStart(), e->replacementLength());
      QLineEdit::inputMethodEvent(&converted);
    }
    inInputMethodEvent_ = false;
    return;
  }
  // A half-width composition is taken as typed, after what the event commits itself, and the
  // input method is told to drop it. Asking it to commit instead makes ibus send the
  // composition twice (Qt's plugin sends it, and ibus again after the reset), the second time
  // in front of the next syllable.
  QInputMethodEvent taken(QString(), {});
  taken.setCommitString(commit + preedit, e->replacementStart(), e->replacementLength());
  QLineEdit::inputMethodEvent(&taken);
  inInputMethodEvent_ = false;
  echo_ = preedit;
  QGuiApplication::inputMethod()->reset();
}

// Pasted or dropped text; what the input method commits is converted on its way in.
void TDBKanaedit::convertEdited() {
  if (inInputMethodEvent_) return;
  const QString t = text();
  const QString converted = text::toHalfWidthKatakana(t);
  if (converted == t) return;
  const int cursor = int(text::toHalfWidthKatakana(t.left(cursorPosition())).size());
  setText(converted);
  setCursorPosition(cursor);
}

}  // namespace lumera
