// The inter-program text channel: stream rules, text rules, and two real processes on it.
#include <gtest/gtest.h>

#include <QEvent>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <csignal>
#include <cstdio>

#include "common/InterProcText.h"
#include "common/LaunchProtocol.h"
#include "platform/sys/sharedmem.h"
#include "platform/text/sjis.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;

namespace {

// The raw bytes of a region, seen through a second opening of it.
QByteArray regionBytes(const QString& name) {
  sys::SharedRegion r;
  if (!r.open(name, 4096)) return {};
  return QByteArray(reinterpret_cast<const char*>(r.data()), r.size());
}

bool isZero(const QByteArray& b) { return b.size() == 4096 && b.count('\0') == 4096; }

// Prints the channel's text, CR and LF made visible.
LUMERA_CHILD_MODE("read-text", [](const QStringList& args) {
  TInterProcText t;
  t.SetTextName(args.value(0));
  QString s = t.Text();
  s.replace("\r", "<CR>").replace("\n", "<LF>");
  std::printf("%s\n", s.toUtf8().constData());
  std::fflush(stdout);
  return 0;
});

// Writes a text to the channel and ends.
LUMERA_CHILD_MODE("write-text", [](const QStringList& args) {
  TInterProcText t;
  t.SetTextName(args.value(0));
  t.SetText(args.value(1));
  return 0;
});

// The patient program's side of the selection: empty text on showing, then the choice.
LUMERA_CHILD_MODE("pick-patient", [](const QStringList& args) {
  TInterProcText t;
  t.SetTextName(qEnvironmentVariable("LUMERA_TEST_REGION"));
  t.SetText(QString());
  if (IsCommandWord(kWordSEL, QStringList{"rosterly"} + args)) t.SetText(QStringLiteral("12345"));
  return 0;
});

// A patient program that hangs until it is killed, after telling its process id.
LUMERA_CHILD_MODE("hang", [](const QStringList&) {
  QFile f(qEnvironmentVariable("LUMERA_TEST_PIDFILE"));
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray::number(QCoreApplication::applicationPid()));
  f.close();
  QThread::sleep(60);
  return 0;
});

template <typename E, typename F>
QString thrown(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.message();
  }
  return QStringLiteral("(nothing thrown)");
}

}  // namespace

TEST(CommonMemoryStream, ReadWriteSeekRules) {
  test::PrivateRuntime rt;
  TCommonMemoryStream s("Rules", 16);
  EXPECT_FALSE(s.Existed());
  EXPECT_EQ(s.Size(), 16);
  EXPECT_EQ(s.Seek(0, 2), 16);  // the size, as seen by seeking to the end
  EXPECT_EQ(s.Seek(-4, 2), 12);
  EXPECT_EQ(s.Seek(2, 1), 14);
  EXPECT_EQ(s.Seek(99, 7), 14);  // unknown origin: unchanged
  EXPECT_EQ(s.Seek(3, 0), 3);

  char buf[32] = {};
  // Writing: refused positions and counts write nothing.
  s.Seek(-1, 0);
  EXPECT_EQ(s.Write("ab", 2), 0);
  s.Seek(0, 0);
  EXPECT_EQ(s.Write("ab", -1), 0);
  EXPECT_EQ(s.Write("ab", 0), 0);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Write("0123456789", 10), 10);
  EXPECT_EQ(s.Position(), 10);
  // Past the end: refused whole, nothing written, position kept.
  EXPECT_EQ(thrown<EInterProcAccessViolation>([&] { s.Write("ABCDEFGH", 8); }),
            QStringLiteral("共有メモリを逸脱した書き込み"));
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(s.Write("ABCDEF", 6), 6);  // exactly up to the end is fine
  EXPECT_EQ(s.Position(), 16);

  // Reading is clipped at the end and refused outside the region.
  s.Seek(12, 0);
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(QByteArray(buf, 4), "CDEF");
  EXPECT_EQ(s.Position(), 16);
  EXPECT_EQ(s.Read(buf, 1), 0);
  s.Seek(-2, 0);
  EXPECT_EQ(s.Read(buf, 1), 0);
  s.Seek(0, 0);
  EXPECT_EQ(s.Read(buf, -1), 0);
  EXPECT_EQ(s.Read(buf, 16), 16);
  EXPECT_EQ(QByteArray(buf, 16), "0123456789ABCDEF");

  s.Seek(5, 0);
  s.Clear();
  EXPECT_EQ(s.Position(), 5);
  s.Seek(0, 0);
  EXPECT_EQ(s.Read(buf, 16), 16);
  EXPECT_EQ(QByteArray(buf, 16), QByteArray(16, '\0'));

  TCommonMemoryStream again("Rules", 16);
  EXPECT_TRUE(again.Existed());
}

