// The plan list window: the search, the patient choice through the patient program (a stand-in
// that writes a number into the channel, as the real one does), the editor opened from the list,
// the list's printout and the return to the launcher.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDate>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include "careplot/CareplotWidgets.h"
#include "careplot/PlanListModel.h"
#include "careplot/dadaM.h"
#include "careplot/menu.h"
#include "careplot/rizirer.h"
#include "common/InterProcText.h"
#include "common/LMKangoRizirerList.h"
#include "common/Schemas.h"
#include "common/dbgridSC.h"
#include "platform/report/output_dialog.h"
#include "platform/ui/dialogs.h"
#include "tests/careplot/careplot_testing.h"
#include "tests/print/printtools.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using test::onModal;
using test::typeInto;

namespace {

// The patient program in selection mode: notes its command line, writes the patient number it
// was given (LUMERA_TEST_PATIENT, possibly empty) into the channel and ends.
LUMERA_CHILD_MODE("rosterly-sel", [](const QStringList& args) {
  QFile marker(qEnvironmentVariable("LUMERA_TEST_MARKER"));
  if (marker.open(QIODevice::Append)) marker.write(("rosterly|" + args.join(' ') + "\n").toUtf8());
  TInterProcText channel;
  channel.SetText(qEnvironmentVariable("LUMERA_TEST_PATIENT"));
  return 0;
});

struct ListWindowFixture : ::testing::Test {
  test::PrivateRuntime rt;
  test::TempInstall inst;
  test::StandInFolder bin;
  ui::ScriptedDialogs dialogs;
  TC_DB masters;
  std::unique_ptr<Tmenu_form> window;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    test::addPatients(inst, {{"0000101", "山田 花子", "中村", "小林"}, {"0000102", "小山 次郎", "伊藤", "加藤"},
                             {"0000103", "田中 三郎", "渡辺", "吉田"}});
    bin.addRecorder("lumera");
  }
  void TearDown() override {
    // Destroyed without closing: no launcher is started.
    window.reset();
  }
  void addPatientProgram() const {
    bin.addScript("rosterly", QStringLiteral("exec \"%1\" --lumera-child=rosterly-sel \"$@\"\n")
                                  .arg(QCoreApplication::applicationFilePath()));
  }
  void showWindow() {
    window = std::make_unique<Tmenu_form>(&masters);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  QStringList shownTables() const {
    QStringList t;
    for (int r = 0; r < window->ListModel()->rowCount(); ++r)
      t << window->ListModel()->Field(r, "TableName").toString();
    return t;
  }
  QString selectedTable() const { return window->ListModel()->Field(window->SelectedRow(), "TableName").toString(); }
};

}  // namespace

TEST_F(ListWindowFixture, NewPlanForThePatientChosenInThePatientProgram) {
  addPatientProgram();
  test::EnvVar patient("LUMERA_TEST_PATIENT", "0000101");
  const QString other = test::storePlan("0000103", {{"説明", "既存の計画"}});
  showWindow();
  ASSERT_EQ(shownTables(), QStringList{other});

  bool editorSeen = false;
  const auto modal1 = onModal<Tkeikaku_form>([&](Tkeikaku_form* e) {
    editorSeen = true;
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(e->PlanMode(), "0");
    EXPECT_EQ(e->KouNO->text(), "0000101");
    EXPECT_EQ(e->DBEditKanjaName->text(), "山田 花子");
    EXPECT_EQ(e->DBEditDoctor->text(), "中村");
    typeInto(e->DBEditSetsumei, "大腸ポリープ切除");
    e->BitBtnSave->click();
    e->BitBtnEnd->click();
  });
  window->ImageMakePlan->click();
  EXPECT_TRUE(editorSeen);
  EXPECT_EQ(bin.markerLines(), QStringList{"rosterly|SEL"});
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isEnabled());
  // Ordered by path name as Shift-JIS orders it: 既存 (きぞん) before 大腸 (だいちょう).
  EXPECT_EQ(shownTables(), (QStringList{other, "D_0000101_1_H"}));
  EXPECT_EQ(selectedTable(), "D_0000101_1_H");
}

