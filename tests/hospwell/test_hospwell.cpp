// The basic information program: what the window loads, the checks and limits of its fields,
// when closing writes the master and when it does not, a save that fails, and the plan printout
// that shows what was saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "careplot/print/LM_KKPrint.h"
#include "common/LMKangoRizirer.h"
#include "hospwell/LM_KihonInfo.h"
#include "hospwell/MainKihon.h"
#include "platform/db/db.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fields.h"
#include "platform/ui/inputmethod.h"
#include "tests/print/printtools.h"
#include "tests/support/holding_testing.h"
#include "tests/support/masterwindow_testing.h"
#include "tests/support/testenv.h"
#include "tests/support/widget_testing.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using ui::Answer;

namespace {

// Table name handed to the holding child in the failed-load test, so that the child locks the
// master table itself and not the work copy.
const QString kMaster = QStringLiteral("M_基本情報");

// One master row as its three texts. The defaulted equality lets EXPECT_EQ compare single rows and
// whole lists of rows.
struct Hospital {
  QString name, tel, naisen;
  bool operator==(const Hospital&) const = default;
};

// Lets gtest print a row that fails a comparison as name/tel/naisen, for example "A/03/45".
std::ostream& operator<<(std::ostream& os, const Hospital& h) {
  return os << h.name.toStdString() << "/" << h.tel.toStdString() << "/" << h.naisen.toStdString();
}

// Another program that has a table open exclusively (a pack, a replacement) until killed.
LUMERA_CHILD_MODE("kihon-hold-exclusive", [](const QStringList& a) { return test::holdTableUntilKilled(a, true); });

// Fixture for the basic information window opened with the argument list {"hospwell"}. The helpers
// seed and read the master through the fixture's connection m, and read what bin has recorded once
// a window has finished.
struct KihonWindow : test::MasterWindowFixture<TFormKihonInfoMainte> {
  KihonWindow() : MasterWindowFixture({"hospwell"}) {}
  // One INSERT per row, in list order. The window is expected to show the first row inserted.
  void addHospitals(const QList<Hospital>& rows) {
    for (const Hospital& h : rows)
      m.exec("INSERT INTO \"M_基本情報\" (\"病院名\", \"電話番号\", \"内線\") VALUES (?, ?, ?)", {h.name, h.tel, h.naisen});
  }
  // Reads every row back in rowid order, which is insertion order. Tests can then check that a
  // save left exactly one row, and which one.
  QList<Hospital> master() {
    QList<Hospital> out;
    for (const QVariantList& r : m.query("SELECT \"病院名\", \"電話番号\", \"内線\" FROM \"M_基本情報\" ORDER BY rowid").data)
      out << Hospital{r[0].toString(), r[1].toString(), r[2].toString()};
    return out;
  }
  // The master's file as it is on disk: any write changes it.
  QByteArray masterFile() const {
    QFile f(inst.dataDir() + "/M_基本情報.db");
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The last-modified time in milliseconds is appended so that a write that leaves the bytes
    // unchanged still changes the result. A file that cannot be opened gives an empty array, and
    // two empty results compare equal.
    return f.readAll() + QByteArray::number(QFileInfo(f).lastModified().toMSecsSinceEpoch());
  }
  // Fields in the same order as Hospital, so the result compares directly with a seeded row.
  Hospital shown() const { return {w->DBEditByoinName->text(), w->DBEditTelNO->text(), w->DBEditNaisenNO->text()}; }
  // The user replaces a field's text, as typing does.
  void retype(QLineEdit* e, const QString& text) {
    // Focus comes first so that the typed keys reach this edit. Selecting all and deleting clears
    // the old text. An empty text leaves the field cleared and types nothing.
    e->setFocus();
    e->selectAll();
    e->del();
    if (!text.isEmpty()) test::typeInto(e, text);
  }
  // Tests count these lines to see how many times finished windows started the recorded program;
  // waitLaunched blocks until bin reports.
  QStringList launched() const { return bin.markerLines(); }
  QStringList waitLaunched() const { return bin.waitForMarker(); }
};

}  // namespace

