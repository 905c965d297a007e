// The plan list: building it from the stored plans, searching it, ticks, deletion and the
// restore check against a backup folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "common/CommonFunc.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirerList.h"
#include "tests/careplot/careplot_testing.h"

using namespace lumera;

namespace {

struct PlanListFixture : ::testing::Test {
  test::TempInstall inst;
  db::Location kango = inst.kango();
  TLMKKList list;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    test::addPatients(inst, {{"0000101", "山田 花子", "中村", "小林"},
                             {"0000102", "小山 次郎", "伊藤", "加藤"},
                             {"0000103", "田中 三郎", "中村", "吉田"}});
  }
  QStringList column(const char* field) const {
    QStringList out;
    const db::Rows& r = list.Select();
    for (int i = 0; i < r.size(); ++i) out << r.value(i, QString::fromUtf8(field)).toString();
    return out;
  }
  QVariant value(const QString& tableName, const char* field) const {
    const db::Rows& r = list.Select();
    for (int i = 0; i < r.size(); ++i)
      if (r.value(i, QStringLiteral("TableName")).toString() == tableName) return r.value(i, QString::fromUtf8(field));
    ADD_FAILURE() << "no row " << tableName.toStdString();
    return {};
  }
};

QVariantMap path(const QString& p) { return {{QStringLiteral("説明"), p}}; }

}  // namespace

TEST_F(PlanListFixture, OneRowPerHeaderTableOnly) {
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  EXPECT_TRUE(list.Select().isEmpty());  // templates and work tables are no plans

  const QString a = test::storePlan("0000101", path("A"));
  const QString b = test::storePlan("0000102", path("B"));
  // A table whose name ends in a lower-case "_h" is not a header.
  kango.replace("D_0000101_9_h", kango, "Template_DH");
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(column("TableName"), (QStringList{a, b}));
  EXPECT_EQ(column("KanjaCD"), (QStringList{"0000101", "0000102"}));
}

TEST_F(PlanListFixture, RowTakesTheHeaderAndThePatientsName) {
  const test::DaySpan days;
  const QString longPath = QString(25, QChar(0x6F22));  // 25 full-width characters: 50 bytes
  const QString t = test::storePlan("0000101", {{"説明", longPath},
                                                {"作成者名", "作成 者"},
                                                {"更新者名", "更新 者"},
                                                {"医師名", "医師 甲"},
                                                {"ＮＳ名", "看護 乙"},
                                                {"更新日", db::ZeroDate()},
                                                {"入院日", QDate(1899, 12, 29)},
                                                {"退院予定日", QDate()},
                                                {"退院日", QDate(2026, 5, 1)}});
  const QString orphan = test::storePlan("0009999", path("患者なし"));
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();

  EXPECT_EQ(value(t, "Path").toString(), QString(20, QChar(0x6F22)));  // cut to 40 bytes
  EXPECT_EQ(value(t, "KanjaName").toString(), "山田 花子");
  EXPECT_EQ(value(t, "SakuseiSha").toString(), "作成 者");
  EXPECT_EQ(value(t, "KoshinSha").toString(), "更新 者");
  EXPECT_EQ(value(t, "Doctor").toString(), "医師 甲");
  EXPECT_EQ(value(t, "Nurse").toString(), "看護 乙");
  EXPECT_TRUE(days.covers(value(t, "SakuseiBi").toDate()));
  // Dates on or before the zero date, and empty ones, are not shown.
  EXPECT_TRUE(value(t, "KoshinBi").isNull());
  EXPECT_TRUE(value(t, "NyuinBi").isNull());
  EXPECT_TRUE(value(t, "TaiinYoteiBi").isNull());
  EXPECT_EQ(value(t, "TaiinBi").toDate(), QDate(2026, 5, 1));
  EXPECT_TRUE(value(t, "SelectCheck").toBool());
  // A plan whose patient is not in the master is listed without a name.
  EXPECT_EQ(value(orphan, "KanjaName").toString(), "");
  EXPECT_EQ(value(orphan, "Path").toString(), "患者なし");
}

