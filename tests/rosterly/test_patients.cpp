// The patient data modules: one patient (TLMCKanja), the list (TLMCKanjaList) and the era dates.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "common/LM_Kanja.h"
#include "rosterly/LM_KanjaList.h"
#include "rosterly/Wareki.h"
#include "tests/rosterly/rosterly_testing.h"
#include "tests/support/testenv.h"

using namespace lumera;
using test::addPatient;
using test::Patient;
using test::patientRow;
using test::patientTable;

namespace {
// Converts to std::string so failure output prints the Japanese text readably.
std::string str(const QString& s) { return s.toStdString(); }
// The error for a taken number is this prefix followed directly by the number.
const QString kTaken = QStringLiteral("この患者番号はすでに使われています:");
}  // namespace

// FormatShort writes the era's first character, a two-digit era year and MM/DD. Each pair checks
// the last day of one era and the first day of the next. Dates before 1868-01-25 fall back to the
// Western form yyyy/MM/dd, and an invalid date gives an empty string.
TEST(Wareki, ListFormAcrossEraBoundaries) {
  const struct {
    QDate date;
    const char* shown;
  } cases[] = {
      {QDate(1965, 3, 5), "昭40/03/05"},  {QDate(1995, 3, 5), "平07/03/05"},  {QDate(2025, 3, 5), "令07/03/05"},
      {QDate(1912, 7, 29), "明45/07/29"}, {QDate(1912, 7, 30), "大01/07/30"}, {QDate(1926, 12, 24), "大15/12/24"},
      {QDate(1926, 12, 25), "昭01/12/25"}, {QDate(1989, 1, 7), "昭64/01/07"},  {QDate(1989, 1, 8), "平01/01/08"},
      {QDate(2019, 4, 30), "平31/04/30"}, {QDate(2019, 5, 1), "令01/05/01"},  {QDate(1868, 1, 25), "明01/01/25"},
      // Before the first era there is no era to write it in.
      {QDate(1868, 1, 24), "1868/01/24"}, {QDate(), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(str(wareki::FormatShort(c.date)), c.shown) << str(c.date.toString(Qt::ISODate));
}

// ToDate builds a date from an era name and year, month and day text. It gives an invalid QDate
// when the result lies outside that era or does not exist. Examples are 平成01/02/30, and 令和03
// (2021), which has no 29 February. It also refuses a year that is zero, negative or not a number,
// and an era name it does not know.
TEST(Wareki, TypedEraDateMustBeADayOfThatEra) {
  const struct {
    const char *era, *year, *month, *day;
    QDate expected;  // invalid: refused
  } cases[] = {
      {"平成", "07", "03", "05", QDate(1995, 3, 5)},
      {"令和", "07", "03", "05", QDate(2025, 3, 5)},
      {"平成", "01", "02", "30", QDate()},
      {"平成", "31", "04", "30", QDate(2019, 4, 30)},
      {"平成", "31", "05", "01", QDate()},  // that day is 令和 1
      {"令和", "01", "04", "30", QDate()},
      {"昭和", "64", "01", "07", QDate(1989, 1, 7)},
      {"昭和", "64", "01", "08", QDate()},
      {"大正", "01", "07", "29", QDate()},
      {"明治", "45", "07", "29", QDate(1912, 7, 29)},
      {"令和", "02", "02", "29", QDate(2020, 2, 29)},
      {"令和", "03", "02", "29", QDate()},
      {"昭和", "00", "01", "01", QDate()},
      {"昭和", "4a", "01", "01", QDate()},
      {"昭和", "-1", "01", "01", QDate()},
      {"西暦", "40", "01", "01", QDate()},
  };
  for (const auto& c : cases) {
    const QDate d = wareki::ToDate(QString::fromUtf8(c.era), QString::fromUtf8(c.year), QString::fromUtf8(c.month),
                                   QString::fromUtf8(c.day));
    EXPECT_EQ(d, c.expected) << c.era << c.year << "/" << c.month << "/" << c.day;
  }
}

// Fixture with a fresh installation and two patients, 0001001 (山田) and 0001002 (佐藤), inserted
// straight into the patient table before each test.
class PatientModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.ok()) << str(inst_.error());
    addPatient(conn_, {"0001001", "山田 太郎", "ﾔﾏﾀﾞ ﾀﾛｳ", "男", QDate(1958, 4, 12), "中村 誠", "小林 真由美"});
    addPatient(conn_, {"0001002", "佐藤 花子", "ｻﾄｳ ﾊﾅｺ", "女", QDate(1995, 3, 5), "伊藤 亮", "加藤 舞"});
  }
  test::TempInstall inst_;
  // Members are built in declaration order, so inst_ exists before conn_ opens its data location.
  db::Connection conn_{inst_.data()};
};