// Three rows are seeded. The window must show the first, and after a save the master must hold
// only that row, with the edits applied.
TEST_F(KihonWindow, OpensOnTheFirstRecordAndASaveLeavesOnlyTheEditedRecord) {
  addHospitals({{"ルメラ記念病院", "03-5555-0123", "4501"}, {"古い病院", "00", "01"}, {"もう一つ", "11", "12"}});
  open();
  EXPECT_EQ(w->windowTitle(), "Lumera 基本情報マスタメンテナンス");
  EXPECT_EQ(w->size(), QSize(829, 350));
  // The window is built without the close-button hint in its title bar.
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(w->BitBtnHelp->isVisible());
  EXPECT_EQ(w->BitBtnSaveEnd->text(), "  保存して終了");
  EXPECT_EQ(w->BitBtnCancelEnd->text(), "  キャンセル");
  EXPECT_EQ(shown(), (Hospital{"ルメラ記念病院", "03-5555-0123", "4501"}));
  // Loading the record by itself counts as no change.
  EXPECT_EQ(w->ChangeCount(), 0);
  // The name takes Japanese input, the numbers do not.
  EXPECT_TRUE(ui::TakesInputMethod(w->DBEditByoinName));
  EXPECT_FALSE(ui::TakesInputMethod(w->DBEditTelNO));
  EXPECT_FALSE(ui::TakesInputMethod(w->DBEditNaisenNO));

  // Only the name and the extension change, so the saved row keeps the phone number 03-5555-0123.
  retype(w->DBEditByoinName, "ルメラ総合病院");
  retype(w->DBEditNaisenNO, "4502");
  // Enter is 保存して終了.
  QTest::keyClick(w->DBEditNaisenNO, Qt::Key_Return);
  // Polls for up to 10 s, processing events, until the window reports that it has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->Finished(); }, 10000));
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join('|').toStdString();
  // The second and third seeded rows are gone, not just the first one rewritten.
  EXPECT_EQ(master(), (QList<Hospital>{{"ルメラ総合病院", "03-5555-0123", "4502"}}));
  // Exactly one recorded launch after the window finishes.
  EXPECT_EQ(waitLaunched(), QStringList{"lumera|0|"});
}

TEST_F(KihonWindow, SaveWithoutAChangeWritesNothingAndCancelThrowsTheChangesAway) {
  addHospitals({{"ルメラ記念病院", "03-5555-0123", "4501"}, {"古い病院", "00", "01"}});
  // Taken before the window opens, so a write made while opening would also show as a difference.
  const QByteArray before = masterFile();
  open();
  // With nothing changed, the save finishes at once with no dialog, so no waiting is needed.
  w->BitBtnSaveEnd->click();
  ASSERT_TRUE(w->Finished());
  EXPECT_TRUE(dialogs.shown().isEmpty());
  // Nothing saved: even the second record stays.
  EXPECT_EQ(masterFile(), before);
  EXPECT_EQ(waitLaunched(), QStringList{"lumera|0|"});

  // キャンセル and Esc after a change: the master stays as it was.
  const std::function<void(TFormKihonInfoMainte*)> ends[] = {
      [](TFormKihonInfoMainte* f) { f->BitBtnCancelEnd->click(); },
      [](TFormKihonInfoMainte* f) { QTest::keyClick(f->DBEditTelNO, Qt::Key_Escape); }};
  // The save above already recorded one launch, so after round n there must be n+1 lines.
  int n = 1;
  for (const auto& end : ends) {
    SCOPED_TRACE(n);
    open();
    retype(w->DBEditTelNO, "099-000-0000");
    // Guards the test: if the retype did not count as a change, ending without a save would prove
    // nothing.
    ASSERT_GT(w->ChangeCount(), 0);
    end(w.get());
    ASSERT_TRUE(w->Finished());
    EXPECT_EQ(masterFile(), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return launched().size() == n + 1; }, 5000)) << launched().join('|').toStdString();
    ++n;
  }
  EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(KihonWindow, AnEmptiedFieldIsNamedFocusedAndKeepsTheWindowOpen) {
  addHospitals({{"ルメラ記念病院", "03-5555-0123", "4501"}});
  const QByteArray before = masterFile();
  // The object name of the edit to empty, and the exact error expected for it. Each round reopens
  // the window from the unchanged master, so only one field is ever empty.
  struct Case {
    const char* emptied;
    const char* message;
  } cases[] = {{"DBEditNaisenNO", "内線番号を入力してください"},
               {"DBEditTelNO", "電話番号を入力してください"},
               {"DBEditByoinName", "病院名を入力してください"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emptied);
    open();
    // Looked up by object name, so these strings must match the window's child object names.
    auto* edit = w->findChild<QLineEdit*>(QString::fromUtf8(c.emptied));
    ASSERT_TRUE(edit);
    retype(edit, "");
    // Cleared so that only the message from this save is counted.
    dialogs.clear();
    w->BitBtnSaveEnd->click();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(dialogs.lastText(), QString::fromUtf8(c.message));
    EXPECT_FALSE(w->Finished());
    EXPECT_TRUE(w->isVisible());
    // The refused save moves the focus to the emptied field.
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(masterFile(), before);
    // Cancelling afterwards is not taken for a save.
    dialogs.clear();
    w->BitBtnCancelEnd->click();
    EXPECT_TRUE(w->Finished());
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(masterFile(), before);
  }
  // One launch per cancelled round, three in all.
  EXPECT_TRUE(QTest::qWaitFor([&] { return launched().size() == 3; }, 5000));
}