TEST(CommonMemoryStream, RegionThatCannotBeOpenedIsReportedByName) {
  test::PrivateRuntime rt;
  // Something that is not a folder where the suite's runtime folder belongs.
  QFile blocker(rt.path() + "/lumera");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_EQ(test::str(thrown<EInterProcText>([] { TCommonMemoryStream s("TextName1", 4096); })),
            test::str(QStringLiteral("共有メモリ[TextName1]を開けません")));
}

TEST(InterProcText, TextComesBackLineByLineEachEndedByCrLf) {
  test::PrivateRuntime rt;
  TInterProcText t;
  EXPECT_EQ(t.TextName(), QStringLiteral("TextName1"));
  t.SetTextName("Lines");
  const struct {
    const char* written;
    const char* read;
  } cases[] = {
      {"12345", "12345\r\n"},
      {"", ""},
      {"a\rb", "a\r\nb\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb\r\n"},
      {"a\r\n", "a\r\n"},
      {"a\n\nb", "a\r\n\r\nb\r\n"},
      {"\r\n", "\r\n"},
      {"山田　太郎 ①髙～", "山田　太郎 ①髙～\r\n"},
  };
  for (const auto& c : cases) {
    t.SetText(QString::fromUtf8(c.written));
    EXPECT_EQ(t.Text(), QString::fromUtf8(c.read)) << c.written;
  }
  // What a reader takes of it: the value without the line ends, a full-width space inside a name kept.
  for (const auto& [written, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"12345", "12345"}, {" 0001006\t", "0001006"}, {"山田　太郎　", "山田　太郎　"}, {"", ""}}) {
    t.SetText(QString::fromUtf8(written));
    EXPECT_EQ(TrimControls(t.Text()), QString::fromUtf8(value)) << written;
  }

  // On the wire: CP932 bytes from offset 0, zeros after them.
  t.SetText(QStringLiteral("患者"));
  const QByteArray raw = regionBytes("Lines");
  EXPECT_EQ(raw.left(4), *text::toCp932(QStringLiteral("患者")));
  EXPECT_EQ(raw.mid(4).count('\0'), 4092);
}

TEST(InterProcText, EveryWriteStartsFromAnEmptyRegion) {
  test::PrivateRuntime rt;
  TInterProcText t;
  t.SetTextName("Clear");
  t.SetText("1234567890");
  t.SetText("9");
  EXPECT_EQ(t.Text(), "9\r\n");
  t.SetText("");
  EXPECT_EQ(t.Text(), "");
  EXPECT_TRUE(isZero(regionBytes("Clear")));
}

TEST(InterProcText, RegionSizedTexts) {
  test::PrivateRuntime rt;
  TInterProcText t;
  t.SetTextName("Full");
  const QString full(4096, QLatin1Char('x'));
  t.SetText(full);
  EXPECT_EQ(t.Text(), full + "\r\n");  // no zero byte after it: all 4096 bytes are read

  const QString tooLong = QString(4095, QLatin1Char('y')) + QStringLiteral("漢");  // 4097 bytes
  EXPECT_EQ(thrown<EInterProcAccessViolation>([&] { t.SetText(tooLong); }),
            QStringLiteral("共有メモリを逸脱した書き込み"));
  EXPECT_TRUE(isZero(regionBytes("Full")));
  EXPECT_EQ(t.Text(), "");
}

TEST(InterProcText, BadNameOrTextChangesNothing) {
  test::PrivateRuntime rt;
  TInterProcText t;
  t.SetTextName("Keep");
  t.SetText("555");
  // A character Shift-JIS cannot carry would arrive as something else: refused, region kept.
  const QString err = thrown<EInterProcText>([&] { t.SetText(QStringLiteral("患者😀")); });
  EXPECT_EQ(err, QStringLiteral("共有メモリに書き込めない文字が含まれています"));
  EXPECT_EQ(t.Text(), "555\r\n");

  t.SetTextName("");
  EXPECT_EQ(thrown<EInterProcText>([&] { t.Text(); }), QStringLiteral("TextNameが設定されていません"));
  EXPECT_EQ(thrown<EInterProcText>([&] { t.SetText("1"); }), QStringLiteral("TextNameが設定されていません"));
}

