// The patient program's windows: the list window in both modes, the input window, the selection
// handshake seen from the patient program's side of the channel, and the list's print preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "common/InterProcText.h"
#include "common/LM_Kanja.h"
#include "common/dbKanaedit.h"
#include "common/dbgridSC.h"
#include "platform/report/output_dialog.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fields.h"
#include "rosterly/KanjaInp.h"
#include "rosterly/LM_KanjaList.h"
#include "rosterly/MainKanjaMaintenance.h"
#include "tests/rosterly/rosterly_testing.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using test::addPatient;
using test::patientRow;
using test::patientTable;
using test::str;
using ui::Answer;
using ui::MsgKind;

namespace {

const QStringList kNormal{"rosterly"};
const QStringList kSelect{"rosterly", "SEL"};

// Shows a window and makes it the active one, so that focus moves as it does for a user.
void showActive(QWidget& w) {
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Runs fn on the input window as soon as the main window has opened it.
void onInputWindow(std::function<void(TFormKanjaInput&)> fn) {
  QTimer::singleShot(0, [fn] {
    auto* input = qobject_cast<TFormKanjaInput*>(QApplication::activeModalWidget());
    ASSERT_TRUE(input);
    fn(*input);
    if (input->isVisible()) input->reject();
  });
}

void typeInto(QLineEdit* e, const QString& text) {
  e->setFocus(Qt::TabFocusReason);
  e->selectAll();
  QInputMethodEvent ime;
  ime.setCommitString(text);
  QApplication::sendEvent(e, &ime);
}

}  // namespace

class RosterlyWindows : public ::testing::Test {
 protected:
  explicit RosterlyWindows(bool demo = true) : inst_(demo) {}
  void SetUp() override {
    ASSERT_TRUE(inst_.ok()) << str(inst_.error());
    bin_.addRecorder("lumera");
  }
  QString channelText() { return reader_.Text(); }

