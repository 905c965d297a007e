// The launcher: its windows against stand-in programs, and the real executable's single-instance
// rule.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <utility>

#include "common/FuncGetPath.h"
#include "common/LaunchProtocol.h"
#include "lumera/FormStay.h"
#include "lumera/MainMasterCtrl.h"
#include "lumera/MenuWidgets.h"
#include "lumera/menu.h"
#include "lumera/ver.h"
#include "platform/sys/instance.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using lumera::sys::SingleInstance;

namespace {

const QString kStartFailed = QStringLiteral("起動できませんでした。");

// Holds an identity of the suite and reports raise requests.
LUMERA_CHILD_MODE("hold-identity", [](const QStringList& args) {
  SingleInstance si;
  // Exit code 3 means the identity was already held, so the parent's wait for READY fails instead
  // of hanging.
  if (!si.claim(args.value(0))) return 3;
  QObject::connect(&si, &SingleInstance::raiseRequested, [] {
    // Each line is flushed at once, because the parent reads it through a pipe while this process
    // keeps running.
    std::printf("RAISED\n");
    std::fflush(stdout);
  });
  // If the parent never kills it, the holder leaves its event loop with code 2 after 30 seconds
  // rather than lingering.
  QTimer::singleShot(30000, [] { QCoreApplication::exit(2); });
  // READY is printed only after the claim and the connection, so once the parent reads it, the
  // identity is held and raise requests are reported.
  std::printf("READY\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
});

QString realLauncher() { return test::suiteBinDir() + QStringLiteral("/lumera"); }

std::unique_ptr<QProcess> startLauncher(const QStringList& args = {}) {
  auto p = std::make_unique<QProcess>();
  // The child's output goes straight to the test's own console rather than being read by the test.
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->start(realLauncher(), args);
  p->waitForStarted();
  return p;
}

// Stand-ins for every program the launcher starts.
void addAllPrograms(const test::StandInFolder& bin) {
  // Each name gets a recorder that writes a marker line when run; as the cases below show, a run
  // without arguments records "careplot|0|" and one with the word BKUP records "itemwell|1|BKUP".
  for (const char* name : {"careplot", "plankeep", "hospwell", "rosterly", "itemwell", "daynotes", "basekeep"})
    bin.addRecorder(QString::fromLatin1(name));
}

}  // namespace

// Members are built in declaration order and destroyed in reverse: a private runtime, a temporary
// installation, a folder for recorder programs, and scripted dialogs that record each message the
// code under test shows.
class LauncherWindows : public ::testing::Test {
 protected:
  test::PrivateRuntime rt_;
  test::TempInstall install_;
  test::StandInFolder bin_;
  ui::ScriptedDialogs dialogs_;
};

TEST_F(LauncherWindows, EachProgramButtonStartsItsProgramAndEndsTheLauncher) {
  addAllPrograms(bin_);
  const struct {
    const char* button;
    const char* line;
  } cases[] = {
      {"BitBtnKK", "careplot|0|"},      {"BitBtnPlankeepKK", "plankeep|0|"}, {"BitBtnKihon", "hospwell|0|"},
      {"BitBtnKanja", "rosterly|0|"},   {"BitBtnKomoku", "itemwell|0|"},
      {"BitBtnHizukeSetsumei", "daynotes|0|"},
  };
  for (const auto& c : cases) {
    // The marker is removed before each case, so waitForMarker sees only this button's run and not
    // the one before.
    QFile::remove(bin_.markerPath());
    // A new menu is needed for each case, because a successful click hides it and emits ended; the
    // argument list starts with the program name, like a command line.
    Tmenu_form menu({"lumera"});
    QSignalSpy ended(&menu, &Tmenu_form::ended);
    menu.show();
    auto* button = menu.findChild<QAbstractButton*>(c.button);
    ASSERT_TRUE(button) << c.button;
    button->click();
    // Exactly one recorded line shows the button started its program once, with no arguments.
    EXPECT_EQ(bin_.waitForMarker(), QStringList{QString::fromLatin1(c.line)}) << c.button;
    EXPECT_FALSE(menu.isVisible()) << c.button;
    EXPECT_EQ(ended.count(), 1) << c.button;
  }
  EXPECT_TRUE(dialogs_.shown().isEmpty());
}

// No recorders are added here, so the program the button names is absent.
TEST_F(LauncherWindows, MissingProgramIsReportedAndTheLauncherStillEnds) {
  Tmenu_form menu({"lumera"});
  QSignalSpy ended(&menu, &Tmenu_form::ended);
  menu.show();
  menu.BitBtnKanja->click();
  ASSERT_EQ(dialogs_.shown().size(), 1);
  // A failed start is reported as a Plain message, not an Error.
  EXPECT_EQ(dialogs_.shown()[0].kind, ui::MsgKind::Plain);
  EXPECT_EQ(test::str(dialogs_.lastText()), test::str(kStartFailed));
  // The launcher hides and ends even though the start failed, unlike the master menu, which stays.
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(ended.count(), 1);
}

TEST_F(LauncherWindows, MasterMenuButtonsStartTheirToolWithItsWord) {
  addAllPrograms(bin_);
  const struct {
    const char* button;
    const char* line;
  } cases[] = {
      {"BitBtnAll", "basekeep|0|"},
      {"BitBtnKomokuKobetsuBKUP", "itemwell|1|BKUP"},
      {"BitBtnKomokuKobetsuRestore", "itemwell|1|RESTORE"},
      {"BitBtnExpKobetsuBKUP", "daynotes|1|BKUP"},
      {"BitBtnExpKobetsuRestore", "daynotes|1|RESTORE"},
  };
  for (const auto& c : cases) {
    QFile::remove(bin_.markerPath());
    // A new master menu is needed for each case, because a successful start hides it.
    TFormMainPlankeep master(nullptr);
    master.show();
    auto* button = master.findChild<QPushButton*>(c.button);
    ASSERT_TRUE(button) << c.button;
    button->click();
    EXPECT_EQ(bin_.waitForMarker(), QStringList{QString::fromLatin1(c.line)}) << c.button;
    // launched() records that a tool was started, which is separate from the menu being hidden.
    EXPECT_TRUE(master.launched()) << c.button;
    EXPECT_FALSE(master.isVisible()) << c.button;
  }
  EXPECT_TRUE(dialogs_.shown().isEmpty());
}

TEST_F(LauncherWindows, MasterMenuStaysWhenItsToolIsMissing) {
  TFormMainPlankeep master(nullptr);
  master.show();
  // BitBtnAll is the default button, so Enter in the master menu starts the full master tool.
  EXPECT_TRUE(master.BitBtnAll->isDefault());
  master.BitBtnExpKobetsuRestore->click();
  EXPECT_EQ(dialogs_.texts(), QStringList{kStartFailed});
  // On a failed start the master menu stays visible and launched() stays false, so the user can
  // choose again.
  EXPECT_TRUE(master.isVisible());
  EXPECT_FALSE(master.launched());
}

TEST_F(LauncherWindows, MasterMenuOpensOverTheHiddenMainMenuAndGivesItBack) {
  addAllPrograms(bin_);
  Tmenu_form menu({"lumera"});
  QSignalSpy ended(&menu, &Tmenu_form::ended);
  menu.show();

  // Closing the master menu: the main menu comes back.
  bool mainHidden = false;
  QWidget* modal = nullptr;
  // The master menu opens modally, and the click below returns only after it closes, so the checks
  // run from a timer inside its event loop; after 50 ms the timer notes whether the main menu is
  // hidden, then closes the master menu with its end button.
  QTimer::singleShot(50, [&] {
    mainHidden = !menu.isVisible();
    modal = QApplication::activeModalWidget();
    menu.masterMenu()->BitBtnEnd->click();
  });
  menu.BitBtnPlankeepM->click();
  EXPECT_TRUE(mainHidden);
  EXPECT_EQ(modal, menu.masterMenu());
  // Closed without starting a tool, the master menu gives the main menu back, and ended is not
  // emitted.
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(ended.count(), 0);

  // Starting a tool from it ends the launcher.
  QTimer::singleShot(50, [&] { menu.masterMenu()->BitBtnKomokuKobetsuBKUP->click(); });
  menu.BitBtnPlankeepM->click();
  EXPECT_EQ(bin_.waitForMarker(), QStringList{"itemwell|1|BKUP"});
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(ended.count(), 1);
}

TEST_F(LauncherWindows, WordMCOpensTheMasterMenuOverTheMainMenu) {
  Tmenu_form menu({"lumera", "MC"});
  QSignalSpy ended(&menu, &Tmenu_form::ended);
  bool mainVisible = false;
  QWidget* modal = nullptr;
  // The timer is armed before show() so it fires, 100 ms later, inside whatever modal loop the
  // word "MC" opens.
  QTimer::singleShot(100, [&] {
    mainVisible = menu.isVisible();
    modal = QApplication::activeModalWidget();
    // The end button is clicked only if a modal widget was found, so a master menu that never
    // opens makes the wait below time out instead of dereferencing nothing.
    if (modal) menu.masterMenu()->BitBtnEnd->click();
  });
  menu.show();
  // Unlike a button click, show() returns before the master menu is closed, so the test waits up
  // to 10 seconds for the timer to have seen a modal widget.
  ASSERT_TRUE(QTest::qWaitFor([&] { return modal != nullptr; }, 10000));
  EXPECT_EQ(modal, menu.masterMenu());
  // Opened by the word, the master menu sits over a visible main menu, while the button above
  // hides the main menu first.
  EXPECT_TRUE(mainVisible);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.masterMenu()->isVisible(); }, 10000));
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(ended.count(), 0);

  // Only "MC" exactly.
  Tmenu_form lower({"lumera", "mc"});
  lower.show();
  QTest::qWait(150);
  EXPECT_FALSE(lower.masterMenu()->isVisible());
}