TEST_F(PlanListFixture, AnUnreadablePatientMasterLeavesTheNamesEmptyAndSaysWhy) {
  const QString a = test::storePlan("0000101", path("A"));
  const QString b = test::storePlan("0000102", path("B"));
  const QString master = inst.dataDir() + "/M_患者情報.db";
  ASSERT_TRUE(QFile::rename(master, master + ".saved"));
  {
    QFile f(master);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a text file copied over the patient master by mistake, long enough to be no database");
  }
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(column("TableName"), (QStringList{a, b}));
  EXPECT_EQ(column("KanjaName"), (QStringList{"", ""}));
  EXPECT_TRUE(list.KanjaErrMsg.contains("M_患者情報")) << list.KanjaErrMsg.toStdString();

  ASSERT_TRUE(QFile::remove(master));
  ASSERT_TRUE(QFile::rename(master + ".saved", master));
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(column("KanjaName"), (QStringList{"山田 花子", "小山 次郎"}));
  EXPECT_TRUE(list.KanjaErrMsg.isEmpty());
}

// Plans saved as the plan program saves them (all four tables replaced together) while the
// list is rebuilt again and again: every listed plan has all its tables and a whole header.
TEST_F(PlanListFixture, APlanSavedWhileTheListIsBuiltIsListedWholeOrNotAtAll) {
  const QString before = TableIDFromName(test::storePlan("0000101", path("前")));
  const QString after = TableIDFromName(test::storePlan("0000101", path("後")));
  auto tablesOf = [](const QString& id) {
    return QStringList{MakeTableNameH(id), MakeTableNameD(id), MakeTableNameR(id), MakeTableNameC(id)};
  };
  std::atomic<bool> stop{false}, done{false};
  std::thread writer([&] {
    // New plans appear, and one plan is saved over and over with the other path name.
    for (int i = 0; i < 60 && !stop; ++i) {
      try {
        kango.replaceTogether(tablesOf(MakeTableID("0000102", QString::number(i + 1))), kango, tablesOf(before));
        kango.replaceTogether(tablesOf("0000103_1"), kango, tablesOf(i % 2 ? before : after));
      } catch (const db::Error& e) {
        ADD_FAILURE() << e.message().toStdString();
        break;
      }
    }
    done = true;
  });
  // The list is rebuilt for as long as the writer writes, however slow a loaded machine makes
  // either of them; only a failure stops the writer early.
  while (!HasFailure()) {
    const bool last = done;
    if (list.MakeListKango() != 0) {
      ADD_FAILURE() << list.ErrMsg.toStdString();
      break;
    }
    const db::Rows& r = list.Select();
    for (int i = 0; i < r.size(); ++i) {
      const QString id = TableIDFromName(r.value(i, QStringLiteral("TableName")).toString());
      for (const QString& t : tablesOf(id)) EXPECT_TRUE(kango.exists(t)) << t.toStdString() << " of a listed plan";
      const QString p = r.value(i, QStringLiteral("Path")).toString();
      EXPECT_TRUE(p == "前" || p == "後") << id.toStdString() << ": " << p.toStdString();
    }
    if (last) break;
  }
  stop = true;
  writer.join();
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(list.Select().size(), 63);
}