  test::PrivateRuntime rt_;
  test::TempInstall inst_;
  test::StandInFolder bin_;
  ui::ScriptedDialogs dialogs_;
  db::Connection conn_{inst_.data()};
  TInterProcText reader_;
};

class RosterlyEmpty : public RosterlyWindows {
 protected:
  RosterlyEmpty() : RosterlyWindows(false) {}
};

TEST_F(RosterlyWindows, NormalAndSelectionLook) {
  const struct {
    QStringList args;
    const char *title, *caption;
    bool selectionPanel;
    QPushButton* TK_main::*defaultButton;
    QColor colour;
  } cases[] = {
      {kNormal, "患者マスタメンテナンス", "Lumera 患者マスタメンテナンス", false, &TK_main::BitBtnModify,
       QApplication::palette().color(QPalette::ToolTipBase)},
      {kSelect, "看護計画作成 患者選択", "Lumera 看護計画作成 患者選択", true, &TK_main::BitBtnSelect,
       QColor(219, 252, 218)},
      // The word counts only when spelt exactly.
      {{"rosterly", "sel"}, "患者マスタメンテナンス", "Lumera 患者マスタメンテナンス", false, &TK_main::BitBtnModify,
       QApplication::palette().color(QPalette::ToolTipBase)},
  };
  for (const auto& c : cases) {
    TK_main w(c.args);
    w.show();
    const std::string mode = str(c.args.join(' '));
    EXPECT_EQ(str(w.LabelTitle->text()), c.title) << mode;
    EXPECT_EQ(str(w.windowTitle()), c.caption) << mode;
    EXPECT_EQ(w.GroupBoxKanjaSelect->isVisible(), c.selectionPanel) << mode;
    EXPECT_EQ(w.BitBtnSelect->isVisible(), c.selectionPanel) << mode;
    EXPECT_EQ(w.BitBtnCancel->isVisible(), c.selectionPanel) << mode;
    EXPECT_EQ(w.BitBtnEnd->isVisible(), !c.selectionPanel) << mode;
    EXPECT_TRUE((w.*c.defaultButton)->isDefault()) << mode;
    EXPECT_EQ(w.BitBtnModify->isDefault(), !c.selectionPanel) << mode;
    EXPECT_EQ(w.palette().color(QPalette::Window), c.colour) << mode;
    // New, modify and print stay in both modes.
    EXPECT_TRUE(w.BitBtnNew->isVisible() && w.BitBtnModify->isVisible() && w.BitBtnPrint->isVisible()) << mode;
    EXPECT_EQ(w.List()->RecordCount(), 5) << mode;
    EXPECT_EQ(str(w.EditSortBtn->text()), "BitBtnSortKanjaNO") << mode;
  }
  EXPECT_TRUE(dialogs_.shown().isEmpty()) << str(dialogs_.texts().join('\n'));
}

TEST_F(RosterlyWindows, GridShowsTheListColumnsAndEnterMovesToTheNextColumn) {
  TK_main w(kNormal);
  showActive(w);
  TKanjaListModel* m = w.List()->model();
  QStringList shown;
  for (int v = 0; v < m->columnCount(); ++v) {
    const int col = w.DBGrid1->horizontalHeader()->logicalIndex(v);
    if (!w.DBGrid1->isColumnHidden(col)) shown << m->headerData(col, Qt::Horizontal).toString();
  }
  EXPECT_EQ(str(shown.join(',')), "患者番号,氏名,カナ氏名,生年月日,担当医師,担当看護師");
  EXPECT_EQ(str(m->data(m->index(0, m->fieldColumn("生年月日_和暦"))).toString()), "昭33/04/12");

  // From カナ氏名 the hidden 性別 is passed over.
  w.DBGrid1->setFocus();
  w.DBGrid1->setCurrentIndex(m->index(1, m->fieldColumn("カナ氏名")));
  QTest::keyClick(w.DBGrid1, Qt::Key_Return);
  EXPECT_EQ(w.DBGrid1->currentIndex().column(), m->fieldColumn("生年月日_和暦"));
  EXPECT_EQ(w.DBGrid1->currentIndex().row(), 1);
  EXPECT_EQ(w.List()->CurrentRow(), 1);
  EXPECT_TRUE(dialogs_.shown().isEmpty());
}

TEST_F(RosterlyWindows, ChoosingAPatientWritesItsNumberToTheChannel) {
  TK_main w(kSelect);
  w.show();
  w.List()->LocateKanja("0001003");

  // No: the program stays and the channel stays empty.
  dialogs_.answerNext(Answer::No);
  w.BitBtnSelect->click();
  ASSERT_EQ(dialogs_.shown().size(), 1);
  EXPECT_EQ(dialogs_.shown()[0].kind, MsgKind::Confirmation);
  EXPECT_EQ(str(dialogs_.lastText()), "下記の患者を選択しました。よろしいですか？\r\r【0001003:鈴木 一郎】");
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(str(channelText()), "");

  // Yes (a double-click asks the same): the number is handed over and the program ends.
  dialogs_.answerNext(Answer::Yes);
  w.DBGrid1DblClick();
  EXPECT_EQ(dialogs_.shown().size(), 2);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(str(channelText()), "0001003\r\n");
  // The plan program is waiting: the launcher is not started.
  EXPECT_TRUE(bin_.markerLines().isEmpty());
}

TEST_F(RosterlyWindows, ClosingTheSelectionHandsBackNothing) {
  TK_main w(kSelect);
  w.show();
  reader_.SetText("0001005");  // whatever the region held before
  w.BitBtnCancel->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(str(channelText()), "");
  EXPECT_TRUE(dialogs_.shown().isEmpty());
  EXPECT_TRUE(bin_.markerLines().isEmpty());
}

TEST_F(RosterlyWindows, EndInNormalModeStartsTheLauncher) {
  TK_main w(kNormal);
  w.show();
  w.BitBtnEnd->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(bin_.waitForMarker(), QStringList{"lumera|0|"});
  EXPECT_EQ(str(channelText()), "");
  EXPECT_TRUE(dialogs_.shown().isEmpty());
}

TEST_F(RosterlyEmpty, SelectionWithAnEmptyListOffersNothingToChoose) {
  TK_main w(kSelect);
  w.show();
  EXPECT_EQ(w.List()->RecordCount(), 0);
  EXPECT_FALSE(w.BitBtnSelect->isEnabled());
  EXPECT_FALSE(w.BitBtnModify->isEnabled());
  EXPECT_TRUE(w.BitBtnNew->isEnabled());
  w.DBGrid1DblClick();
  EXPECT_TRUE(dialogs_.shown().isEmpty());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(str(channelText()), "");
}

TEST_F(RosterlyWindows, NewPatientIsShownInTheLastOrderAndBecomesCurrent) {
  TK_main w(kNormal);
  w.show();
  w.BitBtnSortKana->click();
  EXPECT_EQ(str(w.EditSortBtn->text()), "BitBtnSortKana");

  onInputWindow([](TFormKanjaInput& in) {
    typeInto(in.DBEditKanjaCD, "0000999");
    typeInto(in.DBEditKana, "ｽｽﾞｷ ｼﾞﾛｳ");
    typeInto(in.DBEditShimei, "鈴木 次郎");
    in.SetEraIndex(3);
    typeInto(in.nen, "07");
    typeInto(in.tuki, "03");
    typeInto(in.hi, "05");
    in.BitBtnUpdate->click();
  });
  w.BitBtnNew->click();

  EXPECT_EQ(str(dialogs_.texts().join('|')), "この患者データを更新してもよろしいですか？|更新しました");
  EXPECT_EQ(str(w.List()->CurrentStatement()), str(TLMCKanjaList::Q_KanjaListByKana));
  // ｻﾄｳ, ｽｽﾞｷ ｲﾁﾛｳ, then the new one: in number order it would come first.
  EXPECT_EQ(w.List()->CurrentRow(), 2);
  EXPECT_EQ(str(w.List()->CurrentText("患者番号")), "0000999");
  EXPECT_EQ(str(w.List()->CurrentText("生年月日_和暦")), "平07/03/05");
  EXPECT_TRUE(w.BitBtnModify->isEnabled());
}

TEST_F(RosterlyWindows, ModifyShowsTheStoredBirthdayAndSavingUnchangedKeepsTheRow) {
  addPatient(conn_, {"0002000", "平成 花子", "ﾍｲｾｲ ﾊﾅｺ", "女", QDate(1995, 3, 5), "中村 誠", "加藤 舞"});
  const QString before = patientTable(conn_);
  TFormKanjaInput in(nullptr, "0002000");
  showActive(in);
  EXPECT_EQ(str(in.windowTitle()), "Lumera 患者情報 修正・削除");
  EXPECT_EQ(str(in.LabelTitle->text()), "患者情報 修正・削除");
  EXPECT_TRUE(in.BitBtnDel->isVisible());
  EXPECT_TRUE(in.DBEditKanjaCD->isReadOnly());
  EXPECT_EQ(QApplication::focusWidget(), in.DBEditKana);
  EXPECT_EQ(str(in.EraButton(in.EraIndex())->text()), "平成");
  EXPECT_EQ(str(in.nen->text() + in.tuki->text() + in.hi->text()), "070305");
  EXPECT_EQ(str(in.DBEditShimei->text()), "平成 花子");

  in.BitBtnUpdate->click();
  EXPECT_EQ(str(dialogs_.texts().join('|')), "この患者データを更新してもよろしいですか？|更新しました");
  EXPECT_EQ(in.result(), QDialog::Accepted);
  EXPECT_EQ(str(in.KanjaCD()), "0002000");
  EXPECT_EQ(str(patientTable(conn_)), str(before));
}

TEST_F(RosterlyWindows, SexIsChosenShownAndStored) {
  addPatient(conn_, {"0002001", "男 一", "ｵﾄｺ", "男", QDate(1980, 1, 1), "", ""});
  addPatient(conn_, {"0002002", "外 二", "ｿﾄ", "M", QDate(1980, 1, 1), "", ""});  // another program's form
  const struct {
    const char* cd;
    const char* shown;
    int choose;  // index to choose; -1 leaves the shown one
    QVariant stored;
  } cases[] = {
      {"0002001", "男", 2, QStringLiteral("女")},
      {"0002001", "女", 0, QVariant()},  // 未設定 empties the field
      {"0002001", "未設定", 1, QStringLiteral("男")},
      {"0002002", "M", -1, QStringLiteral("M")},  // kept as it was when not chosen
  };
  for (const auto& c : cases) {
    TFormKanjaInput in(nullptr, c.cd);
    in.show();
    EXPECT_EQ(str(in.DBComboSeibetsu->currentText()), c.shown) << c.cd << c.shown;
    if (c.choose >= 0) in.DBComboSeibetsu->setCurrentIndex(c.choose);
    in.BitBtnUpdate->click();
    const QVariant sex = patientRow(conn_, c.cd).value(0, "性別");
    if (c.stored.isNull()) {
      EXPECT_TRUE(sex.isNull()) << c.cd << c.shown << str(sex.toString());
    } else {
      EXPECT_EQ(str(sex.toString()), str(c.stored.toString())) << c.cd << c.shown;
    }
  }

  // A new patient: typed kana in any mode ends half-width, as the master holds it.
  TFormKanjaInput in(nullptr);
  in.show();
  EXPECT_EQ(str(in.DBComboSeibetsu->currentText()), "未設定");
  typeInto(in.DBEditKanjaCD, "0002003");
  typeInto(in.DBEditKana, "すずき ハナコ");
  typeInto(in.DBEditShimei, "鈴木 花子");
  in.DBComboSeibetsu->setCurrentIndex(in.DBComboSeibetsu->findText("女"));
  in.SetEraIndex(3);
  typeInto(in.nen, "01");
  typeInto(in.tuki, "02");
  typeInto(in.hi, "28");
  in.BitBtnUpdate->click();
  const db::Rows r = patientRow(conn_, "0002003");
  ASSERT_EQ(r.size(), 1) << str(dialogs_.texts().join('|'));
  EXPECT_EQ(str(r.value(0, "性別").toString()), "女");
  EXPECT_EQ(str(r.value(0, "カナ氏名").toString()), "ｽｽﾞｷ ﾊﾅｺ");
}

TEST_F(RosterlyWindows, NumberAndDateBoxesTakeNoInputMethodAndPastedFullWidthDigitsBecomeAscii) {
  for (const QString& cd : {QString(), QStringLiteral("0001001")}) {  // new, and modify
    TFormKanjaInput in(nullptr, cd);
    showActive(in);
    for (QLineEdit* e : {in.DBEditKanjaCD, in.nen, in.tuki, in.hi}) {
      EXPECT_FALSE(e->testAttribute(Qt::WA_InputMethodEnabled)) << str(e->objectName());
      EXPECT_FALSE(ui::TakesInputMethod(e)) << str(e->objectName());
    }
    // The names take it.
    for (QLineEdit* e : {static_cast<QLineEdit*>(in.DBEditKana), in.DBEditShimei, in.DBEditDoctor, in.DBEditNurse})
      EXPECT_TRUE(ui::TakesInputMethod(e)) << str(e->objectName());
  }
  TFormKanjaInput in(nullptr);
  showActive(in);
  in.DBEditKanjaCD->insert(QStringLiteral("０００２００２"));  // as a paste inserts it
  in.nen->insert(QStringLiteral("０７"));
  EXPECT_EQ(str(in.DBEditKanjaCD->text()), "0002002");
  EXPECT_EQ(str(in.nen->text()), "07");
}

TEST_F(RosterlyWindows, DeleteAsksFirstAndRemovesOnlyThatPatient) {
  TFormKanjaInput in(nullptr, "0001005");
  in.show();
  const QString before = patientTable(conn_);
  dialogs_.answerNext(Answer::No);
  in.BitBtnDel->click();
  EXPECT_EQ(str(patientTable(conn_)), str(before));
  EXPECT_TRUE(in.isVisible());

  in.BitBtnDel->click();
  EXPECT_EQ(str(dialogs_.texts().join('|')),
            "この患者のデータを削除してもよろしいですか？|この患者のデータを削除してもよろしいですか？|削除しました");
  EXPECT_FALSE(in.isVisible());
  EXPECT_EQ(patientRow(conn_, "0001005").size(), 0);
  EXPECT_EQ(conn_.query("SELECT COUNT(*) FROM \"M_患者情報\"").value(0, 0).toInt(), 4);
}

TEST_F(RosterlyWindows, MonthAndDayBoxesAreSetRightWhenLeft) {
  TFormKanjaInput in(nullptr);
  showActive(in);
  EXPECT_EQ(str(in.windowTitle()), "Lumera 患者情報 新規");
  EXPECT_FALSE(in.BitBtnDel->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), in.DBEditKanjaCD);
  EXPECT_EQ(str(in.EraButton(in.EraIndex())->text()), "昭和");
  const struct {
    QLineEdit* TFormKanjaInput::*box;
    const char *typed, *left;
  } cases[] = {
      {&TFormKanjaInput::nen, "7", "07"},   {&TFormKanjaInput::nen, "45", "45"},
      {&TFormKanjaInput::tuki, "1", "01"},  {&TFormKanjaInput::tuki, "12", "12"},
      {&TFormKanjaInput::tuki, "13", ""},   {&TFormKanjaInput::tuki, "00", ""},
      {&TFormKanjaInput::tuki, "0", ""},    {&TFormKanjaInput::tuki, "1a", ""},
      {&TFormKanjaInput::hi, "3", "03"},    {&TFormKanjaInput::hi, "31", "31"},
      {&TFormKanjaInput::hi, "32", ""},     {&TFormKanjaInput::hi, "00", ""},
      {&TFormKanjaInput::hi, "4", "04"},
  };
  for (const auto& c : cases) {
    QLineEdit* box = in.*c.box;
    typeInto(box, QString::fromUtf8(c.typed));
    in.DBEditDoctor->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(str(box->text()), c.left) << str(box->objectName()) << " " << c.typed;
  }
  // Only two characters fit.
  typeInto(in.nen, "123");
  EXPECT_EQ(str(in.nen->text()), "12");
  EXPECT_TRUE(dialogs_.shown().isEmpty());
}

