// Japanese input as ibus (with Mozc) delivers it: composition updates, then the commit. The kana
// field in each input mode, and a composition left open when the focus moves to another field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "common/dbKanaedit.h"
#include "platform/ui/inputmethod.h"

using lumera::TDBKanaedit;

namespace {

// One message of the input method: the composition as it stands, and what it commits.
struct Im {
  QString preedit, commit;
};

void send(QWidget* w, const Im& m) {
  QList<QInputMethodEvent::Attribute> attrs;
  if (!m.preedit.isEmpty()) attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(m.preedit.size()), 1);
  QInputMethodEvent e(m.preedit, attrs);
  if (!m.commit.isEmpty()) e.setCommitString(m.commit);
  QApplication::sendEvent(w, &e);
}

void sendAll(QWidget* w, const QList<Im>& ms) {
  for (const Im& m : ms) send(w, m);
}

// A window with two fields and a memo, active, with the guard of the programs installed.
struct Form : ::testing::Test {
  QWidget window;
  TDBKanaedit* kana = new TDBKanaedit;
  QLineEdit* name = new QLineEdit;
  QPlainTextEdit* memo = new QPlainTextEdit;
  void SetUp() override {
    lumera::ui::InstallInputMethodGuard();
    auto* lay = new QVBoxLayout(&window);
    lay->addWidget(kana);
    lay->addWidget(name);
    lay->addWidget(memo);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override { qApp->removeEventFilter(lumera::ui::InputMethodGuard()); }
};

}  // namespace

TEST_F(Form, KanaFieldEndsInHalfWidthKatakanaInEveryInputMode) {
  const struct {
    const char* mode;
    QList<Im> typed;  // "yamada", as ibus sends it
  } cases[] = {
      {"hiragana",
       {{"ｙ", ""}, {"や", ""}, {"やｍ", ""}, {"やま", ""}, {"やまｄ", ""}, {"やまだ", ""}, {"", "やまだ"}}},
      {"full-width katakana",
       {{"ｙ", ""}, {"ヤ", ""}, {"ヤｍ", ""}, {"ヤマ", ""}, {"ヤマｄ", ""}, {"ヤマダ", ""}, {"", "ヤマダ"}}},
      // Each syllable is taken at once; ibus, told to drop it, commits it after an empty update.
      {"half-width katakana",
       {{"y", ""}, {"ﾔ", ""}, {"", ""}, {"", "ﾔ"}, {"m", ""}, {"ﾏ", ""}, {"", ""}, {"", "ﾏ"},
        {"d", ""}, {"ﾀﾞ", ""}, {"", ""}, {"", "ﾀﾞ"}}},
      // An input method that drops what it is told to drop.
      {"half-width katakana, no second commit", {{"y", ""}, {"ﾔ", ""}, {"m", ""}, {"ﾏ", ""}, {"d", ""}, {"ﾀﾞ", ""}}},
  };
  for (const auto& c : cases) {
    kana->clear();
    kana->setFocus();
    sendAll(kana, c.typed);
    EXPECT_EQ(kana->text(), QStringLiteral("ﾔﾏﾀﾞ")) << c.mode;
  }
  // A kanji conversion stays as converted: there is no kana to turn it into.
  kana->clear();
  sendAll(kana, {{"やまだ", ""}, {"山田", ""}, {"", "山田"}});
  EXPECT_EQ(kana->text(), QStringLiteral("山田"));
}

TEST_F(Form, ACompositionOpenWhenTheFocusMovesIsCommittedOnceWhereItWasTyped) {
  struct Move {
    const char* what;
    QWidget *from, *to;
    QString fromText, toText;
  };
  const Move moves[] = {
      {"kana field to name", kana, name, QStringLiteral("ﾔﾏﾀﾞ"), QString()},
      {"name to memo", name, memo, QStringLiteral("やまだ"), QString()},
      {"memo to name", memo, name, QStringLiteral("やまだ"), QString()},
  };
  auto text = [this](QWidget* w) {
    if (w == memo) return memo->toPlainText();
    return static_cast<QLineEdit*>(w)->text();
  };
  for (const Move& m : moves) {
    kana->clear();
    name->clear();
    memo->clear();
    m.from->setFocus();
    sendAll(m.from, {{"や", ""}, {"やま", ""}, {"やまだ", ""}});
    // A click elsewhere: Qt commits the composition into the field left, then moves the focus;
    // ibus, reset by that commit, commits it again into the field that has the focus now.
    send(m.from, {"", "やまだ"});
    m.to->setFocus(Qt::MouseFocusReason);
    sendAll(m.to, {{"", ""}, {"", "やまだ"}});
    EXPECT_EQ(text(m.from), m.fromText) << m.what;
    EXPECT_EQ(text(m.to), m.toText) << m.what;
  }

  // A composition confirmed by the user, then a new field: what is typed there is kept, even the
  // same word.
  name->clear();
  memo->clear();
  name->setFocus();
  sendAll(name, {{"やまだ", ""}, {"", "やまだ"}});
  QCoreApplication::processEvents();
  memo->setFocus(Qt::MouseFocusReason);
  send(memo, {"", "やまだ"});
  EXPECT_EQ(name->text(), QStringLiteral("やまだ"));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("やまだ"));
}

TEST_F(Form, ACompositionStillOpenWhenTheWindowClosesIsCommittedOnce) {
  // Nothing open: nothing changes.
  name->setText(QStringLiteral("山田"));
  name->setFocus();
  lumera::ui::CommitOpenComposition();
  EXPECT_EQ(name->text(), QStringLiteral("山田"));

  // A close box or Alt+F4 with "たろう" still composed: the field gets it, and ibus's second
  // commit of the same text (after an empty update) is dropped.
  sendAll(name, {{"た", ""}, {"たろ", ""}, {"たろう", ""}});
  lumera::ui::CommitOpenComposition();
  EXPECT_EQ(name->text(), QStringLiteral("山田たろう"));
  sendAll(name, {{"", ""}, {"", "たろう"}});
  EXPECT_EQ(name->text(), QStringLiteral("山田たろう"));

  // The window stayed open (the user cancelled the question): typing goes on as before, the
  // same word too.
  sendAll(name, {{"たろう", ""}, {"", "たろう"}});
  EXPECT_EQ(name->text(), QStringLiteral("山田たろうたろう"));

  // The window's question box takes the focus before ibus's second commit reaches the field.
  sendAll(name, {{"はな", ""}});
  lumera::ui::CommitOpenComposition();
  memo->setFocus(Qt::OtherFocusReason);
  sendAll(name, {{"", ""}, {"", "はな"}});
  EXPECT_EQ(name->text(), QStringLiteral("山田たろうたろうはな"));
  EXPECT_EQ(memo->toPlainText(), QString());
}