TEST_F(LauncherWindows, MainMenuLayout) {
  Tmenu_form menu({"lumera"});
  menu.show();
  EXPECT_EQ(test::str(menu.windowTitle()), test::str(QStringLiteral("Lumera クリティカルパスシステム メニュー")));
  EXPECT_EQ(menu.Version->text(), "Version 2.03");
  EXPECT_EQ(test::str(menu.LabelUpdate->text()), test::str(QStringLiteral("(2004/2/13 版)")));
  EXPECT_FALSE(menu.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(menu.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(menu.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(menu.masterMenu()->windowTitle(), QStringLiteral("Lumera マスタデータ管理 メニュー"));

  // Tab order through the program buttons.
  const QStringList order{"BitBtnKK",    "BitBtnPlankeepKK", "BitBtnPlankeepM",     "BitBtnKihon",
                          "BitBtnKanja", "BitBtnKomoku",     "BitBtnHizukeSetsumei"};
  QStringList seen;
  // The focus chain is walked once around, starting and ending at BitBtnKK; each listed button is
  // kept the first time it is met and all other widgets are skipped, so only their relative order
  // is checked.
  QWidget* w = menu.BitBtnKK;
  do {
    if (order.contains(w->objectName()) && !seen.contains(w->objectName())) seen << w->objectName();
    w = w->nextInFocusChain();
  } while (w != menu.BitBtnKK);
  EXPECT_EQ(seen, order);
  for (const QString& name : order) {
    auto* b = menu.findChild<QWidget*>(name);
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor) << test::str(name);
  }
  EXPECT_EQ(menu.ImageEnd->cursor().shape(), Qt::PointingHandCursor);

  // The end picture ends the launcher.
  QSignalSpy ended(&menu, &Tmenu_form::ended);
  // ImageEnd is a picture, not a button, so it is clicked with a mouse event.
  QTest::mouseClick(menu.ImageEnd, Qt::LeftButton);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(menu.isVisible());
}

TEST_F(LauncherWindows, AboutBoxShowsVersionAndDataFolders) {
  Tmenu_form menu({"lumera"});
  menu.show();
  // The menu item opens it modally.
  QPointer<TAboutBox> opened;
  // About1 opens the box modally and trigger() returns only after it closes, so the timer finds
  // the box through activeModalWidget and accepts it from inside the dialog's loop.
  QTimer::singleShot(50, [&] {
    opened = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
    if (opened) opened->accept();
  });
  menu.About1->trigger();
  ASSERT_TRUE(opened.isNull());  // freed after use
  EXPECT_TRUE(dialogs_.shown().isEmpty());

  TAboutBox box;
  box.show();
  EXPECT_EQ(test::str(box.windowTitle()), test::str(QStringLiteral("バージョン情報")));
  EXPECT_EQ(box.Version->text(), "Version 2.03");
  EXPECT_EQ(test::str(box.LabelUpdate->text()), test::str(QStringLiteral("2004/2/13 版")));
  // The tooltips hold the full folders of the temporary installation: its data folder, and the
  // compressed-backup folder under its root.
  EXPECT_EQ(box.LabelDirMaster->toolTip(), install_.dataDir());
  EXPECT_EQ(test::str(box.LabelDirBKUP->toolTip()), test::str(install_.root() + QStringLiteral("/Lumera_Backup/圧縮")));
  EXPECT_TRUE(dialogs_.shown().isEmpty());

  // The memo holds one "Key:value" line per field, in the order of keys; FileName is the running
  // test executable, and InternalName comes from that executable's own block.
  const QStringList memo = box.Memo1->toPlainText().split('\n');
  const QStringList keys{"FileVersion:",      "FileName:",         "ProductVersion:", "CompanyName:",
                         "OriginalFileName:", "FileDescription:", "InternalName:",   "ProductName:"};
  ASSERT_EQ(memo.size(), keys.size());
  for (int i = 0; i < keys.size(); ++i) EXPECT_TRUE(memo[i].startsWith(keys[i])) << test::str(memo[i]);
  EXPECT_EQ(memo[1], "FileName:" + QCoreApplication::applicationFilePath());
  EXPECT_EQ(memo[6], "InternalName:test_lumera");
  EXPECT_EQ(box.Image1->pixmap().size(), QSize(16, 16));
  EXPECT_EQ(box.Image2->pixmap().size(), QSize(32, 32));

  // The memo lies below the visible area until the logo is double-clicked.
  EXPECT_FALSE(box.PanelDetail->isVisible());
  // 447 is the height the box takes once its detail panel is shown; before the double-click on the
  // logo it is shorter and the panel is hidden.
  EXPECT_LT(box.height(), 447);
  QTest::mouseDClick(box.ProgramIcon, Qt::LeftButton);
  EXPECT_EQ(box.height(), 447);
  EXPECT_TRUE(box.PanelDetail->isVisible());
  EXPECT_GT(box.Memo1->height(), 40);
}

TEST_F(LauncherWindows, AboutBoxShowsALongFolderWhole) {
  // A ward's installation deep in a shared folder: every part of the path is shown.
  const QString deep = install_.root() + QStringLiteral("/病院共有/看護部/東病棟３階/クリティカルパス運用/2026年度/Lumera");
  const QString data = deep + QStringLiteral("/Data");
  ASSERT_TRUE(QDir().mkpath(data));
  QString err;
  // Pointing the LUMERA alias at the deep data folder makes the box show this path instead of the
  // installation's.
  ASSERT_EQ(SetAliasPath(QStringLiteral("LUMERA"), data, err), 0) << test::str(err);
  TAboutBox box;
  box.show();
  const QString backup = deep + QStringLiteral("/Lumera_Backup/圧縮");
  // A label may wrap its path over several lines; removing the line breaks must give back the
  // whole path, and no line may be wider than its label.
  for (auto [label, path] : {std::pair{box.LabelDirMaster, data}, std::pair{box.LabelDirBKUP, backup}}) {
    EXPECT_EQ(test::str(label->text().remove(QLatin1Char('\n'))), test::str(path));
    for (const QString& line : label->text().split(QLatin1Char('\n')))
      EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width()) << test::str(line);
  }
  // The whole box, frame included, must also fit within the screen's available width.
  EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
}

TEST_F(LauncherWindows, AboutBoxWithoutDataFolders) {
  // An empty configuration folder has no aliases, so the data folder cannot be found.
  QTemporaryDir emptyConfig;
  test::EnvVar config("LUMERA_CONFIG_DIR", QFile::encodeName(emptyConfig.path()));
  TAboutBox box;
  box.show();
  // The tooltip and an Error message both start with the path-error text, and the backup label is
  // left empty.
  EXPECT_TRUE(box.LabelDirMaster->toolTip().startsWith(QStringLiteral("パス取得エラー:")))
      << test::str(box.LabelDirMaster->toolTip());
  ASSERT_EQ(dialogs_.shown().size(), 1);
  EXPECT_EQ(dialogs_.shown()[0].kind, ui::MsgKind::Error);
  EXPECT_TRUE(dialogs_.lastText().startsWith(QStringLiteral("パス取得エラー:")));
  EXPECT_TRUE(box.LabelDirBKUP->text().isEmpty());
}

// Leaving the suite through the window manager (close box, Alt+F4) makes the day's backup like
// the end picture; starting a program does not.
class LauncherEnd : public ::testing::Test {
 protected:
  // Whether the day's archive of a kind exists, for whichever day the test ran on.
  bool archived(const char* kind) const {
    // The archive name is "LM", the day as yyyyMMdd, the kind letter and ".lzh"; any day the span
    // holds counts, so a test that runs past midnight still finds its archive.
    return days_.any([&](const QDate& d) {
      return QFileInfo::exists(install_.root() + QStringLiteral("/Lumera_Backup/圧縮/LM") + d.toString("yyyyMMdd") +
                               QLatin1String(kind) + QStringLiteral(".lzh"));
    });
  }
  test::DaySpan days_;
  test::PrivateRuntime rt_;
  test::TempInstall install_{true};
  test::StandInFolder bin_;
  ui::ScriptedDialogs dialogs_;
};

TEST_F(LauncherEnd, TheWindowManagersCloseRunsTheEndSequenceOnce) {
  Tmenu_form menu({"lumera"});
  QSignalSpy ended(&menu, &Tmenu_form::ended);
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

  // A second close while the sequence runs is refused: the menu stays until the sequence is done.
  bool progressShown = false, stayedOpen = false;
  // Closing the native window goes through the same route as the window manager's close box or
  // Alt+F4, and this starts the end sequence.
  menu.windowHandle()->close();
  // A zero-delay timer runs on the next turn of the event loop, while the sequence is still
  // running: the progress window TFStay is a child of the menu, and a second close must leave the
  // menu open.
  QTimer::singleShot(0, [&] {
    progressShown = menu.findChild<TFStay*>() != nullptr;
    menu.windowHandle()->close();
    stayedOpen = menu.isVisible();
  });
  // The backups can take time, so the wait allows up to 30 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 30000));
  EXPECT_TRUE(progressShown);
  EXPECT_TRUE(stayedOpen);
  // The short extra wait gives a second ended signal, from the refused close, time to appear.
  QTest::qWait(50);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(dialogs_.shown().isEmpty()) << test::str(dialogs_.texts().join('\n'));
  // The end sequence makes both the M and the K archive of the day, without any message.
  EXPECT_TRUE(archived("M"));
  EXPECT_TRUE(archived("K"));
}

TEST_F(LauncherEnd, StartingAProgramEndsTheLauncherWithoutTheSequence) {
  bin_.addRecorder(QStringLiteral("careplot"));
  Tmenu_form menu({"lumera"});
  QSignalSpy ended(&menu, &Tmenu_form::ended);
  menu.show();
  menu.BitBtnKK->click();
  EXPECT_EQ(bin_.waitForMarker(), QStringList{"careplot|0|"});
  EXPECT_EQ(ended.count(), 1);
  // Starting a program ends the launcher but makes neither archive.
  EXPECT_FALSE(archived("M"));
  EXPECT_FALSE(archived("K"));
}

TEST(FormStay, StaysOnTopAndIsFreedWhenClosed) {
  // A QPointer lets the test see the window deleted after closing.
  QPointer<TFStay> stay = new TFStay;
  EXPECT_EQ(test::str(stay->windowTitle()), test::str(QStringLiteral("実行中")));
  EXPECT_EQ(test::str(stay->L_msg->text()), test::str(QStringLiteral("XXX中です。しばらくお待ち下さい。")));
  EXPECT_TRUE(stay->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  stay->ProgressBar1->setRange(0, 7);
  stay->ProgressBar1->setValue(2);
  stay->show();
  stay->close();
  // Deletion on close can be deferred to the event loop, so the test waits until the pointer turns
  // null.
  EXPECT_TRUE(QTest::qWaitFor([&] { return stay.isNull(); }, 10000));
}

// The real executable against real processes.
class LauncherProcess : public ::testing::Test {
 protected:
  test::PrivateRuntime rt_;
  test::TempInstall install_;
};

TEST_F(LauncherProcess, AnOpenProgramOfTheSuiteComesForwardInstead) {
  const QString patients = ApplicationTitle(TProgram::Rosterly);
  // Another process holds the patient program's identity, as if that program were open.
  auto holder = test::startChild("hold-identity", {patients});
  ASSERT_EQ(test::readChildLine(*holder), "READY");

  // The launcher finds a program of the suite already running, asks it to come forward and exits
  // normally with code 0.
  auto launcher = startLauncher();
  ASSERT_TRUE(test::waitEnded(*launcher, 15000));
  EXPECT_EQ(launcher->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(launcher->exitCode(), 0);
  EXPECT_EQ(test::readChildLine(*holder), "RAISED");
  // It never took the launcher's identity.
  EXPECT_FALSE(SingleInstance::isRunning(ApplicationTitle(TProgram::Lumera)));
  holder->kill();
  test::waitEnded(*holder);
}

TEST_F(LauncherProcess, ASecondLauncherEnds) {
  const QString title = ApplicationTitle(TProgram::Lumera);
  auto first = startLauncher();
  // The first launcher is taken as up once its identity is reported as running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return SingleInstance::isRunning(title); }, 15000));

  // Even with the word "MC", the second launcher ends with code 0 and leaves the first one running
  // with the identity.
  auto second = startLauncher({"MC"});
  ASSERT_TRUE(test::waitEnded(*second, 15000));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_TRUE(SingleInstance::isRunning(title));

  // Ending the first launcher releases the identity, which a third launcher can then claim.
  first->terminate();
  ASSERT_TRUE(test::waitEnded(*first, 5000));
  // Once it is gone, a new launcher runs.
  auto third = startLauncher();
  EXPECT_TRUE(QTest::qWaitFor([&] { return SingleInstance::isRunning(title); }, 15000));
  EXPECT_EQ(third->state(), QProcess::Running);
  third->terminate();
  test::waitEnded(*third, 5000);
}