TEST_F(RosterlyWindows, ValidationStopsAtTheFirstFaultWithItsMessageAndFocus) {
  struct Case {
    const char *cd, *name, *kana;
    int era;
    const char *year, *month, *day;
    const char* message;
  };
  using F = TFormKanjaInput;
  const Case cases[] = {
      {"", "", "", -1, "", "", "", "患者番号を入力してください"},
      {"a0001", "名", "ﾒｲ", 3, "07", "03", "05", "患者番号は数字のみ入力可能です"},
      {"00010a01", "名", "ﾒｲ", 3, "07", "03", "05", "患者番号は数字のみ入力可能です"},
      {"123456789a", "名", "ﾒｲ", 3, "07", "03", "05", "患者番号は数字のみ入力可能です"},
      {"12 45", "名", "ﾒｲ", 3, "07", "03", "05", "患者番号は数字のみ入力可能です"},
      {"0003000", "", "ﾒｲ", 3, "07", "03", "05", "患者氏名を入力してください"},
      {"0003000", "名", "", 3, "07", "03", "05", "カナ氏名を入力してください"},
      {"0003000", "名", "ﾒｲ", -1, "07", "03", "05", "生年月日：正しい年号を入力してください"},
      {"0003000", "名", "ﾒｲ", 3, "", "03", "05", "生年月日：正しい年を入力してください"},
      {"0003000", "名", "ﾒｲ", 3, "07", "", "05", "生年月日：正しい月を入力してください"},
      {"0003000", "名", "ﾒｲ", 3, "07", "03", "", "生年月日：正しい日を入力してください"},
      {"0003000", "名", "ﾒｲ", 3, "01", "02", "30", "正しい日付を入力してください"},
      {"0003000", "名", "ﾒｲ", 4, "01", "04", "30", "正しい日付を入力してください"},
  };
  // Where each message puts the focus.
  auto focusFor = [](F& in, const QString& m) -> QWidget* {
    if (m.startsWith("患者番号")) return in.DBEditKanjaCD;
    if (m.startsWith("患者氏名")) return in.DBEditShimei;
    if (m.startsWith("カナ")) return in.DBEditKana;
    if (m.contains("年号")) return in.EraButton(0);
    if (m.contains("正しい月")) return in.tuki;
    if (m.contains("正しい日を")) return in.hi;
    return in.nen;
  };
  const QString before = patientTable(conn_);
  for (const Case& c : cases) {
    F in(nullptr);
    showActive(in);
    dialogs_.clear();
    typeInto(in.DBEditKanjaCD, QString::fromUtf8(c.cd));
    typeInto(in.DBEditShimei, QString::fromUtf8(c.name));
    typeInto(in.DBEditKana, QString::fromUtf8(c.kana));
    in.SetEraIndex(c.era);
    typeInto(in.nen, QString::fromUtf8(c.year));
    typeInto(in.tuki, QString::fromUtf8(c.month));
    typeInto(in.hi, QString::fromUtf8(c.day));
    in.DBEditNurse->setFocus(Qt::TabFocusReason);
    in.BitBtnUpdate->click();
    ASSERT_EQ(dialogs_.shown().size(), 1) << c.message;
    EXPECT_EQ(dialogs_.shown()[0].kind, MsgKind::Error) << c.message;
    EXPECT_EQ(str(dialogs_.lastText()), c.message) << c.cd;
    EXPECT_EQ(QApplication::focusWidget(), focusFor(in, QString::fromUtf8(c.message))) << c.message;
    EXPECT_TRUE(in.isVisible()) << c.message;
  }
  EXPECT_EQ(str(patientTable(conn_)), str(before));
}