// A header that a killed program left with a half-done write is read after rolling it back;
// a header file that is no table fails the list with its name.
TEST_F(PlanListFixture, AHeaderWithAHotJournalIsRolledBackAndADamagedOneNamed) {
  const QString a = test::storePlan("0000101", path("元"));
  const QString file = kango.filePath(a);
  {
    // A write interrupted after its journal was made: the journal holds the old page 1.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
    sqlite3_exec(h, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    const QByteArray sql = QStringLiteral("UPDATE \"%1\" SET \"説明\" = '途中'").arg(a).toUtf8();
    ASSERT_EQ(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Copy the file and its journal as they stand mid-transaction, then abandon both.
    QFile::copy(file, file + ".mid");
    QFile::copy(file + "-journal", file + ".mid-journal");
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  ASSERT_TRUE(QFile::exists(file + ".mid-journal"));
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QFile::rename(file + ".mid", file));
  ASSERT_TRUE(QFile::rename(file + ".mid-journal", file + "-journal"));
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(value(a, "Path").toString(), "元");

  const QString b = test::storePlan("0000102", path("B"));
  {
    QFile f(kango.filePath(b));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
  }
  EXPECT_EQ(list.MakeListKango(), -1);
  EXPECT_TRUE(list.ErrMsg.contains(b)) << list.ErrMsg.toStdString();
}

TEST_F(PlanListFixture, PathNamesAreOrderedAsShiftJisOrdersThem) {
  // The common kanji follow their reading (安 あん, 胃 い, 心 しん), hiragana comes before
  // katakana, and both before the kanji.
  for (const char* p : {"心臓カテーテル", "胃切除", "ひざ", "安静", "ヘルニア"}) test::storePlan("0000101", path(p));
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(column("Path"), (QStringList{"ひざ", "ヘルニア", "安静", "胃切除", "心臓カテーテル"}));
}

TEST_F(PlanListFixture, SearchIsASubstringMatchOfTheKeyAsWritten) {
  test::storePlan("0000101", {{"説明", "b 胃切除"}, {"作成者名", "佐々木"}, {"医師名", "中村"}});
  test::storePlan("0000102", {{"説明", "a 100%達成"}, {"医師名", "伊藤"}});
  test::storePlan("0000103", {{"説明", "c O'Brien法"}, {"ＮＳ名", "吉田"}});
  test::storePlan("0000103", {{"説明", "d 1000件_記録"}, {"ＮＳ名", "吉田"}});
  ASSERT_EQ(list.MakeListKango(), 0) << list.ErrMsg.toStdString();

  const struct {
    const char* field;
    const char* key;
    QStringList paths;
  } cases[] = {
      {"KanjaName", "山", {"a 100%達成", "b 胃切除"}},  // ordered by path name
      {"KanjaName", "", {"a 100%達成", "b 胃切除", "c O'Brien法", "d 1000件_記録"}},
      {"Path", "O'Brien", {"c O'Brien法"}},
      {"Path", "' OR '1'='1", {}},
      {"Path", "100%", {"a 100%達成"}},
      {"Path", "%", {"a 100%達成"}},
      {"Path", "_", {"d 1000件_記録"}},
      {"SakuseiSha", "佐々", {"b 胃切除"}},
      {"Doctor", "中村", {"b 胃切除"}},
      {"Nurse", "吉田", {"c O'Brien法", "d 1000件_記録"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(list.SearchList(QString::fromUtf8(c.field), QString::fromUtf8(c.key)), 0) << list.ErrMsg.toStdString();
    EXPECT_EQ(column("Path"), c.paths) << c.field << " " << c.key;
  }

  // A field the list does not have is refused and the list stays as it was.
  EXPECT_EQ(list.SearchList("Path\" OR 1=1 --", "x"), -1);
  EXPECT_FALSE(list.ErrMsg.isEmpty());
  EXPECT_EQ(column("Path"), (QStringList{"c O'Brien法", "d 1000件_記録"}));

  // The filter stays for the next build.
  ASSERT_EQ(list.SearchKanjaName("山"), 0);
  test::storePlan("0000102", path("e 新しい計画"));
  test::storePlan("0000103", path("f 別の患者"));
  ASSERT_EQ(list.MakeListKango(), 0);
  EXPECT_EQ(column("Path"), (QStringList{"a 100%達成", "b 胃切除", "e 新しい計画"}));
}

TEST_F(PlanListFixture, TicksSelectPlansForCountingAndDeletion) {
  const QString a = test::storePlan("0000101", path("a"));
  const QString b = test::storePlan("0000102", path("b"));
  const QString c = test::storePlan("0000103", path("c"));
  ASSERT_EQ(list.MakeListKango(), 0);
  EXPECT_EQ(list.CountSelectedPlans(true), 3);
  EXPECT_EQ(list.CountSelectedPlans(false), 0);
  ASSERT_EQ(list.SetSelectCheck(b, false), 0);
  QStringList ids;
  ASSERT_EQ(list.GetSelectedTableIDs(ids, true), 0);
  EXPECT_EQ(ids, (QStringList{TableIDFromName(a), TableIDFromName(c)}));

  // The second ticked plan is in use: the first goes, the failure names the second's position.
  {
    db::Connection user(kango);
    db::KeepAttached keep(user);
    user.query(QStringLiteral("SELECT * FROM \"%1\"").arg(c));
    EXPECT_EQ(list.DeleteSelectedPlans(), -1);
    EXPECT_TRUE(list.ErrMsg.endsWith("\n2件目でエラー発生")) << list.ErrMsg.toStdString();
  }
  EXPECT_FALSE(kango.exists(a));
  EXPECT_TRUE(kango.exists(c));
  ASSERT_EQ(list.MakeListKango(), 0);
  EXPECT_EQ(column("TableName"), (QStringList{b, c}));

  ASSERT_EQ(list.SetSelectCheck(b, false), 0);
  ASSERT_EQ(list.DeleteSelectedPlans(), 0) << list.ErrMsg.toStdString();
  for (const QString& t : {MakeTableNameH(TableIDFromName(c)), MakeTableNameD(TableIDFromName(c)),
                           MakeTableNameR(TableIDFromName(c)), MakeTableNameC(TableIDFromName(c))})
    EXPECT_FALSE(kango.exists(t)) << t.toStdString();
  EXPECT_TRUE(kango.exists(b));
}

TEST_F(PlanListFixture, RestoreCheckComparesPathNamesWithTheLivePlans) {
  const QString longPath = QString(25, QChar(0x8853));  // longer than the list's 40 bytes
  const QString same = test::storePlan("0000101", path("同じ"));
  const QString changed = test::storePlan("0000102", path("元の名前"));
  const QString gone = test::storePlan("0000103", path("消えた"));
  const QString cut = test::storePlan("0000103", path(longPath));

  QTemporaryDir backup;
  const db::Location bk = test::LocationOf(backup.path());
  for (const QString& h : {same, changed, gone, cut}) {
    const QString id = TableIDFromName(h);
    for (const QString& t : {MakeTableNameH(id), MakeTableNameD(id), MakeTableNameR(id), MakeTableNameC(id)})
      bk.replace(t, kango, t);
  }
  {
    db::Connection live(kango);
    live.exec(QStringLiteral("UPDATE \"%1\" SET \"説明\" = '新しい名前'").arg(changed));
  }
  kango.remove(QStringList{gone + ".db"});

  ASSERT_EQ(list.MakeListBKUP(backup.path()), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(list.Select().size(), 4);
  QStringList conflicts, free;
  ASSERT_EQ(list.CheckRestoreConflicts(conflicts, free), 0) << list.ErrMsg.toStdString();
  EXPECT_EQ(free, (QStringList{TableIDFromName(same), TableIDFromName(gone)}));
  EXPECT_EQ(conflicts, (QStringList{TableIDFromName(changed) + "=新しい名前【】元の名前",
                                    TableIDFromName(cut) + "=" + longPath + "【】" + QString(20, QChar(0x8853))}));

  // A folder that does not exist gives an empty list, and no alias for it.
  ASSERT_EQ(list.MakeListBKUP(backup.path() + "/none"), 0) << list.ErrMsg.toStdString();
  EXPECT_TRUE(list.Select().isEmpty());
  QString p, err;
  EXPECT_EQ(GetAliasPath("LUMERA_KANGO_BKUP", p, err), -1);
}

TEST_F(PlanListFixture, PrintInfoHoldsTheConditionAndToday) {
  const test::DaySpan days;
  ASSERT_EQ(list.SetPrintInfo("全件"), 0);
  ASSERT_EQ(list.SetPrintInfo("患者名 に 山 を含む"), 0) << list.ErrMsg.toStdString();
  const db::Rows r = list.PrintInfo();
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r.value(0, 0).toString(), "患者名 に 山 を含む");
  EXPECT_TRUE(days.coversText(r.value(0, 1).toString(), "yyyy/MM/dd")) << r.value(0, 1).toString().toStdString();
}