// A save with a number already in use returns -1 with the exact message, and the table is left
// unchanged.
TEST_F(PatientModule, NewPatientWithATakenNumberIsRefusedAndChangesNothing) {
  const QString before = patientTable(conn_);
  TLMCKanja k;
  ASSERT_EQ(k.NewKanja(), 0);
  k.SetKanjaCD("0001002");
  k.SetShimei("別人");
  k.SetKana("ﾍﾞﾂｼﾞﾝ");
  k.SetBirthDay("2000/01/01");
  EXPECT_EQ(k.SaveKanja(), -1);
  EXPECT_EQ(str(k.ErrMsg), str(kTaken + "0001002"));
  EXPECT_EQ(str(patientTable(conn_)), str(before));

  // A free number goes in with exactly the values given.
  k.SetKanjaCD("0001003");
  ASSERT_EQ(k.SaveKanja(), 0) << str(k.ErrMsg);
  EXPECT_EQ(str(k.GetKanjaCD()), "0001003");
  const db::Rows r = patientRow(conn_, "0001003");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(str(r.value(0, "氏名").toString()), "別人");
  EXPECT_EQ(r.value(0, "生年月日").toDate(), QDate(2000, 1, 1));
  EXPECT_TRUE(r.value(0, "性別").isNull());
}

TEST_F(PatientModule, ModifyKeepsTheNumberAndTheSexAndTheListShowsTheNewValues) {
  TLMCKanja k;
  ASSERT_EQ(k.LoadKanja("0001002"), 0) << str(k.ErrMsg);
  EXPECT_EQ(str(k.EditMode()), "1");
  EXPECT_EQ(str(k.Buffer().value("氏名").toString()), "佐藤 花子");
  k.SetKanjaCD("0001002");
  k.SetShimei("佐藤 華子");
  k.SetKana("ｻﾄｳ ﾊﾅｺ");
  k.SetBirthDay("2025/03/05");
  k.SetDoctor("渡辺 健");
  k.SetNurse("吉田 彩");
  ASSERT_EQ(k.SaveKanja(), 0) << str(k.ErrMsg);

  const db::Rows r = patientRow(conn_, "0001002");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(str(r.value(0, "氏名").toString()), "佐藤 華子");
  // The modify path never touches 性別, so the loaded value stays.
  EXPECT_EQ(str(r.value(0, "性別").toString()), "女");  // not edited by the program, kept
  EXPECT_EQ(r.value(0, "生年月日").toDate(), QDate(2025, 3, 5));
  // Still two rows: modifying updated the row and did not insert a new one.
  EXPECT_EQ(conn_.query("SELECT COUNT(*) FROM \"M_患者情報\"").value(0, 0).toInt(), 2);

  TLMCKanjaList list;
  ASSERT_EQ(list.LoadList(), 0) << str(list.ErrMsg);
  list.LocateKanja("0001002");
  EXPECT_EQ(str(list.CurrentText("氏名")), "佐藤 華子");
  // The list recomputes the era column from the new birthday 2025/03/05, giving 令07/03/05.
  EXPECT_EQ(str(list.CurrentText("生年月日_和暦")), "令07/03/05");
  EXPECT_EQ(str(list.CurrentText("性別")), "女");
}