TEST_F(RosterlyWindows, TenDigitNumberIsSavedAndATakenOneIsRefused) {
  const struct {
    const char* cd;
    const char* messages;
    bool saved;
  } cases[] = {
      {"1234567890", "この患者データを更新してもよろしいですか？|更新しました", true},
      {"0001001",
       "この患者データを更新してもよろしいですか？|更新エラー：この患者番号はすでに使われています:0001001", false},
  };
  for (const auto& c : cases) {
    const QString before = patientTable(conn_);
    dialogs_.clear();
    TFormKanjaInput in(nullptr);
    in.show();
    typeInto(in.DBEditKanjaCD, c.cd);
    typeInto(in.DBEditKana, "ﾃｽﾄ");
    typeInto(in.DBEditShimei, "試験 太郎");
    in.SetEraIndex(3);
    typeInto(in.nen, "01");
    typeInto(in.tuki, "02");
    typeInto(in.hi, "28");
    typeInto(in.DBEditDoctor, "医師");
    typeInto(in.DBEditNurse, "看護師");
    in.BitBtnUpdate->click();
    EXPECT_EQ(str(dialogs_.texts().join('|')), c.messages) << c.cd;
    EXPECT_EQ(in.isVisible(), !c.saved) << c.cd;
    if (c.saved) {
      EXPECT_EQ(str(in.KanjaCD()), c.cd);
      const db::Rows r = patientRow(conn_, c.cd);
      ASSERT_EQ(r.size(), 1);
      EXPECT_EQ(r.value(0, "生年月日").toDate(), QDate(1989, 2, 28));
      EXPECT_EQ(str(r.value(0, "担当看護師").toString()), "看護師");
    } else {
      EXPECT_EQ(str(in.KanjaCD()), "");
      EXPECT_EQ(str(patientTable(conn_)), str(before));
    }
  }
}