TEST_F(ListWindowFixture, NoPatientChosenOrNoPatientProgram) {
  const QString plan = test::storePlan("0000101", {{"説明", "計画"}});
  showWindow();

  // The patient program closed without a choice: no editor, the list as it was.
  addPatientProgram();
  {
    test::EnvVar patient("LUMERA_TEST_PATIENT", "");
    window->ImageMakePlan->click();
  }
  EXPECT_EQ(bin.markerLines(), QStringList{"rosterly|SEL"});
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(shownTables(), QStringList{plan});
  EXPECT_TRUE(dialogs.shown().isEmpty());

  // No patient program to start.
  QFile::remove(bin.path() + "/rosterly");
  window->ImageMakePlan->click();
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Plain);
  EXPECT_EQ(dialogs.lastText(), "起動できませんでした。");
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ListWindowFixture, CopyGoesToTheChosenPatient) {
  addPatientProgram();
  test::EnvVar patient("LUMERA_TEST_PATIENT", "0000102");
  const QString source = test::storePlan("0000101", {{"説明", "人工膝関節置換術"}});
  showWindow();
  const auto modal2 = onModal<Tkeikaku_form>([&](Tkeikaku_form* e) {
    EXPECT_EQ(e->PlanMode(), "2");
    EXPECT_EQ(e->KouNO->text(), "0000102");
    EXPECT_EQ(e->DBEditSetsumei->text(), "人工膝関節置換術");
    e->BitBtnSave->click();
    e->BitBtnEnd->click();
  });
  window->ImageCopy->click();
  EXPECT_EQ(dialogs.texts().value(0), "下記の看護計画表が複製元です。よろしいですか？\r\r【人工膝関節置換術 : 山田 花子】");
  EXPECT_EQ(shownTables().size(), 2);
  EXPECT_EQ(selectedTable(), "D_0000102_1_H");
  EXPECT_TRUE(inst.kango().exists(source));
}

TEST_F(ListWindowFixture, OpeningAPlanAndDeletingItInTheEditor) {
  const QString a = test::storePlan("0000101", {{"説明", "a 残す"}});
  const QString b = test::storePlan("0000102", {{"説明", "b 消す"}});
  showWindow();
  window->DBGrid1->setCurrentIndex(window->ListModel()->index(1, 0));
  const auto modal3 = onModal<Tkeikaku_form>([&](Tkeikaku_form* e) {
    EXPECT_EQ(e->PlanMode(), "1");
    EXPECT_EQ(e->DBEditSetsumei->text(), "b 消す");
    e->BitBtnDel->click();
  });
  window->ImageMakePlan2->click();
  EXPECT_EQ(dialogs.texts(), (QStringList{"看護計画表を削除します。よろしいですか？", "看護計画を削除しました"}));
  EXPECT_EQ(shownTables(), QStringList{a});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ListWindowFixture, ChoicesNeedARow) {
  showWindow();
  window->ImageCopy->click();
  window->ImageMakePlan2->click();
  EXPECT_EQ(dialogs.texts(), (QStringList{"複製元の看護計画表を選んでください", "修正する看護計画表を選んでください"}));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ListWindowFixture, FuzzySearchAndShowAll) {
  test::storePlan("0000101", {{"説明", "b"}});
  test::storePlan("0000102", {{"説明", "a"}});
  test::storePlan("0000103", {{"説明", "c"}});
  showWindow();
  auto red = [](QPushButton* b) { return b->palette().color(QPalette::ButtonText) == QColor(Qt::red); };
  EXPECT_TRUE(red(window->BitBtnAll));
  EXPECT_EQ(window->EditKensakuJoken->text(), "全件");

  window->EditKeyWord->setText("   ");
  window->BitBtnSearch->click();
  EXPECT_EQ(dialogs.texts(), QStringList{"あいまい検索エラー：検索対象キーワードを入力してください"});

  window->RadioGroup1Buttons->button(1)->setChecked(true);  // 患者名
  typeInto(window->EditKeyWord, "山");
  window->BitBtnSearch->click();
  EXPECT_EQ(window->ListModel()->rowCount(), 2);
  EXPECT_EQ(window->ListModel()->Field(0, "Path").toString(), "a");
  EXPECT_TRUE(red(window->BitBtnSearch));
  EXPECT_FALSE(red(window->BitBtnAll));
  EXPECT_EQ(window->EditKensakuJoken->text(), "患者名 に 山 を含む");

  window->BitBtnAll->click();
  EXPECT_EQ(window->ListModel()->rowCount(), 3);
  EXPECT_TRUE(red(window->BitBtnAll));
  EXPECT_FALSE(red(window->BitBtnSearch));
  EXPECT_EQ(window->EditKensakuJoken->text(), "全件");
  EXPECT_EQ(dialogs.shown().size(), 1);
}