// Each step fills one more field and saves. The expected message names the first field still
// empty, in the order name, phone, extension. The first step fills nothing, so the save is tried
// with all three fields empty.
TEST_F(KihonWindow, AnEmptyMasterOpensEmptyAndNeedsAllThreeFields) {
  open();
  EXPECT_EQ(shown(), Hospital{});
  const struct {
    const char* field;
    const char* text;
    const char* next;  // what the next save asks for, "" when it saves
  } steps[] = {{nullptr, nullptr, "病院名を入力してください"},
               {"DBEditByoinName", "みなと中央病院", "電話番号を入力してください"},
               {"DBEditTelNO", "045-222-3333", "内線番号を入力してください"},
               {"DBEditNaisenNO", "120", ""}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.next);
    if (s.field) retype(w->findChild<QLineEdit*>(QString::fromUtf8(s.field)), QString::fromUtf8(s.text));
    dialogs.clear();
    w->BitBtnSaveEnd->click();
    // A non-empty expected text means the save is refused; an empty one means it goes through.
    if (*s.next) {
      EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(s.next)});
      EXPECT_FALSE(w->Finished());
      // A refused save must write nothing, not even a partial row.
      EXPECT_TRUE(master().isEmpty());
    } else {
      EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join('|').toStdString();
      EXPECT_TRUE(w->Finished());
    }
  }
  EXPECT_EQ(master(), (QList<Hospital>{{"みなと中央病院", "045-222-3333", "120"}}));
  EXPECT_EQ(waitLaunched(), QStringList{"lumera|0|"});
}