TEST_F(RosterlyWindows, EnterMovesOnInsteadOfSaving) {
  TFormKanjaInput in(nullptr);
  showActive(in);
  typeInto(in.DBEditKanjaCD, "0004000");
  QTest::keyClick(in.DBEditKanjaCD, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), in.DBEditKana);
  in.BitBtnUpdate->setFocus();
  QTest::keyClick(in.BitBtnUpdate, Qt::Key_Enter);
  EXPECT_EQ(QApplication::focusWidget(), in.BitBtnDel->isVisible() ? static_cast<QWidget*>(in.BitBtnDel)
                                                                    : static_cast<QWidget*>(in.BitBtn3));
  EXPECT_TRUE(dialogs_.shown().isEmpty());
  EXPECT_TRUE(in.isVisible());
}

TEST_F(RosterlyWindows, NameFieldsKeepToTheirByteSize) {
  TFormKanjaInput in(nullptr);
  in.show();
  // 50 bytes: 25 full-width characters; a conversion that does not fit is cut, not lost.
  typeInto(in.DBEditShimei, QString(24, QChar(0x5C71)));
  in.DBEditShimei->end(false);
  QInputMethodEvent ime;
  ime.setCommitString(QStringLiteral("田中"));
  QApplication::sendEvent(in.DBEditShimei, &ime);
  EXPECT_EQ(str(in.DBEditShimei->text()), str(QString(24, QChar(0x5C71)) + QStringLiteral("田")));
  typeInto(in.DBEditKanjaCD, "123456789012");
  EXPECT_EQ(str(in.DBEditKanjaCD->text()), "1234567890");
}