TEST_F(ListWindowFixture, AnUnreadablePatientMasterIsToldOnceAndThePlansStillList) {
  test::storePlan("0000101", {{"説明", "a"}});
  test::storePlan("0000102", {{"説明", "b"}});
  const QString master = inst.dataDir() + "/M_患者情報.db";
  ASSERT_TRUE(QFile::remove(master));
  ASSERT_TRUE(QDir().mkdir(master));  // a folder where the table should be: unreadable
  showWindow();
  ASSERT_EQ(window->ListModel()->rowCount(), 2);
  EXPECT_EQ(window->ListModel()->Field(0, "KanjaName").toString(), "");
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_TRUE(dialogs.lastText().startsWith("患者マスタを読めないため、患者名を表示できません：")) << dialogs.lastText().toStdString();
  // The list is built again after every plan opened; the same failure is not told again.
  window->RefreshList();
  EXPECT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(window->ListModel()->rowCount(), 2);
}

TEST_F(ListWindowFixture, PrintButtonPrintsTheListAsFiltered) {
  const test::DaySpan days;
  test::storePlan("0000101", {{"説明", "胃切除術"}});
  test::storePlan("0000102", {{"説明", "大腸ポリープ切除"}});
  test::storePlan("0000103", {{"説明", "白内障手術"}});
  showWindow();
  window->RadioGroup1Buttons->button(1)->setChecked(true);  // 患者名
  typeInto(window->EditKeyWord, "山");
  window->BitBtnSearch->click();
  ASSERT_EQ(window->ListModel()->rowCount(), 2);

  QTemporaryDir out;
  window->PrintOutput = report::Output{report::Destination::Pdf, out.filePath("list.pdf"), nullptr};
  window->BitBtnPrint->click();
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join('\n').toStdString();
  const QString text = test::pdfText(out.filePath("list.pdf"));
  EXPECT_TRUE(days.containedIn(text, "印刷日：yyyy/MM/dd")) << text.toStdString();
  for (const QString& e : {QString("検索条件：患者名 に 山 を含む"), QString("胃切除術"), QString("山田 花子"), QString("大腸ポリープ切除"), QString("小山 次郎")})
    EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains("白内障手術"));
  EXPECT_FALSE(text.contains("田中 三郎"));
}