// Each case clears the field, then types or pastes, and checks what the field keeps. The fields
// are not reset between cases, so the last values left in each field are what the final save
// writes.
TEST_F(KihonWindow, FieldsHoldNoMoreBytesThanTheMaster) {
  open();
  const struct {
    const char* field;
    QString typed;
    QString kept;
  } cases[] = {
      {"DBEditTelNO", "0123456789-0123456789-99", "0123456789-012345678"},  // 20 bytes
      {"DBEditNaisenNO", "12345678901234", "1234567890"},                   // 10 bytes
      // Full-width digits from another document become the digits they are, one byte each.
      {"DBEditTelNO", QStringLiteral("０３－５５５５－０１２３"), "03-5555-0123"},
      {"DBEditNaisenNO", QStringLiteral("１２３４５６７８９０１２"), "1234567890"},
      // 60 bytes: 30 full-width characters.
      {"DBEditByoinName", QString(31, QChar(0x75C5)), QString(30, QChar(0x75C5))},
      {"DBEditByoinName", QString(29, QChar(0x75C5)) + "AB", QString(29, QChar(0x75C5)) + "AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    auto* e = w->findChild<QLineEdit*>(QString::fromUtf8(c.field));
    e->setFocus();
    e->selectAll();
    e->del();
    // ASCII input is sent as keystrokes; other text is inserted whole, as a paste would be.
    if (c.typed.front().unicode() < 0x80)
      QTest::keyClicks(e, c.typed);
    else
      e->insert(c.typed);  // pasted
    // Full-width characters count two bytes each here. So 31 of them are cut to 30 (60 bytes),
    // while 29 of them plus "AB" (58 + 2 = 60 bytes) is kept whole.
    EXPECT_EQ(e->text(), c.kept);
  }
  // What the fields hold is what the master gets.
  retype(w->DBEditTelNO, "");
  // The overlong phone number is typed again so that the save has to write the cut-down
  // 20-character value. The name and the extension keep what the last cases left: 29 full-width
  // characters plus "AB", and "1234567890".
  QTest::keyClicks(w->DBEditTelNO, "0123456789-0123456789-99");
  w->BitBtnSaveEnd->click();
  ASSERT_TRUE(w->Finished()) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(master(), (QList<Hospital>{{QString(29, QChar(0x75C5)) + "AB", "0123456789-012345678", "1234567890"}}));
  EXPECT_EQ(waitLaunched(), QStringList{"lumera|0|"});
}

TEST_F(KihonWindow, AFailedSaveKeepsTheMasterAndAsksWhetherToClose) {
  addHospitals({{"ルメラ記念病院", "03-5555-0123", "4501"}, {"古い病院", "00", "01"}});
  const QList<Hospital> before = master();
  open();
  retype(w->DBEditByoinName, "ルメラ新病院");
  // The master cannot be written: SQLite finds a folder where its journal goes.
  const QString journal = inst.dataDir() + "/M_基本情報.db-journal";
  // Must succeed, or the failure below would not be forced. rmdir later removes it again, which
  // needs the folder to still be empty.
  ASSERT_TRUE(QDir().mkdir(journal));
  // No means the window stays open after the error.
  dialogs.answerNext(Answer::No);
  w->BitBtnSaveEnd->click();
  ASSERT_EQ(dialogs.shown().size(), 1);
  const QString asked = dialogs.lastText();
  EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
  EXPECT_EQ(dialogs.shown()[0].buttons, ui::Buttons::YesNo);
  // The text between this start and the end checked next carries the error detail, so only its
  // frame is compared.
  EXPECT_TRUE(asked.startsWith("基本情報マスタ：保存エラー（")) << asked.toStdString();
  EXPECT_TRUE(asked.endsWith("（基本情報マスタは保存前のままです））\n処理を終了し画面を閉じますか？")) << asked.toStdString();
  EXPECT_FALSE(w->Finished());
  // Nothing is launched while the window stays open.
  EXPECT_TRUE(launched().isEmpty());

  // Once the master can be written again, the next save goes through.
  ASSERT_TRUE(QDir().rmdir(journal));
  EXPECT_EQ(master(), before);
  dialogs.clear();
  w->BitBtnSaveEnd->click();
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join('|').toStdString();
  ASSERT_TRUE(w->Finished());
  EXPECT_EQ(master(), (QList<Hospital>{{"ルメラ新病院", "03-5555-0123", "4501"}}));

  // Yes closes without the changes.
  open();
  retype(w->DBEditNaisenNO, "9999");
  ASSERT_TRUE(QDir().mkdir(journal));
  dialogs.clear();
  dialogs.answerNext(Answer::Yes);
  w->BitBtnSaveEnd->click();
  EXPECT_EQ(dialogs.shown().size(), 1) << dialogs.texts().join('|').toStdString();
  EXPECT_TRUE(w->Finished());
  ASSERT_TRUE(QDir().rmdir(journal));
  EXPECT_EQ(master(), (QList<Hospital>{{"ルメラ新病院", "03-5555-0123", "4501"}}));
  // Two launches: one from the successful save, one from the close on Yes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return launched().size() == 2; }, 5000));
}

TEST_F(KihonWindow, TheCloseBoxAfterTypingAsksWhetherToSaveTheChanges) {
  addHospitals({{"ルメラ記念病院", "03-5555-0123", "4501"}});
  // Cancel keeps the window open and leaves the master untouched; No closes without saving; Yes
  // saves all three fields and closes. One row is seeded, so the master always holds exactly one
  // row.
  const struct {
    Answer answer;
    bool closes;
    Hospital after;
  } cases[] = {
      {Answer::Cancel, false, {"ルメラ記念病院", "03-5555-0123", "4501"}},
      {Answer::No, true, {"ルメラ記念病院", "03-5555-0123", "4501"}},
      {Answer::Yes, true, {"新しい病院", "03-1111-2222", "77"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.answer));
    open();
    retype(w->DBEditByoinName, "新しい病院");
    retype(w->DBEditTelNO, "03-1111-2222");
    retype(w->DBEditNaisenNO, "77");
    dialogs.clear();
    dialogs.answerNext(c.answer);
    w->close();
    ASSERT_EQ(dialogs.shown().size(), 1) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Confirmation);
    EXPECT_EQ(dialogs.shown()[0].buttons, ui::Buttons::YesNoCancel);
    EXPECT_EQ(dialogs.lastText(), "文書は更新されています。保存しますか？");
    EXPECT_EQ(w->Finished(), c.closes);
    EXPECT_EQ(master(), QList<Hospital>{c.after});
  }
  // Closed without a change, nothing is asked.
  open();
  dialogs.clear();
  w->close();
  EXPECT_TRUE(w->Finished());
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(KihonWindow, ANameStillComposedWhenTheCloseBoxIsUsedIsSavedWithTheRest) {
  addHospitals({{"ルメラ記念病院", "03-5555-0123", "4501"}});
  // The guard is installed before the window opens; it is taken off the application's event
  // filters once the close has been handled.
  ui::InstallInputMethodGuard();
  open();
  // Emptied first, so the only name text left is the composition sent next.
  retype(w->DBEditByoinName, "");
  // "新病院" converted and still composing, as ibus shows it, when Alt+F4 comes.
  QInputMethodEvent composing(QStringLiteral("新病院"), {});
  QApplication::sendEvent(w->DBEditByoinName, &composing);
  dialogs.answerNext(Answer::Yes);
  w->close();
  qApp->removeEventFilter(ui::InputMethodGuard());
  ASSERT_EQ(dialogs.shown().size(), 1) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(dialogs.lastText(), "文書は更新されています。保存しますか？");
  EXPECT_TRUE(w->Finished());
  EXPECT_EQ(master(), (QList<Hospital>{{"新病院", "03-5555-0123", "4501"}}));
}

TEST_F(KihonWindow, AFailedLoadShowsNoEarlierRecordAndNothingTypedIsSaved) {
  addHospitals({{"ルメラ記念病院", "03-5555-0123", "4501"}});
  // What an earlier session left in the work copy.
  m.exec("INSERT INTO \"WK_基本情報\" (\"病院名\", \"電話番号\", \"内線\") VALUES ('古い作業', '00', '01')");
  {
    // The child locks the master for the whole of the window's load. It is killed and waited for
    // before the checks, so the master can be read again.
    auto child = test::startHolding("kihon-hold-exclusive", {inst.dataDir(), kMaster});
    open();
    child->kill();
    child->waitForFinished();
  }
  ASSERT_EQ(dialogs.shown().size(), 1) << dialogs.texts().join('|').toStdString();
  EXPECT_TRUE(dialogs.lastText().startsWith("基本情報表示エラー：\n基本情報マスタを読み込めませんでした。"))
      << dialogs.lastText().toStdString();
  // The leftover work-copy row is not shown.
  EXPECT_EQ(shown(), (Hospital{}));
  EXPECT_TRUE(w->DBEditByoinName->isReadOnly());
  EXPECT_FALSE(w->BitBtnSaveEnd->isEnabled());
  // The leftover row is gone from the work copy, so nothing from the earlier session remains to be
  // saved.
  EXPECT_EQ(m.query("SELECT count(*) FROM \"WK_基本情報\"").value(0, 0).toInt(), 0);
  // The data module refuses the save whoever asks.
  EXPECT_EQ(w->LMCKihonInfo()->SaveWorkToMaster(), -1);
  dialogs.clear();
  w->close();
  EXPECT_TRUE(w->Finished());
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(master(), (QList<Hospital>{{"ルメラ記念病院", "03-5555-0123", "4501"}}));
}

TEST_F(KihonWindow, TheWorkCopyIsHeldWhileTheWindowIsOpen) {
  open();
  // The nightly backup empties work tables; one that a program holds is left alone.
  const db::Location data = inst.data();
  EXPECT_THROW(data.empty("WK_基本情報"), db::Error);
  w->BitBtnCancelEnd->click();
  // The table is emptied again only after the window has been destroyed.
  w.reset();
  EXPECT_NO_THROW(data.empty("WK_基本情報"));
  EXPECT_EQ(waitLaunched(), QStringList{"lumera|0|"});
}

TEST(KihonPrint, ThePlanPrintoutShowsWhatWasSaved) {
  // A fresh installation whose master already holds a record, which the window shows on opening.
  test::TempInstall inst(true);
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  test::PrivateRuntime rt;
  test::StandInFolder bin;
  bin.addRecorder("lumera");
  ui::ScriptedDialogs dialogs;
  {
    TFormKihonInfoMainte w(QStringList{"hospwell"});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.DBEditByoinName->text(), "ルメラ記念病院");
    // Values are set directly rather than typed; the save still writes them.
    w.DBEditByoinName->setText("みなと中央病院");
    w.DBEditTelNO->setText("045-222-3333");
    w.DBEditNaisenNO->setText("7788");
    w.BitBtnSaveEnd->click();
    ASSERT_TRUE(w.Finished()) << dialogs.texts().join('|').toStdString();
  }
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|0|"});
  TLMKK kk;
  ASSERT_EQ(kk.OpenOrgtoWKKK("0001001_1"), 0) << kk.ErrMsg.toStdString();
  QTemporaryDir out;
  TLMCKKPrint p;
  // The printout goes to a PDF in a temporary folder, so its text can be searched afterwards.
  p.Output = report::Output{report::Destination::Pdf, out.filePath("plan.pdf"), nullptr};
  ASSERT_EQ(p.PrintKanjaA4(), 0) << p.ErrMsg.toStdString();
  const QString text = test::pdfText(p.Output.pdfFile);
  for (const char* e : {"みなと中央病院", "TEL 045-222-3333", "7788"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(e))) << e << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains("ルメラ記念病院"));
}