TEST_F(RosterlyWindows, PatientListPrintOpensThePreviewOverTheWindow) {
  TK_main w(kNormal);
  showActive(w);
  // The print asks where to go first; the preview is its first choice. Each window is taken up
  // as soon as it is the modal one, the preview closed as a user would.
  QStringList seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* ask = qobject_cast<report::OutputOptionsDialog*>(modal); ask && !seen.contains("ask")) {
      seen << "ask";
      EXPECT_EQ(ask->parentWidget(), &w);
      auto* preview = ask->findChild<QRadioButton*>("RadioPreview");
      EXPECT_TRUE(preview && preview->isChecked());
      ask->accept();
    } else if (auto* p = qobject_cast<QPrintPreviewDialog*>(modal); p && !seen.contains("preview")) {
      seen << "preview";
      EXPECT_TRUE(QApplication::topLevelWidgets().contains(p));
      EXPECT_EQ(p->parentWidget(), &w);
      EXPECT_EQ(str(p->windowTitle()), "Report Preview");
      EXPECT_TRUE(p->windowState() & Qt::WindowMaximized);
      p->close();
    }
  });
  poll.start(10);
  w.BitBtnPrint->click();
  poll.stop();
  EXPECT_EQ(seen, (QStringList{"ask", "preview"}));
  EXPECT_TRUE(dialogs_.shown().isEmpty()) << str(dialogs_.texts().join('\n'));
}