TEST_F(ListWindowFixture, PrintFailuresAreShownAndTheWindowGoesOn) {
  test::storePlan("0000101", {{"説明", "胃切除術"}});
  showWindow();
  QTemporaryDir out;
  window->PrintOutput = report::Output{report::Destination::Pdf, out.filePath("list.pdf"), nullptr};

  // Without the condition's table the condition cannot be stored; the print is still tried.
  const db::Location own = window->List()->ListConnection().location();
  own.remove("WP_INFO_看護計画一覧");
  window->BitBtnPrint->click();
  ASSERT_EQ(dialogs.texts().size(), 2) << dialogs.texts().join('\n').toStdString();
  EXPECT_TRUE(dialogs.texts()[0].startsWith("情報セット:")) << dialogs.texts()[0].toStdString();
  EXPECT_GT(dialogs.texts()[0].size(), QString("情報セット:").size());
  EXPECT_TRUE(dialogs.texts()[1].startsWith("印刷エラー:")) << dialogs.texts()[1].toStdString();
  EXPECT_FALSE(QFile::exists(out.filePath("list.pdf")));

  // Without the layout the report's own text follows the prefix.
  own.create(*Schemas::Find("WP_INFO_看護計画一覧"));
  ASSERT_TRUE(QFile::remove(inst.root() + "/Pg/KKList.json"));
  window->BitBtnPrint->click();
  ASSERT_EQ(dialogs.texts().size(), 3) << dialogs.texts().join('\n').toStdString();
  EXPECT_TRUE(dialogs.texts()[2].startsWith("印刷エラー:")) << dialogs.texts()[2].toStdString();
  EXPECT_TRUE(dialogs.texts()[2].contains("KKList")) << dialogs.texts()[2].toStdString();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->ListModel()->rowCount(), 1);
}

TEST_F(ListWindowFixture, PrintPreviewAndOutputDialogOpenOverTheWindow) {
  test::storePlan("0000101", {{"説明", "胃切除術"}});
  showWindow();

  // The preview: a maximised window of its own over the list window, closed here.
  window->PrintOutput.destination = report::Destination::Preview;
  bool previewSeen = false;
  const auto modal4 = onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* p) {
    previewSeen = true;
    EXPECT_TRUE(QApplication::topLevelWidgets().contains(p));
    EXPECT_TRUE(p->isWindow());
    EXPECT_EQ(p->parentWidget(), window.get());
    EXPECT_EQ(p->windowTitle(), "Report Preview");
    EXPECT_TRUE(p->windowState() & Qt::WindowMaximized);
    p->close();
  });
  window->BitBtnPrint->click();
  EXPECT_TRUE(previewSeen);

  // By default the output dialog asks first; cancelling it is no error.
  window->PrintOutput = report::Output{};
  bool askSeen = false;
  const auto modal5 = onModal<report::OutputOptionsDialog>([&](report::OutputOptionsDialog* d) {
    askSeen = true;
    EXPECT_EQ(d->parentWidget(), window.get());
    EXPECT_EQ(d->windowTitle(), "Output Options");
    d->reject();
  });
  window->BitBtnPrint->click();
  EXPECT_TRUE(askSeen);
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join('\n').toStdString();
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ListWindowFixture, ClosingStartsTheLauncherUnlessShiftAndCtrlAreHeld) {
  showWindow();
  {
    QTest::keyPress(window->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(window->windowHandle(), Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    window->BitBtnEnd->click();
    QTest::keyRelease(window->windowHandle(), Qt::Key_Control, Qt::ShiftModifier);
    QTest::keyRelease(window->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
  }
  EXPECT_FALSE(window->isVisible());

  // A plain close afterwards starts the launcher; had the first close started one too, it would
  // have been started earlier and be recorded as well.
  showWindow();
  window->close();
  EXPECT_EQ(bin.waitForMarker(), QStringList{"lumera|0|"});
}

namespace {

// Another workstation of the ward saving a new plan for a patient.
LUMERA_CHILD_MODE("store-plan-elsewhere", [](const QStringList& a) {
  test::storePlan(a[0], {{QStringLiteral("説明"), a[1]}});
  return 0;
});

}  // namespace

// On a ward the list follows the other workstations by itself (within a second on a ward's
// machines; a loaded test machine is given longer); a folder installation's list changes only
// at its user's actions.
TEST_F(ListWindowFixture, TheListFollowsOtherWorkstationsOfAWardKeepingTheChosenPlan) {
  const QString a = test::storePlan("0000101", {{"説明", "計画A"}});
  const QString b = test::storePlan("0000102", {{"説明", "計画B"}});
  showWindow();
  ASSERT_EQ(shownTables().size(), 2);
  window->DBGrid1->setCurrentIndex(window->ListModel()->index(shownTables().indexOf(b), 0));
  const int shown = test::ServerEngine() ? 3 : 2;

  // A save elsewhere, the nurse's choice kept.
  auto other = test::startChild("store-plan-elsewhere", {"0000101", "計画C"});
  ASSERT_TRUE(other->waitForFinished(30000));
  if (test::ServerEngine())
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTables().size() == shown; }, 10000)) << shownTables().join(',').toStdString();
  else
    QTest::qWait(1500);
  EXPECT_EQ(shownTables().size(), shown);
  EXPECT_EQ(selectedTable(), b);

  // A delete elsewhere (the command line tool, another process) too.
  const test::Ctl deleted = test::ctl({"delete", "plans", PlanIDOfTable(a)});
  ASSERT_EQ(deleted.rc, 0) << deleted.err.toStdString();
  if (test::ServerEngine())
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownTables().contains(a); }, 10000)) << shownTables().join(',').toStdString();
  else
    QTest::qWait(1500);
  EXPECT_EQ(shownTables().contains(a), !test::ServerEngine());
  EXPECT_EQ(selectedTable(), b);
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
}