// LoadKanja and FindKanja report an unknown number with the same message. A failed find leaves the
// name empty.
TEST_F(PatientModule, MissingPatientOrBadBirthdayIsReported) {
  const QString before = patientTable(conn_);
  const QString missing = QStringLiteral("該当の患者データがありません。（患者番号：0009999）");
  TLMCKanja k;
  EXPECT_EQ(k.LoadKanja("0009999"), -1);
  EXPECT_EQ(str(k.ErrMsg), str(missing));
  k.ErrMsg.clear();
  EXPECT_EQ(k.FindKanja("0009999"), -1);
  EXPECT_EQ(str(k.ErrMsg), str(missing));
  EXPECT_EQ(str(k.GetShimei()), "");

  ASSERT_EQ(k.FindKanja("0001001"), 0);
  EXPECT_EQ(str(k.GetShimei() + "/" + k.GetDoctor() + "/" + k.GetNurse()), "山田 太郎/中村 誠/小林 真由美");

  ASSERT_EQ(k.LoadKanja("0001001"), 0);
  k.SetKanjaCD("0001001");
  // Month 13 and day 40 make the date invalid. The error quotes the input as typed, and nothing is
  // written.
  k.SetBirthDay("1995/13/40");
  EXPECT_EQ(k.SaveKanja(), -1);
  EXPECT_EQ(str(k.ErrMsg), str(QStringLiteral("生年月日が正しくありません：1995/13/40")));
  EXPECT_EQ(str(patientTable(conn_)), str(before));
}

// Deleting patient 0001001 removes the patient but leaves the four tables whose names begin
// D_0001001_ exactly as they were.
TEST(PatientModuleWithPlans, DeletingAPatientLeavesThePlans) {
  test::TempInstall inst(true);
  ASSERT_TRUE(inst.ok()) << str(inst.error());
  const db::Location kango = inst.kango();
  const QStringList plans = kango.tablesWithPrefix("D_0001001_");
  ASSERT_EQ(plans.size(), 4);

  TLMCKanja k;
  ASSERT_EQ(k.LoadKanja("0001001"), 0);
  ASSERT_EQ(k.DeleteKanja(), 0) << str(k.ErrMsg);
  EXPECT_EQ(k.FindKanja("0001001"), -1);
  EXPECT_EQ(k.FindKanja("0001002"), 0);
  QStringList after = kango.tablesWithPrefix("D_0001001_");
  QStringList expected = plans;
  after.sort();
  expected.sort();
  EXPECT_EQ(after, expected);
}

// Runs with the same two patients as PatientModule.
class PatientList : public PatientModule {};

// With no patients, CurrentRow is -1. LocateKanja still returns 0 and CurrentText gives an empty
// string.
TEST_F(PatientList, EmptyMasterGivesAnEmptyList) {
  conn_.exec("DELETE FROM \"M_患者情報\"");
  TLMCKanjaList list;
  EXPECT_EQ(list.LoadList(), 0) << str(list.ErrMsg);
  EXPECT_EQ(list.RecordCount(), 0);
  EXPECT_EQ(list.CurrentRow(), -1);
  EXPECT_EQ(list.LocateKanja("0001001"), 0);
  EXPECT_EQ(list.CurrentRow(), -1);
  EXPECT_EQ(str(list.CurrentText("患者番号")), "");
}

// Numbers compare as text, so "10" sorts before "2". By kana, ｱﾍﾞ (3) comes first, then the ｶﾝｼﾞｬ
// rows in text order. After sorting, the first row is current.
TEST_F(PatientList, OrdersCompareTextAndSurviveAReload) {
  conn_.exec("DELETE FROM \"M_患者情報\"");
  for (const char* cd : {"2", "10", "9", "1"})
    addPatient(conn_, {cd, QStringLiteral("患者") + cd, QStringLiteral("ｶﾝｼﾞｬ") + cd, "", QDate(), "", ""});
  addPatient(conn_, {"3", "阿部", "ｱﾍﾞ", "", QDate(1995, 3, 5), "", ""});
  TLMCKanjaList list;
  ASSERT_EQ(list.LoadList(), 0) << str(list.ErrMsg);
  auto column = [&](const char* field) {
    QStringList v;
    for (int r = 0; r < list.RecordCount(); ++r) v << list.model()->value(r, field).toString();
    return v.join(',');
  };
  EXPECT_EQ(str(column("患者番号")), "1,10,2,3,9");
  ASSERT_EQ(list.SortByKana(), 0);
  EXPECT_EQ(str(column("患者番号")), "3,1,10,2,9");
  EXPECT_EQ(list.CurrentRow(), 0);

  // A reload keeps the order last chosen; the birthday comes in its era form.
  addPatient(conn_, {"4", "和田", "ﾜﾀﾞ", "", QDate(2025, 3, 5), "", ""});
  ASSERT_EQ(list.LoadList(), 0);
  EXPECT_EQ(str(column("患者番号")), "3,1,10,2,9,4");
  EXPECT_EQ(str(column("生年月日_和暦")), "平07/03/05,,,,,令07/03/05");
  ASSERT_EQ(list.SortByKanjaNO(), 0);
  EXPECT_EQ(str(column("患者番号")), "1,10,2,3,4,9");

  // In number order 1,10,2,3,4,9, the number "9" is at row 5.
  list.LocateKanja("9");
  EXPECT_EQ(list.CurrentRow(), 5);
  // "09" is compared as text and matches nothing, so the current row does not move.
  list.LocateKanja("09");  // not there: the row stays
  EXPECT_EQ(list.CurrentRow(), 5);
}