namespace {

// Another workstation of the ward adding a patient.
LUMERA_CHILD_MODE("add-patient-elsewhere", [](const QStringList& a) {
  TLMCKanja k;
  k.NewKanja();
  k.SetKanjaCD(a[0]);
  k.SetShimei(a[1]);
  k.SetKana(a[2]);
  return k.SaveKanja() == 0 ? 0 : 1;
});

}  // namespace

// The patient list of a workstation of a ward follows the others, the chosen patient kept; a
// folder installation's list changes only at its user's actions.
TEST_F(RosterlyWindows, TheListShowsAPatientAddedOnAnotherWorkstationOfAWard) {
  TK_main w(kNormal);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const int before = w.List()->RecordCount();
  ASSERT_GT(before, 1);
  w.List()->SetCurrentRow(1);
  const QString chosen = w.List()->CurrentText(QStringLiteral("患者番号"));

  auto other = test::startChild("add-patient-elsewhere", {"0009999", "別端末 花子", "ﾍﾞﾂﾀﾝﾏﾂ ﾊﾅｺ"});
  ASSERT_TRUE(other->waitForFinished(30000));
  ASSERT_EQ(other->exitCode(), 0);
  const int after = test::ServerEngine() ? before + 1 : before;
  if (test::ServerEngine())
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.List()->RecordCount() == after; }, 10000));
  else
    QTest::qWait(1500);
  EXPECT_EQ(w.List()->RecordCount(), after);
  EXPECT_EQ(w.List()->CurrentText(QStringLiteral("患者番号")), chosen);
  EXPECT_TRUE(dialogs_.texts().isEmpty());
}
