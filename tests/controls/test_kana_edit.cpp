// Half-width katakana compositions are committed as they are typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>

#include "common/dbKanaedit.h"

using lumera::TDBKanaedit;

namespace {

// Sends one input method event straight to the widget. The cursor attribute is put at the end of
// the preedit only when there is a preedit. An empty commit leaves the event's commit string
// unset.
void compose(QWidget* w, const QString& preedit, const QString& commit = {}) {
  QList<QInputMethodEvent::Attribute> attrs;
  if (!preedit.isEmpty())
    attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1);
  QInputMethodEvent e(preedit, attrs);
  if (!commit.isEmpty()) e.setCommitString(commit);
  QApplication::sendEvent(w, &e);
}

}  // namespace

// Each case gets a fresh edit, so nothing is carried over from the case before. In "commit part
// comes first", the committed "ﾃ" goes in before the preedit "ｽ". That preedit is all half-width
// katakana, so it is taken at once, giving "ﾃｽ".
TEST(DBKanaedit, CommitsOnlyHalfWidthKatakanaCompositions) {
  struct Case {
    const char* what;
    QString preedit;
    QString commit;
    QString text;  // committed text afterwards
  };
  const Case cases[] = {
      {"half-width syllable", QStringLiteral("ｶ"), {}, QStringLiteral("ｶ")},
      {"voiced syllable (two characters)", QStringLiteral("ｶﾞ"), {}, QStringLiteral("ｶﾞ")},
      {"commit part comes first", QStringLiteral("ｽ"), QStringLiteral("ﾃ"), QStringLiteral("ﾃｽ")},
      {"full-width kana waits", QStringLiteral("か"), {}, QString()},
      {"mixed composition waits", QStringLiteral("ｶか"), {}, QString()},
      {"latin composition waits", QStringLiteral("ka"), {}, QString()},
  };
  for (const auto& c : cases) {
    TDBKanaedit edit;
    compose(&edit, c.preedit, c.commit);
    EXPECT_EQ(edit.text(), c.text) << c.what;
  }
}

TEST(DBKanaedit, TypingAKanaNameSyllableBySyllable) {
  TDBKanaedit edit;
  // None of the three events carries a commit string. Each syllable reaches the text only because
  // its composition is half-width katakana.
  for (const QString& s : {QStringLiteral("ﾔ"), QStringLiteral("ﾏ"), QStringLiteral("ﾀﾞ")}) compose(&edit, s);
  EXPECT_EQ(edit.text(), QStringLiteral("ﾔﾏﾀﾞ"));

  // A full-width composition stays open until the user commits it.
  compose(&edit, QStringLiteral("たろう"));
  EXPECT_EQ(edit.text(), QStringLiteral("ﾔﾏﾀﾞ"));
  // An empty preedit with a commit closes the open "たろう" composition and appends only the
  // committed "太郎".
  compose(&edit, QString(), QStringLiteral("太郎"));
  EXPECT_EQ(edit.text(), QStringLiteral("ﾔﾏﾀﾞ太郎"));
}