// Readings are written in half-width katakana, hiragana and full-width katakana, and they sort as
// one reading. さとう (2) and ｻﾄｳ (7) read alike.
TEST_F(PatientList, KanaOrderFollowsTheReadingWhateverFormARowHolds) {
  conn_.exec("DELETE FROM \"M_患者情報\"");
  const struct {
    const char *cd, *kana;
  } rows[] = {{"1", "ﾀﾅｶ"}, {"2", "さとう"}, {"3", "スズキ"}, {"4", "ｱｵｷ"}, {"5", "ｷｬﾉﾝ"}, {"6", "ｷｸﾁ"}, {"7", "ｻﾄｳ"}};
  for (const auto& r : rows) addPatient(conn_, {r.cd, "患者", QString::fromUtf8(r.kana), "", QDate(), "", ""});
  TLMCKanjaList list;
  ASSERT_EQ(list.LoadList(), 0) << str(list.ErrMsg);
  ASSERT_EQ(list.SortByKana(), 0) << str(list.ErrMsg);
  QStringList order;
  for (int r = 0; r < list.RecordCount(); ++r) order << list.model()->value(r, "カナ氏名").toString();
  // Two rows that read alike keep one order: as written.
  EXPECT_EQ(str(order.join(',')), "ｱｵｷ,ｷｸﾁ,ｷｬﾉﾝ,さとう,ｻﾄｳ,スズキ,ﾀﾅｶ");
}

namespace {

// A nurse adding a patient: waits for the go file, then saves the new number; prints 0 or -1.
LUMERA_CHILD_MODE("add-patient", [](const QStringList& a) {
  while (!QFile::exists(a[1])) QThread::msleep(1);
  // Arguments: a[0] is the number, a[1] the go file and a[2] the name. Only SaveKanja's code is
  // printed, and the flush makes sure the parent reads the line.
  TLMCKanja k;
  k.NewKanja();
  k.SetKanjaCD(a[0]);
  k.SetShimei(a[2]);
  std::printf("%d\n", k.SaveKanja());
  std::fflush(stdout);
  return 0;
});

}  // namespace

// Two programs (on a ward: two workstations) saving the same new number at the same moment: one
// patient, the other one told the number is taken.
TEST(PatientRace, TwoSavesOfOneNewNumberAtOnceGiveOnePatient) {
  // A fresh installation whose table does not hold the 09-prefixed numbers used below.
  test::TempInstall inst;
  ASSERT_TRUE(inst.ok()) << str(inst.error());
  QTemporaryDir gate;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // The round number is zero-padded to five digits after "09", so round 3 gives 0900003. Each
    // round has its own number and go file.
    const QString number = QStringLiteral("09%1").arg(round, 5, 10, QLatin1Char('0'));
    const QString go = gate.filePath(QStringLiteral("go%1").arg(round));
    auto first = test::startChild("add-patient", {number, go, QStringLiteral("一人目")});
    auto second = test::startChild("add-patient", {number, go, QStringLiteral("二人目")});
    // Creating the go file releases both children, which check for it every millisecond, at almost
    // the same moment.
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(first->waitForFinished(30000) && second->waitForFinished(30000));
    const QStringList rcs{QString::fromUtf8(first->readAllStandardOutput()).trimmed(),
                          QString::fromUtf8(second->readAllStandardOutput()).trimmed()};
    // Exactly one child printed 0. The other is expected to have printed -1.
    EXPECT_EQ(rcs.count(QStringLiteral("0")), 1) << str(rcs.join(','));
    // A new connection counts the rows with that number: exactly one patient per round.
    db::Connection c{inst.data()};
    EXPECT_EQ(c.query("SELECT count(*) FROM \"M_患者情報\" WHERE \"患者番号\" = ?", {number}).value(0, 0).toLongLong(), 1);
  }
}