namespace {

// Opens the plan in the editor's module and keeps it open until killed.
LUMERA_CHILD_MODE("edit-plan-elsewhere", [](const QStringList& a) {
  TLMKK kk;
  if (kk.OpenOrgtoWKKK(a[0]) != 0) return 3;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  QThread::sleep(60);
  return 0;
});

}  // namespace

// A plan open in another program (on a ward: another workstation) is shown in use, with where
// and since when; opening it asks, and opens it for reading only. The mark goes with the program.
TEST_F(ListWindowFixture, APlanOpenElsewhereIsShownInUseAndOpensForReadingOnly) {
  const QString a = test::storePlan("0000101", {{"説明", "計画A"}});
  const QString b = test::storePlan("0000102", {{"説明", "計画B"}});
  auto other = test::startChild("edit-plan-elsewhere", {PlanIDOfTable(a)});
  ASSERT_TRUE(other->waitForReadyRead(15000));
  showWindow();
  int inUse = -1;
  for (int c = 0; c < window->ListModel()->columnCount(); ++c)
    if (window->ListModel()->headerData(c, Qt::Horizontal).toString() == "使用中") inUse = c;
  ASSERT_GE(inUse, 0);
  const auto shownUse = [&](const QString& t) {
    return window->ListModel()->data(window->ListModel()->index(shownTables().indexOf(t), inUse)).toString();
  };
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_TRUE(shownUse(a).startsWith(QStringLiteral("%1（").arg(QString::fromLocal8Bit(host)))) << shownUse(a).toStdString();
  EXPECT_TRUE(window->ListModel()
                  ->data(window->ListModel()->index(shownTables().indexOf(a), inUse), Qt::ToolTipRole)
                  .toString()
                  .startsWith(QStringLiteral("端末 %1 の ").arg(QString::fromLocal8Bit(host))));
  EXPECT_TRUE(shownUse(a).contains(" から）")) << shownUse(a).toStdString();
  EXPECT_EQ(shownUse(b), "");

  window->DBGrid1->setCurrentIndex(window->ListModel()->index(shownTables().indexOf(a), 0));
  dialogs.answerNext(ui::Answer::No);
  window->ImageMakePlan2->click();
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts().first().startsWith(QStringLiteral("看護計画「計画A」（%1）は 端末 ").arg(PlanIDOfTable(a))))
      << dialogs.texts().first().toStdString();
  EXPECT_TRUE(dialogs.texts().first().endsWith("読み取り専用で開きますか？"));

  dialogs.clear();
  bool readOnly = false;
  const auto modal = onModal<Tkeikaku_form>([&](Tkeikaku_form* e) {
    readOnly = e->IsReadOnly() && !e->BitBtnSave->isEnabled();
    EXPECT_EQ(e->DBEditSetsumei->text(), "計画A");
    e->close();
  });
  window->ImageMakePlan2->click();
  EXPECT_TRUE(readOnly);

  other->kill();
  other->waitForFinished();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownUse(a).isEmpty(); }, 5000)) << shownUse(a).toStdString();
}
