#include "common/dbKanaedit.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

namespace lumera {

TDBKanaedit::TDBKanaedit(QWidget* parent) : QLineEdit(parent) {}

bool TDBKanaedit::isHalfWidthKatakana(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c.unicode() < 0xFF61 || c.unicode() > 0xFF9F) return false;
  return true;
}

void TDBKanaedit::inputMethodEvent(QInputMethodEvent* e) {
  if (committing_) {
    // The input method answering our commit request with the composition as committed text.
    if (!e->commitString().isEmpty()) imCommitted_ = true;
    QLineEdit::inputMethodEvent(e);
    return;
  }
  const QString preedit = e->preeditString();
  if (!isHalfWidthKatakana(preedit)) {
    QLineEdit::inputMethodEvent(e);
    return;
  }
  // What the event commits itself comes first, without the composition.
  QInputMethodEvent head(QString(), {});
  head.setCommitString(e->commitString(), e->replacementStart(), e->replacementLength());
  QLineEdit::inputMethodEvent(&head);

  // Ask the input method to commit its composition, so its own state is cleared too. A real
  // input method answers at once with a commit event; without one (or when it does not
  // answer) the composition is committed here.
  committing_ = true;
  imCommitted_ = false;
  QGuiApplication::inputMethod()->commit();
  committing_ = false;
  if (!imCommitted_) {
    QInputMethodEvent tail(QString(), {});
    tail.setCommitString(preedit);
    QLineEdit::inputMethodEvent(&tail);
  }
}

}  // namespace lumera