TEST(InterProcText, SecondProcessSeesTheText) {
  test::PrivateRuntime rt;
  TInterProcText mine;
  mine.SetTextName("Share");
  mine.SetText(QStringLiteral("12345"));
  auto reader = test::startChild("read-text", {"Share"});
  ASSERT_TRUE(test::waitEnded(*reader, 10000));
  EXPECT_EQ(QString::fromUtf8(reader->readAllStandardOutput()).trimmed(), "12345<CR><LF>");

  // And the other way: a child writes and ends; the text stays because we hold the region.
  auto writer = test::startChild("write-text", {"Share", QStringLiteral("田中")});
  ASSERT_TRUE(test::waitEnded(*writer, 10000));
  EXPECT_EQ(writer->exitCode(), 0);
  EXPECT_EQ(mine.Text(), QStringLiteral("田中\r\n"));
}

TEST(InterProcText, RegionOfALoneWriterVanishesWithIt) {
  test::PrivateRuntime rt;
  auto writer = test::startChild("write-text", {"Alone", "777"});
  ASSERT_TRUE(test::waitEnded(*writer, 10000));
  EXPECT_EQ(writer->exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(sys::SharedRegion::backingPath("Alone")));
  TInterProcText t;
  t.SetTextName("Alone");
  EXPECT_EQ(t.Text(), "");
}

// The plan program's side of the patient selection, against stand-in patient programs.
class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_.SetTextName("Select");
    channel_.SetText(QString());  // step 1: empty, and held from now on
    window_.show();
  }
  void standIn(const char* mode) {
    bin_.addScript("rosterly", QStringLiteral("exec '%1' --lumera-child=%2 \"$@\"\n")
                                   .arg(QCoreApplication::applicationFilePath(), QString::fromLatin1(mode)));
  }

  test::PrivateRuntime rt_;
  test::StandInFolder bin_;
  test::EnvVar region_{"LUMERA_TEST_REGION", "Select"};
  TInterProcText channel_;
  QWidget window_;
  ui::ScriptedDialogs dialogs_;
};

// Calls back at every change of the widget's enabled state.
class EnabledWatch : public QObject {
 public:
  EnabledWatch(QWidget* w, std::function<void()> changed) : w_(w), changed_(std::move(changed)) {
    w_->installEventFilter(this);
  }
  ~EnabledWatch() override { w_->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == w_ && e->type() == QEvent::EnabledChange) changed_();
    return false;
  }

 private:
  QWidget* w_;
  std::function<void()> changed_;
};

TEST_F(Selection, ChosenPatientNumberComesBack) {
  standIn("pick-patient");
  // Seen at the change itself: a quick stand-in can end before any timer would look.
  bool disabledSeen = false;
  EnabledWatch watch(&window_, [&] { disabledSeen = disabledSeen || !window_.isEnabled(); });
  ASSERT_TRUE(LaunchProgramAndWait(&window_, "Rosterly.exe", kWordSEL));
  EXPECT_TRUE(disabledSeen);
  EXPECT_TRUE(window_.isEnabled());
  EXPECT_EQ(channel_.Text().trimmed(), "12345");
  EXPECT_TRUE(dialogs_.shown().isEmpty());

  // The word is case-sensitive: "sel" is the normal mode, which chooses nobody.
  ASSERT_TRUE(LaunchProgramAndWait(&window_, "Rosterly.exe", "sel"));
  EXPECT_EQ(channel_.Text().trimmed(), "");
}

TEST_F(Selection, KilledPatientProgramMeansNoPatient) {
  standIn("hang");
  QTemporaryDir tmp;
  const QString pidFile = tmp.path() + "/pid";
  test::EnvVar pidEnv("LUMERA_TEST_PIDFILE", QFile::encodeName(pidFile));
  QTimer killer;
  QObject::connect(&killer, &QTimer::timeout, [&] {
    QFile f(pidFile);
    if (f.open(QIODevice::ReadOnly)) {
      const pid_t pid = f.readAll().toInt();
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        killer.stop();
      }
    }
  });
  killer.start(50);
  ASSERT_TRUE(LaunchProgramAndWait(&window_, "rosterly", kWordSEL));
  EXPECT_TRUE(window_.isEnabled());
  EXPECT_EQ(channel_.Text().trimmed(), "");
}

TEST_F(Selection, MissingPatientProgramSaysSo) {
  EXPECT_FALSE(LaunchProgramAndWait(&window_, "Rosterly.exe", kWordSEL));
  ASSERT_EQ(dialogs_.shown().size(), 1);
  EXPECT_EQ(dialogs_.shown()[0].kind, ui::MsgKind::Plain);
  EXPECT_EQ(dialogs_.lastText(), QStringLiteral("起動できませんでした。"));
  EXPECT_TRUE(window_.isEnabled());
}
