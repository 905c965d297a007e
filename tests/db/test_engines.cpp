// The table engine's operations on both kinds of location: a folder of table files alone, and a
// folder beside a ward whose PostgreSQL server keeps the shared tables. The data modules never
// know which they have, so every test here runs on both and expects the same.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/db/db.h"
#include "platform/db/lock.h"
#include "platform/db/server.h"
#include "tests/support/testenv.h"

QT_BEGIN_NAMESPACE
// Failures show the texts, not their bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

using namespace lumera;
using namespace lumera::db;

namespace {

enum class Engine { Folder, Server };

QString engineName(Engine e) { return e == Engine::Folder ? QStringLiteral("folder") : QStringLiteral("server"); }
void PrintTo(Engine e, std::ostream* os) { *os << engineName(e).toStdString(); }

// Beside a ward the workstation keeps its own work and template tables; the ward the rest.
bool wardKeeps(const QString& table) {
  return !table.startsWith(QLatin1String("WK_"), Qt::CaseInsensitive) &&
         !table.startsWith(QLatin1String("Template_"), Qt::CaseInsensitive);
}

Location locationFor(const QString& engine, const QString& dir, const QString& ward) {
  if (engine == QLatin1String("folder")) return Location(dir);
  return Location(dir, std::make_shared<const ServerPlace>(ServerPlace{test::TestServer(), ward, wardKeeps}));
}

QString q(const QString& table) { return QLatin1Char('"') + table + QLatin1Char('"'); }

TableDef sample(const QString& name) {
  return TableDef{name,
                  {{"番号", Kind::Short, 0, true},
                   {"名称", Kind::Text, 30, false},
                   {"メモ", Kind::Memo},
                   {"順", Kind::Float},
                   {"日付", Kind::Date},
                   {"可", Kind::Logical},
                   {"画像", Kind::Picture},
                   {"件数", Kind::Integer}},
                  {Index{"SampleIndex1", {"番号"}, true}, Index{"SampleIndex2", {"名称", "順"}, false}}};
}

// A table of another shape under the same name, to be replaced.
TableDef other(const QString& name) { return TableDef{name, {{"別", Kind::Text, 4}}, {}}; }

// Three rows whose key is not in the order they are written, with every kind of value.
void fill(const Location& loc, const QString& table) {
  Connection c(loc);
  const QString sql = QStringLiteral("INSERT INTO %1 VALUES (?,?,?,?,?,?,?,?)").arg(q(table));
  c.exec(sql, {3, "山田 太郎", "0012", 1.5, QDate(2026, 12, 12), true, QByteArray("BM\0\1", 4), qlonglong(70000)});
  c.exec(sql, {1, "O'Neil; DROP TABLE x", QVariant(), 0.25, ZeroDate(), false, QVariant(), QVariant()});
  c.exec(sql, {2, QVariant(), "改行\nあり", -2.0, QVariant(), QVariant(), QByteArray("\xff", 1), 0});
}

QString cell(const QVariant& v) {
  if (v.isNull()) return QStringLiteral("<null>");
  switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::Double: return QString::number(v.toDouble());
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return v.toString();
  }
}

QStringList texts(const Rows& r) {
  QStringList out;
  for (const QVariantList& row : r.data) {
    QStringList cells;
    for (const QVariant& v : row) cells << cell(v);
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

// Every row of the table in the order it was written.
QStringList rowsOf(const Location& loc, const QString& table) {
  Connection c(loc);
  return texts(c.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(q(BaseName(table)))));
}

QStringList described(const TableDef& d) {
  QStringList out;
  for (const Field& f : d.fields) out << f.name + QLatin1Char(' ') + DeclaredType(f) + (f.required ? QStringLiteral(" NOT NULL") : QString());
  for (const Index& i : d.indexes)
    out << (i.unique ? QStringLiteral("UNIQUE ") : QString()) + i.name + QLatin1Char('(') + i.fields.join(QLatin1Char(',')) + QLatin1Char(')');
  return out;
}

QStringList sorted(QStringList l) {
  std::sort(l.begin(), l.end());
  return l;
}

QString messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.message();
  }
  return {};
}

class Engines : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid() && backupDir.isValid());
    if (GetParam() == Engine::Server) {
      // A ward of its own: the tests beside this one on the same cluster make theirs.
      ASSERT_FALSE(test::TestServer().isEmpty()) << "no test server (LUMERA_TEST_PG or LUMERA_TEST_PG_OWN)";
      ward = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
      try {
        ServerConnection c(test::TestServer(), ward);
        ServerTransaction tx(c);
        c.exec(QStringLiteral("CREATE SCHEMA %1").arg(c.quote(ward)));
        CreateFirstRows(c);
        tx.commit();
      } catch (const Error& e) {
        FAIL() << e.message().toStdString();
      }
    }
    loc = locationFor(engine(), dir.path(), ward);
  }

  void TearDown() override {
    for (const QString& w : {ward, older}) {
      if (w.isEmpty()) continue;
      try {
        ServerConnection c(test::TestServer(), w);
        c.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(c.quote(w)));
      } catch (const Error&) {
      }
    }
  }

  QString engine() const { return engineName(GetParam()); }

  // A second ward as a version that did not record first rows made it: its schema alone.
  Location olderWard() {
    older = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    ServerConnection c(test::TestServer(), older);
    c.exec(QStringLiteral("CREATE SCHEMA %1").arg(c.quote(older)));
    return locationFor(engine(), olderDir.path(), older);
  }

  // This binary as another program of the suite: it uses the tables until it is killed.
  std::unique_ptr<QProcess> holding(const QStringList& tables) {
    auto child = test::startChild(QStringLiteral("engines-hold"), QStringList{engine(), dir.path(), ward} + tables);
    EXPECT_TRUE(child->waitForReadyRead(15000));
    EXPECT_EQ(child->readLine().trimmed(), "ready");
    return child;
  }

  QTemporaryDir dir;
  QTemporaryDir backupDir;  // a plain folder: a backup medium or an export
  QString ward;
  QString older;
  QTemporaryDir olderDir;
  Location loc;
  Location backup{backupDir.path()};
};

LUMERA_CHILD_MODE("engines-hold", [](const QStringList& a) {
  try {
    const std::vector<OpenTable> held = locationFor(a[0], a[1], a[2]).hold(a.mid(3));
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QThread::sleep(30);
    return 0;
  } catch (const Error& e) {
    std::fputs(e.message().toUtf8().constData(), stdout);
    return 3;
  }
});

// Arguments: engine, folder, ward, name. Marks the name used until it is killed; told "again",
// lets the mark go and makes a new one a second later.
LUMERA_CHILD_MODE("engines-use", [](const QStringList& a) {
  try {
    const Location loc = locationFor(a[0], a[1], a[2]);
    auto mark = loc.markUse(a[3]);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly) || in.readLine().trimmed() != "again") return 4;
    mark.reset();
    QThread::msleep(1100);
    mark = loc.markUse(a[3]);
    std::fputs("again\n", stdout);
    std::fflush(stdout);
    QThread::sleep(30);
    return 0;
  } catch (const Error& e) {
    std::fputs(e.message().toUtf8().constData(), stdout);
    return 3;
  }
});

// Arguments: engine, folder, ward, workstation, table, two steps, a use. Holds them all; told
// "keep", takes again what the server let go and says which steps it still holds.
LUMERA_CHILD_MODE("engines-keep", [](const QStringList& a) {
  try {
    qputenv("LUMERA_WORKSTATION", a[3].toUtf8());
    const Location loc = locationFor(a[0], a[1], a[2]);
    const std::vector<OpenTable> held = loc.hold({a[4]});
    const StepLock first = loc.lockStep(a[5], QString(), 0), second = loc.lockStep(a[6], QString(), 0);
    const auto mark = loc.markUse(a[7]);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return 4;
    while (in.readLine().trimmed() == "keep") {
      KeepServerHolds();
      std::printf("%d %d\n", int(first.stillHeld()), int(second.stillHeld()));
      std::fflush(stdout);
    }
    return 0;
  } catch (const Error& e) {
    std::fputs(e.message().toUtf8().constData(), stdout);
    return 3;
  }
});

// Arguments: engine, folder, ward, step, wait in ms. Prints the refusal.
LUMERA_CHILD_MODE("engines-step", [](const QStringList& a) {
  try {
    const StepLock s = locationFor(a[0], a[1], a[2]).lockStep(a[3], QStringLiteral("採番中です"), a[4].toInt());
    return 0;
  } catch (const Error& e) {
    std::fputs(e.message().toUtf8().constData(), stdout);
    return 3;
  }
});

}  // namespace

TEST_P(Engines, CreateFindsNamesWithoutCaseAndKeepsTheStructure) {
  const TableDef def{"M_看護項目",
                     {{"項目番号", Kind::Integer, 0, true},
                      {"項目名称", Kind::Text, 40, true},
                      {"説明", Kind::Memo},
                      {"表示順", Kind::Short},
                      {"重み", Kind::Float},
                      {"開始", Kind::Date},
                      {"使用", Kind::Logical},
                      {"図", Kind::Picture}},
                     // The first unique index is the key, even after one that is not unique.
                     {Index{"KomokuByName", {"項目名称"}, false}, Index{"KomokuIndex1", {"項目番号"}, true},
                      Index{"KomokuIndex2", {"表示順", "項目番号"}, true}}};
  loc.create(def);
  EXPECT_TRUE(loc.exists("M_看護項目"));
  EXPECT_TRUE(loc.exists("m_看護項目.DB"));
  EXPECT_FALSE(loc.exists("M_看護"));
  EXPECT_NO_THROW(loc.require("M_看護項目.db"));
  EXPECT_TRUE(messageOf([&] { loc.require("M_無い"); }).contains("M_無い"));
  const QString again = messageOf([&] { loc.create(TableDef{"m_看護項目", {{"x", Kind::Short}}, {}}); });
  EXPECT_TRUE(again.startsWith("テーブル m_看護項目 はすでにあります")) << again.toStdString();

  const TableDef got = loc.structure("M_看護項目.db");
  EXPECT_EQ(got.name, "M_看護項目");
  EXPECT_EQ(described(got), described(def));
  ASSERT_NE(got.key(), nullptr);
  EXPECT_EQ(got.key()->name, "KomokuIndex1");
  EXPECT_TRUE(loc.check("M_看護項目", &def).isEmpty());

  // The key and the required fields hold.
  Connection c(loc);
  c.exec("INSERT INTO M_看護項目 (項目番号, 項目名称, 表示順) VALUES (1, '清拭', 1)");
  EXPECT_TRUE(messageOf([&] { c.exec("INSERT INTO M_看護項目 (項目番号, 項目名称, 表示順) VALUES (1, '体位変換', 2)"); })
                  .contains("同じキー"));
  EXPECT_TRUE(messageOf([&] { c.exec("INSERT INTO M_看護項目 (項目番号, 表示順) VALUES (2, 2)"); }).contains("項目名称"));
  EXPECT_EQ(rowsOf(loc, "M_看護項目"), QStringList{"1|清拭|<null>|1|<null>|<null>|<null>|<null>"});
}

TEST_P(Engines, CheckNamesWhatDiffersFromTheExpectedStructure) {
  loc.create(sample("T_sample"));
  const TableDef want = sample("T_sample");
  struct Case {
    std::function<void(TableDef&)> change;
    QStringList problems;
  } cases[] = {
      {[](TableDef&) {}, {}},
      {[](TableDef& d) { d.fields[0].required = false; },
       {"1 番目の項目が違います: 番号 SMALLINT NOT NULL（正しくは 番号 SMALLINT）"}},
      {[](TableDef& d) { d.fields[1].size = 20; }, {"2 番目の項目が違います: 名称 CHAR(30)（正しくは 名称 CHAR(20)）"}},
      {[](TableDef& d) { d.fields[1].name = "名前"; }, {"2 番目の項目が違います: 名称 CHAR(30)（正しくは 名前 CHAR(30)）"}},
      {[](TableDef& d) { d.fields[7].kind = Kind::Short; }, {"8 番目の項目が違います: 件数 INTEGER（正しくは 件数 SMALLINT）"}},
      {[](TableDef& d) { d.fields[2].kind = Kind::Text, d.fields[2].size = 10; },
       {"3 番目の項目が違います: メモ MEMO TEXT（正しくは メモ CHAR(10)）"}},
      {[](TableDef& d) { d.fields << Field{"追加", Kind::Short}; }, {"項目数が違います（8、正しくは 9）"}},
      {[](TableDef& d) { d.indexes[1].unique = true; }, {"索引 SampleIndex2 がないか、違います"}},
      {[](TableDef& d) { d.indexes[1].fields = QStringList{"順", "名称"}; }, {"索引 SampleIndex2 がないか、違います"}},
      {[](TableDef& d) { d.indexes << Index{"SampleIndex3", {"日付"}, false}; }, {"索引 SampleIndex3 がないか、違います"}},
      {[](TableDef& d) { d.indexes[0].name = "sampleINDEX1"; }, {}},
  };
  for (const Case& c : cases) {
    TableDef expected = want;
    c.change(expected);
    // A ward's problems say where the table is, after the same words.
    QStringList got = loc.check("T_sample", &expected);
    for (QString& p : got) p = p.section(QStringLiteral("（サーバー "), 0, 0);
    EXPECT_EQ(got, c.problems) << described(expected).join(", ").toStdString();
  }
  const QStringList missing = loc.check("T_missing", &want);
  ASSERT_EQ(missing.size(), 1);
  EXPECT_TRUE(missing[0].startsWith("テーブル T_missing がありません")) << missing[0].toStdString();
}

TEST_P(Engines, TablesAreListedWholeAndByPrefixWithoutCase) {
  const QStringList all{"T_a", "D_1_H", "D_1_R", "D_10_H", "D11X", "M_看護項目", "WK_work", "Template_DH"};
  for (const QString& t : all) loc.create(other(t));
  EXPECT_EQ(sorted(loc.tables()), sorted(all));
  const struct {
    const char* prefix;
    QStringList want;
  } cases[] = {
      {"d_1_", {"D_1_H", "D_1_R"}},  // "_" is itself, not any character
      {"D_1", {"D_10_H", "D_1_H", "D_1_R"}},
      {"m_看", {"M_看護項目"}},
      {"wk_", {"WK_work"}},
      {"TEMPLATE_", {"Template_DH"}},
      {"X", {}},
      {"", all},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(loc.tablesWithPrefix(c.prefix)), sorted(c.want)) << c.prefix;
}

TEST_P(Engines, EmptyKeepsTheStructureAndRemoveTakesOneOrSeveral) {
  for (const QString& t : QStringList{"T_a", "T_b", "T_c", "WK_d"}) {
    loc.create(sample(t));
    fill(loc, t);
  }
  for (const QString& t : QStringList{"t_A.db", "wk_d"}) {
    loc.empty(t);
    EXPECT_TRUE(rowsOf(loc, t).isEmpty()) << t.toStdString();
    const TableDef want = sample(BaseName(t));
    EXPECT_TRUE(loc.check(t, &want).isEmpty()) << t.toStdString();
  }
  EXPECT_TRUE(messageOf([&] { loc.empty("T_missing"); }).contains("T_missing"));
  EXPECT_EQ(rowsOf(loc, "T_b").size(), 3);

  loc.remove("T_A");
  EXPECT_FALSE(loc.exists("T_a"));
  EXPECT_NO_THROW(loc.remove("T_a"));  // a missing table is no error
  loc.remove(QStringList{"t_b", "T_C.DB", "WK_d", "T_missing"});
  EXPECT_TRUE(loc.tables().isEmpty()) << loc.tables().join(", ").toStdString();
  // Nothing of the folder remains but what it held before.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_P(Engines, ReplaceCopiesStructureAndRowsBetweenEveryKindOfPlace) {
  for (const QString& t : QStringList{"T_src", "WK_src"}) {
    loc.create(sample(t));
    fill(loc, t);
  }
  backup.create(sample("B_src"));
  fill(backup, "B_src");
  const QStringList rows = rowsOf(loc, "T_src");
  ASSERT_EQ(rows.size(), 3);
  ASSERT_EQ(rowsOf(loc, "WK_src"), rows);
  ASSERT_EQ(rowsOf(backup, "B_src"), rows);
  const Location* const here = &loc;
  const Location* const medium = &backup;
  const struct {
    const Location* destLoc;
    const char* dest;
    const Location* srcLoc;
    const char* src;
  } cases[] = {
      // With a ward: the ward's table from the workstation's, and the other ways round.
      {here, "T_dest", here, "WK_src"},
      {here, "WK_dest", here, "T_src"},
      {here, "T_dest", here, "T_src"},
      {here, "WK_dest", here, "WK_src"},
      // A restore from a backup medium, and a backup onto it.
      {here, "T_dest", medium, "B_src"},
      {medium, "B_dest", here, "T_src"},
      {medium, "B_dest", here, "WK_src"},
  };
  for (const auto& c : cases) {
    const QString label = QStringLiteral("%1 ← %2").arg(c.dest, c.src);
    const Location& to = *c.destLoc;
    // Into a table that is not there, then over one of another structure whose name is spelled
    // otherwise: it keeps its own name.
    to.replace(c.dest, *c.srcLoc, c.src);
    EXPECT_EQ(rowsOf(to, c.dest), rows) << label.toStdString();
    to.remove(c.dest);
    to.create(other(c.dest));
    Connection(to).exec(QStringLiteral("INSERT INTO %1 VALUES ('old')").arg(q(c.dest)));
    to.replace(QString(c.dest).toLower() + ".DB", *c.srcLoc, c.src);
    EXPECT_EQ(rowsOf(to, c.dest), rows) << label.toStdString();
    EXPECT_EQ(to.structure(c.dest).name, c.dest) << label.toStdString();
    EXPECT_EQ(described(to.structure(c.dest)), described(sample(c.dest))) << label.toStdString();
    EXPECT_EQ(to.tablesWithPrefix(c.dest), QStringList{c.dest}) << label.toStdString();
    // A source that is not there changes nothing.
    EXPECT_TRUE(messageOf([&] { to.replace(c.dest, *c.srcLoc, "T_missing"); }).contains("T_missing")) << label.toStdString();
    EXPECT_EQ(rowsOf(to, c.dest), rows) << label.toStdString();
    to.remove(c.dest);
  }
  // A table replaced by itself stays as it is.
  for (const QString& t : QStringList{"T_src", "WK_src"}) {
    EXPECT_NO_THROW(loc.replace(t, loc, t)) << t.toStdString();
    EXPECT_EQ(rowsOf(loc, t), rows) << t.toStdString();
  }
}

TEST_P(Engines, TablesReplacedTogetherChangeAllOrNone) {
  // A stored plan's tables on the ward, the new version in the workstation's template tables.
  for (const QString& t : QStringList{"D_1_H", "D_1_R"}) {
    loc.create(other(t));
    Connection(loc).exec(QStringLiteral("INSERT INTO %1 VALUES ('old')").arg(q(t)));
  }
  for (const QString& t : QStringList{"Template_H", "Template_R"}) {
    loc.create(sample(t));
    fill(loc, t);
  }
  const QStringList plan{"D_1_H", "D_1_R"}, templates{"Template_H", "Template_R"};
  const QStringList rows = rowsOf(loc, "Template_H");
  // Read without the tables' locks, which a batch of this program holds meanwhile.
  const auto unchanged = [&](const QStringList& tables) {
    for (const auto& r : loc.firstRows(tables, {"別"}))
      if (r != std::optional<QVariantList>(QVariantList{"old"})) return false;
    return true;
  };

  EXPECT_TRUE(messageOf([&] { loc.replaceTogether(plan, loc, {"Template_H", "Template_missing"}); }).contains("Template_missing"));
  EXPECT_TRUE(unchanged(plan));

  {
    // A batch: nothing is seen before its commit, a group that fails to stage is left out, and a
    // batch given up changes nothing.
    ReplaceBatch batch(loc, loc);
    batch.stage(plan, templates);
    EXPECT_TRUE(messageOf([&] { batch.stage({"D_2_H", "D_2_R"}, {"Template_H", "Template_missing"}); }).contains("Template_missing"));
    EXPECT_EQ(batch.staged(), 1);
    EXPECT_TRUE(batch.holds({"d_1_r"}));
    EXPECT_TRUE(unchanged(plan));
  }
  EXPECT_TRUE(unchanged(plan));
  EXPECT_FALSE(loc.exists("D_2_H"));

  ReplaceBatch batch(loc, loc);
  batch.stage(plan, templates);
  batch.stage({"D_2_H", "D_2_R"}, templates);
  EXPECT_TRUE(unchanged(plan));
  batch.commit();
  EXPECT_EQ(batch.staged(), 0);
  for (const QString& t : plan + QStringList{"D_2_H", "D_2_R"}) EXPECT_EQ(rowsOf(loc, t), rows) << t.toStdString();

  // From a backup medium, as a restore reads it.
  backup.create(other("D_1_H"));
  backup.create(other("D_1_R"));
  loc.replaceTogether(plan, backup, plan);
  for (const QString& t : plan) EXPECT_TRUE(rowsOf(loc, t).isEmpty()) << t.toStdString();
}

TEST_P(Engines, AReplacementOverTheSameKeysKeepsEachRowOnceWithOrWithoutAUniqueIndex) {
  for (const bool unique : {true, false}) {
    const QString dest = unique ? "D_u_H" : "D_n_H", src = unique ? "WK_u" : "WK_n";
    for (const QString& t : {dest, src}) {
      TableDef def = sample(t);
      if (!unique) def.indexes.clear();
      loc.create(def);
    }
    fill(loc, src);
    for (int round = 0; round < 2; ++round) {
      loc.replaceTogether({dest}, loc, {src});
      EXPECT_EQ(rowsOf(loc, dest), rowsOf(loc, src)) << (unique ? "unique" : "no unique index") << ", round " << round;
    }
  }
}

TEST_P(Engines, AReplacementRefusedForOneTableInUseLeavesEveryOtherFree) {
  for (const QString& t : QStringList{"D_1_H", "D_1_R", "WK_H", "WK_R"}) {
    loc.create(sample(t));
    fill(loc, t);
  }
  auto other = holding({"D_1_R"});
  const QString why = messageOf([&] { loc.replaceTogether({"D_1_H", "D_1_R"}, loc, {"WK_H", "WK_R"}, 300); });
  EXPECT_TRUE(why.contains("D_1_R")) << why.toStdString();
  // The header it did get went back at once: another program holds it now.
  auto third = holding({"D_1_H"});
  other->kill();
  other->waitForFinished();
  third->kill();
  third->waitForFinished();
  // Both free, the replacement goes through and its locks go with it.
  EXPECT_NO_THROW(loc.replaceTogether({"D_1_H", "D_1_R"}, loc, {"WK_H", "WK_R"}));
  auto after = holding({"D_1_H", "D_1_R"});
}

TEST_P(Engines, AReplacementOfTablesChangedSinceTheyWereReadIsRefused) {
  const QStringList plan{"D_1_H", "D_1_R"};
  // Not there yet: a new plan's tables, compared as missing.
  EXPECT_EQ(loc.versions(plan), QStringList({QString(), QString()}));
  for (const QString& t : QStringList{"WK_H", "WK_R"}) {
    loc.create(sample(t));
    fill(loc, t);
  }
  QStringList after;
  const QStringList none{QString(), QString()};
  loc.replaceTogether(plan, loc, {"WK_H", "WK_R"}, 2000, &none, &after);
  EXPECT_EQ(after, loc.versions(plan));
  EXPECT_FALSE(after.contains(QString()));

  // What another program's writes do to a reader's versions: each is refused, the tables kept.
  const std::vector<std::pair<const char*, std::function<void()>>> others{
      {"a row changed", [&] { Connection(loc).exec("UPDATE D_1_R SET 名称 = '他' WHERE 番号 = 2"); }},
      {"replaced", [&] { loc.replaceTogether(plan, loc, {"WK_H", "WK_R"}); }},
      {"emptied", [&] { loc.empty("D_1_H"); }}};
  for (const auto& [what, other] : others) {
    const QStringList read = loc.versions(plan);
    EXPECT_EQ(read, loc.versions(plan)) << what << ": reading changes nothing";
    other();
    const QStringList before = rowsOf(loc, "D_1_R") + rowsOf(loc, "D_1_H");
    try {
      loc.replaceTogether(plan, loc, {"WK_H", "WK_R"}, 2000, &read);
      ADD_FAILURE() << what << ": not refused";
    } catch (const Error& e) {
      EXPECT_TRUE(e.stale()) << what << ": " << e.message().toStdString();
    }
    EXPECT_EQ(rowsOf(loc, "D_1_R") + rowsOf(loc, "D_1_H"), before) << what;
    const QStringList now = loc.versions(plan);
    EXPECT_NO_THROW(loc.replaceTogether(plan, loc, {"WK_H", "WK_R"}, 2000, &now)) << what;
  }
}

TEST_P(Engines, TablesAreFoundByTheBeginningAndTheEndOfTheirNamesWithoutCase) {
  for (const QString& t : QStringList{"D_1_H", "d_2_h", "D_1_R", "D_1XH", "T_a_H"}) loc.create(sample(t));
  const struct {
    const char* prefix;
    const char* suffix;
    QStringList expected;
  } cases[] = {{"", "_H", {"D_1_H", "T_a_H", "d_2_h"}},  // "_" is no wildcard: not D_1XH
               {"d_", "_h", {"D_1_H", "d_2_h"}},
               {"D_1", "", {"D_1XH", "D_1_H", "D_1_R"}},
               {"", "XH", {"D_1XH"}},
               {"T_", "_R", {}}};
  for (const auto& c : cases) {
    QStringList got = loc.tablesWithPrefix(c.prefix, c.suffix);
    got.sort();
    EXPECT_EQ(got, c.expected) << c.prefix << " … " << c.suffix;
  }
  EXPECT_TRUE(loc.existsAny({"D_9_H", "d_1_h"}));
  EXPECT_FALSE(loc.existsAny({"D_9_H", "D_1"}));
  EXPECT_FALSE(loc.existsAny({}));
}

TEST_P(Engines, UsesAreSeenByOthersWithTheirWorkstationAndGoWithTheirProgram) {
  loc.create(sample("D_1_H"));
  const auto own = loc.markUse("0000001_1");
  EXPECT_TRUE(loc.usesOf({"0000001_1"}).isEmpty()) << "this program's own use is not another's";

  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  auto child = test::startChild(QStringLiteral("engines-use"), {engine(), dir.path(), ward, "0000001_1"});
  ASSERT_TRUE(child->waitForReadyRead(15000));
  ASSERT_EQ(child->readLine().trimmed(), "ready");
  const auto uses = loc.usesOf({"0000002_1", "0000001_1"});
  ASSERT_EQ(uses.size(), 1);
  ASSERT_EQ(uses.value("0000001_1").size(), 1);
  const UseHolder h = uses.value("0000001_1").first();
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(h.host, QString::fromLocal8Bit(host));
  EXPECT_FALSE(h.program.isEmpty());
  EXPECT_TRUE(h.since.isValid() && h.since >= before && h.since <= QDateTime::currentDateTime().addSecs(1))
      << h.since.toString(Qt::ISODate).toStdString();

  // A mark let go and made again (on a ward, on the session the first one had) is dated anew.
  child->write("again\n");
  ASSERT_TRUE(child->waitForReadyRead(15000));
  ASSERT_EQ(child->readLine().trimmed(), "again");
  const auto again = loc.usesOf({"0000001_1"}).value("0000001_1");
  ASSERT_EQ(again.size(), 1);
  EXPECT_GT(again.first().since, h.since);

  // Killed, its use goes with it.
  child->kill();
  child->waitForFinished();
  QElapsedTimer t;
  t.start();
  while (!loc.usesOf({"0000001_1"}).isEmpty() && t.elapsed() < 5000) QThread::msleep(20);
  EXPECT_TRUE(loc.usesOf({"0000001_1"}).isEmpty());
}

// A server restart ends the sessions that held a program's locks and marks while the program
// goes on: it takes them again, and knows which another program took first.
TEST_P(Engines, HoldsAndUsesEndedByTheServerAreTakenAgainUnlessAnotherTookThem) {
  loc.create(sample("D_1_H"));
  const QString ws = QStringLiteral("keep-%1").arg(QRandomGenerator::global()->generate(), 0, 16);
  auto child = test::startChild(QStringLiteral("engines-keep"),
                                {engine(), dir.path(), ward, ws, "D_1_H", "editing:d_a", "editing:d_b", "0000001_1"});
  ASSERT_TRUE(child->waitForReadyRead(15000));
  ASSERT_EQ(child->readLine().trimmed(), "ready");
  auto keep = [&] {
    child->write("keep\n");
    EXPECT_TRUE(child->waitForReadyRead(15000));
    return child->readLine().trimmed();
  };
  if (GetParam() == Engine::Folder) {
    EXPECT_EQ(keep(), "1 1");
    return;
  }
  ServerConnection admin(test::TestServer(), ward);
  auto sessions = [&] {
    return admin.query(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE application_name LIKE $1"),
                       {QStringLiteral("%@") + ws})
        .value(0, 0)
        .toInt();
  };
  auto endSessions = [&] { ASSERT_EQ(test::EndWorkstationSessions(test::TestServer(), ward, ws), 0); };
  ASSERT_GE(sessions(), 2);
  endSessions();
  EXPECT_TRUE(loc.usesOf({"0000001_1"}).isEmpty()) << "the mark went with its session";

  // Another program takes one of the steps while the server has let it go.
  StepLock taken = loc.lockStep("editing:d_a", QString(), 0);
  EXPECT_EQ(keep(), "0 1");
  const auto uses = loc.usesOf({"0000001_1"}).value("0000001_1");
  ASSERT_EQ(uses.size(), 1);
  EXPECT_EQ(uses.first().host, ws);
  EXPECT_FALSE(messageOf([&] { loc.lockStep("editing:d_b", QString(), 0); }).isEmpty());
  EXPECT_FALSE(messageOf([&] { TableLock::exclusive(loc, "D_1_H"); }).isEmpty()) << "the table is held again";

  // A lost lock stays lost although its taker has let go since; the rest is taken again as often.
  taken.release();
  endSessions();
  EXPECT_EQ(keep(), "0 1");
  EXPECT_EQ(loc.usesOf({"0000001_1"}).value("0000001_1").size(), 1);
  EXPECT_NO_THROW(loc.lockStep("editing:d_a", QString(), 0));
  child->kill();
  child->waitForFinished();
}

TEST_P(Engines, AppendMatchesFieldsByNameAndTakesAllRowsOrNone) {
  const TableDef from{"", {{"余分", Kind::Integer}, {"名称", Kind::Text, 60}, {"番号", Kind::Short}}, {}};
  const struct {
    const char* dest;
    const char* src;
  } cases[] = {{"T_dest", "WK_src"}, {"WK_dest", "T_src"}, {"T_dest", "T_src"}, {"WK_dest", "WK_src"}};
  for (const auto& c : cases) {
    const QString label = QStringLiteral("%1 ← %2").arg(c.dest, c.src);
    loc.create(sample(c.dest));
    TableDef src = from;
    src.name = c.src;
    loc.create(src);
    Connection conn(loc);
    conn.exec(QStringLiteral("INSERT INTO %1 VALUES (9, '清拭', 5), (8, NULL, 6)").arg(q(c.src)));
    EXPECT_EQ(loc.append(c.dest, loc, c.src), 2) << label.toStdString();
    EXPECT_EQ(rowsOf(loc, c.dest), (QStringList{"5|清拭|<null>|<null>|<null>|<null>|<null>|<null>",
                                                 "6|<null>|<null>|<null>|<null>|<null>|<null>|<null>"}))
        << label.toStdString();
    // A text too long for the destination: none of the rows goes in.
    conn.exec(QStringLiteral("DELETE FROM %1").arg(q(c.src)));
    conn.exec(QStringLiteral("INSERT INTO %1 VALUES (1, '短い', 7), (2, ?, 8)").arg(q(c.src)), {QString(16, QChar(0x770B))});
    const QString why = messageOf([&] { loc.append(c.dest, loc, c.src); });
    EXPECT_TRUE(why.contains("「名称」") && why.contains("30")) << label.toStdString() << ": " << why.toStdString();
    EXPECT_EQ(rowsOf(loc, c.dest).size(), 2) << label.toStdString();
    loc.remove(QStringList{c.dest, c.src});
  }
}

TEST_P(Engines, PackKeepsEveryRow) {
  for (const QString& t : QStringList{"T_a", "WK_a"}) {
    loc.create(sample(t));
    fill(loc, t);
    Connection(loc).exec(QStringLiteral("DELETE FROM %1 WHERE 番号 = 1").arg(q(t)));
    const QStringList before = rowsOf(loc, t);
    loc.pack(t);
    EXPECT_EQ(rowsOf(loc, t), before) << t.toStdString();
  }
  EXPECT_TRUE(messageOf([&] { loc.pack("T_missing"); }).contains("T_missing"));
}

TEST_P(Engines, SnapshotsAreTableFilesHoldingTheTablesRows) {
  const QStringList tables{"T_a", "WK_b", "D_1_H"};
  for (const QString& t : tables) loc.create(sample(t));
  fill(loc, "T_a");
  fill(loc, "WK_b");
  const QList<QByteArray> files = loc.snapshot({"t_a", "WK_b", "D_1_H"});
  ASSERT_EQ(files.size(), 3);
  // Written out as a backup or an archive does, they are tables of a folder.
  QTemporaryDir out;
  for (int i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(files[i].startsWith(QByteArray("SQLite format 3\0", 16))) << tables[i].toStdString();
    QFile f(out.filePath(tables[i] + ".db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(files[i]);
  }
  const Location copies(out.path());
  for (const QString& t : tables) {
    EXPECT_EQ(copies.structure(t).name, t);
    const TableDef want = sample(t);
    EXPECT_TRUE(copies.check(t, &want).isEmpty()) << copies.check(t, &want).join("; ").toStdString();
    EXPECT_EQ(rowsOf(copies, t), rowsOf(loc, t)) << t.toStdString();
  }
  EXPECT_EQ(rowsOf(copies, "T_a").size(), 3);
  EXPECT_TRUE(messageOf([&] { loc.snapshot({"T_a", "T_missing"}); }).contains("T_missing"));
}

TEST_P(Engines, FirstRowsGiveTheFirstWrittenRowOrSayWhatIsNotThere) {
  // A ward records each table's first row as the table changes; a ward made before it did is
  // read table by table. Both must give what a read of the table itself gives.
  QList<Location> places{loc};
  if (GetParam() == Engine::Server) places << olderWard();
  for (const Location& l : places) {
    SCOPED_TRACE(l.server() && l.server()->ward == ward ? "ward" : "older ward or folder");
    for (const QString& t : QStringList{"D_1_H", "D_2_H", "WK_b"}) l.create(sample(t));
    fill(l, "D_1_H");
    fill(l, "WK_b");
    // A table of another shape: its fields of the same names are of other kinds.
    l.create(TableDef{"D_3_H", {{"名称", Kind::Memo}, {"番号", Kind::Text, 4}}, {}});
    Connection(l).exec("INSERT INTO D_3_H VALUES ('他', '0007')");
    const auto got = l.firstRows({"d_1_h", "D_missing", "D_2_H", "WK_b", "D_3_H"}, {"名称", "無い", "番号", "日付"});
    ASSERT_EQ(got.size(), 5);
    const auto shown = [](const std::optional<QVariantList>& r) {
      if (!r) return QStringLiteral("nothing");
      QStringList cells;
      for (const QVariant& v : *r) cells << cell(v);
      return cells.join(QLatin1Char('|'));
    };
    EXPECT_EQ(shown(got[0]), "山田 太郎|<null>|3|2026-12-12");
    EXPECT_EQ(shown(got[1]), "nothing");
    ASSERT_TRUE(got[2].has_value());
    EXPECT_TRUE(got[2]->isEmpty());
    EXPECT_EQ(shown(got[3]), "山田 太郎|<null>|3|2026-12-12");
    EXPECT_EQ(shown(got[4]), "他|<null>|0007|<null>");
    EXPECT_TRUE(l.firstRows({}, {"名称"}).isEmpty());
    // Found by the ends of their names: the same rows.
    QMap<QString, QString> byEnds;
    for (const auto& [name, row] : l.firstRowsOf("d_", "_h", {"名称", "無い", "番号", "日付"})) byEnds.insert(name, shown(row));
    EXPECT_EQ(byEnds, (QMap<QString, QString>{{"D_1_H", shown(got[0])}, {"D_2_H", shown(got[2])}, {"D_3_H", shown(got[4])}}));

    // Every kind of value as the table gives it, through the changes a plan's tables go through.
    const QStringList all{"番号", "名称", "メモ", "順", "日付", "可", "画像", "件数"};
    const auto first = [&](const QString& t) { return shown(l.firstRows({t}, all).value(0)); };
    const auto firstOfTable = [&](const QString& t) {
      const QStringList rows = rowsOf(l, t);
      return rows.isEmpty() ? QStringLiteral("") : rows.first();
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"as filled", [] {}},
        {"first row deleted", [&] { Connection(l).exec("DELETE FROM D_1_H WHERE 番号 = 3"); }},
        {"first row changed", [&] { Connection(l).exec("UPDATE D_1_H SET メモ = '変更', 可 = 1 WHERE 番号 = 1"); }},
        {"a change rolled back",
         [&] {
           Connection c(l);
           Transaction tx(c);
           c.exec("DELETE FROM D_1_H");
         }},
        {"emptied", [&] { l.empty("D_1_H"); }},
        {"replaced from a folder",
         [&] {
           backup.create(sample("D_1_H"));
           fill(backup, "D_1_H");
           Connection(backup).exec("DELETE FROM D_1_H WHERE 番号 = 3");
           l.replace("D_1_H", backup, "D_1_H");
         }},
        {"removed and made again", [&] {
           l.remove("D_1_H");
           l.create(sample("D_1_H"));
         }}};
    for (const auto& [what, change] : changes) {
      change();
      const QString want = firstOfTable("D_1_H");
      EXPECT_EQ(first("D_1_H"), want.isEmpty() ? QString() : want) << what;
      const auto byEnds = l.firstRowsOf("D_1", "_H", all);
      ASSERT_EQ(byEnds.size(), 1) << what;
      EXPECT_EQ(shown(byEnds.first().second), want.isEmpty() ? QString() : want) << what;
    }
    backup.remove("D_1_H");
  }
  if (GetParam() == Engine::Server) {
    ServerConnection c(test::TestServer(), ward);
    EXPECT_EQ(c.query(QStringLiteral("SELECT count(*) FROM %1 WHERE name = 'D_1_H'").arg(c.table(kFirstRowsTable))).value(0, 0).toInt(), 1)
        << "the ward records the table's first row";
    // A table dropped behind the engine's back is not found although the record still names it.
    c.exec(QStringLiteral("DROP TABLE %1").arg(c.table("D_2_H")));
    ASSERT_EQ(c.query(QStringLiteral("SELECT count(*) FROM %1 WHERE name = 'D_2_H'").arg(c.table(kFirstRowsTable))).value(0, 0).toInt(), 1);
    QStringList names;
    for (const auto& r : loc.firstRowsOf("D_", "_H", {"名称", "無い", "番号", "日付"})) names << r.first;
    names.sort();
    EXPECT_EQ(names, (QStringList{"D_1_H", "D_3_H"}));
  }
}

TEST_P(Engines, StatementsTakeBoundValuesWithJapaneseNames) {
  loc.create(TableDef{"M_患者情報",
                      {{"患者番号", Kind::Text, 10, true},
                       {"氏名", Kind::Text, 30},
                       {"生年月日", Kind::Date},
                       {"入院中", Kind::Logical},
                       {"写真", Kind::Picture},
                       {"体重", Kind::Float},
                       {"回数", Kind::Integer},
                       {"備考", Kind::Memo}},
                      {Index{"KanjaIndex1", {"患者番号"}, true}}});
  Connection c(loc);
  const QByteArray photo("\x89PNG\0\r\n", 7);
  c.exec("INSERT INTO M_患者情報 VALUES (?,?,?,?,?,?,?,?)",
         {"0012", "山田 花子", QDate(1940, 2, 29), true, photo, 52.5, qlonglong(70000), "'); DROP TABLE \"M_患者情報\"; --"});
  {
    Statement st(c, "INSERT INTO M_患者情報 (患者番号, 氏名, 生年月日, 入院中) VALUES (:番号, :氏名, :日付, :入院)");
    st.bind(":番号", "0013");
    st.bind(":氏名", "佐藤　一郎");
    st.bind(":日付", ZeroDate());
    st.bind(":入院", false);
    EXPECT_EQ(st.execute(), 1);
    st.bind(":番号", "ｱｲｳ");
    st.bind(":氏名", QVariant());
    st.bind(":日付", QVariant());
    st.bind(":入院", QVariant());
    EXPECT_EQ(st.execute(), 1);
  }
  EXPECT_EQ(texts(c.query("SELECT * FROM m_患者情報 ORDER BY rowid")),
            (QStringList{"0012|山田 花子|1940-02-29|true|0x89504e47000d0a|52.5|70000|'); DROP TABLE \"M_患者情報\"; --",
                         "0013|佐藤　一郎|1899-12-30|false|<null>|<null>|<null>|<null>",
                         "ｱｲｳ|<null>|<null>|<null>|<null>|<null>|<null>|<null>"}));
  // Conditions on every kind of field find the rows SQLite's own comparison finds.
  const struct {
    const char* where;
    QVariant value;
    QStringList want;
  } cases[] = {
      {"患者番号 = ?", "0012", {"0012"}},
      {"患者番号 = ?", 12, {}},  // a number is no text with leading zeros
      {"氏名 = ?", "佐藤　一郎", {"0013"}},
      {"氏名 = ?", QVariant(), {}},
      {"氏名 IS NULL", {}, {"ｱｲｳ"}},
      {"生年月日 = ?", QDate(1940, 2, 29), {"0012"}},
      {"生年月日 = ?", "1899-12-30", {"0013"}},
      {"入院中 = ?", true, {"0012"}},
      {"入院中 = ?", 0, {"0013"}},
      {"体重 = ?", 52.5, {"0012"}},
      {"回数 = ?", qlonglong(70000), {"0012"}},
      {"回数 = ?", "70000", {"0012"}},
      {"写真 = ?", photo, {"0012"}},
      {"備考 LIKE ?", "%DROP%", {"0012"}},
      {"rowid = (SELECT max(rowid) FROM M_患者情報)", {}, {"ｱｲｳ"}},
  };
  for (const auto& k : cases) {
    const QString sql = QStringLiteral("SELECT 患者番号 FROM M_患者情報 WHERE %1 ORDER BY rowid").arg(k.where);
    QStringList got;
    for (const QVariantList& r : c.query(sql, sql.contains(QLatin1Char('?')) ? QVariantList{k.value} : QVariantList{}).data) got << r.at(0).toString();
    EXPECT_EQ(got, k.want) << k.where << " " << cell(k.value).toStdString();
  }
  EXPECT_TRUE(messageOf([&] { c.query("SELECT * FROM M_無い"); }).contains("M_無い"));
}

TEST_P(Engines, RowsKeepTheOrderTheyWereWrittenInAndTheirIdentity) {
  loc.create(TableDef{"T_list", {{"名称", Kind::Text, 20}, {"順", Kind::Short}}, {}});
  loc.create(TableDef{"WK_list", {{"名称", Kind::Text, 20}, {"順", Kind::Short}}, {}});
  Connection c(loc);
  for (const QString& n : QStringList{"c", "a", "b"}) c.exec("INSERT INTO T_list (名称) VALUES (?)", {n});
  const auto names = [&](const QString& t) {
    QStringList out;
    for (const QVariantList& r : c.query(QStringLiteral("SELECT 名称 FROM %1 ORDER BY rowid").arg(t)).data) out << r.at(0).toString();
    return out;
  };
  EXPECT_EQ(names("T_list"), (QStringList{"c", "a", "b"}));
  // A row is found again by its rowid, as a grid finds the row it shows.
  const qlonglong a = c.query("SELECT rowid FROM T_list WHERE 名称 = 'a'").value(0, 0).toLongLong();
  EXPECT_EQ(c.exec("UPDATE T_list SET 名称 = 'A', 順 = 1 WHERE rowid = ?", {a}), 1);
  EXPECT_EQ(c.query("SELECT 名称, 順 FROM T_list WHERE rowid = ?", {a}).value(0, 1).toLongLong(), 1);
  EXPECT_EQ(c.exec("DELETE FROM T_list WHERE rowid = ?", {a}), 1);
  c.exec("INSERT INTO T_list (名称) VALUES ('d')");
  EXPECT_EQ(names("T_list"), (QStringList{"c", "b", "d"}));
  // An insert-select writes in the order it selects, across the ward and the workstation.
  c.exec("INSERT INTO WK_list (名称) SELECT 名称 FROM T_list ORDER BY 名称 DESC");
  EXPECT_EQ(names("WK_list"), (QStringList{"d", "c", "b"}));
  c.exec("DELETE FROM T_list");
  c.exec("INSERT INTO T_list (名称, 順) SELECT 名称, rowid FROM WK_list ORDER BY 名称");
  EXPECT_EQ(names("T_list"), (QStringList{"b", "c", "d"}));
  EXPECT_EQ(texts(c.query("SELECT T_list.名称, WK_list.rowid FROM T_list JOIN WK_list ON WK_list.rowid = T_list.順 ORDER BY T_list.rowid")),
            (QStringList{"b|3", "c|2", "d|1"}));
  EXPECT_EQ(rowsOf(loc, "T_list"), (QStringList{"b|3", "c|2", "d|1"}));
}

TEST_P(Engines, UpdateAndDeleteAcrossTheWardAndTheWorkstation) {
  for (const QString& t : QStringList{"T_a", "WK_a"}) {
    loc.create(sample(t));
    fill(loc, t);
  }
  Connection c(loc);
  EXPECT_EQ(c.exec("UPDATE T_a SET 名称 = (SELECT 名称 FROM WK_a WHERE WK_a.番号 = 1) WHERE 番号 IN (SELECT 番号 FROM WK_a WHERE 番号 > 1)"), 2);
  EXPECT_EQ(c.exec("DELETE FROM WK_a WHERE 番号 IN (SELECT 番号 FROM T_a WHERE 名称 LIKE 'O''Neil%' AND 番号 > 1)"), 2);
  EXPECT_EQ(c.exec("UPDATE T_a SET 件数 = 件数 + 1 WHERE 件数 IS NOT NULL"), 2);
  EXPECT_EQ(c.exec("UPDATE T_a SET 件数 = 0 WHERE 番号 = 99"), 0);
  EXPECT_EQ(texts(c.query("SELECT 番号, 名称, 件数 FROM T_a ORDER BY 番号")),
            (QStringList{"1|O'Neil; DROP TABLE x|<null>", "2|O'Neil; DROP TABLE x|1", "3|O'Neil; DROP TABLE x|70001"}));
  EXPECT_EQ(texts(c.query("SELECT 番号 FROM WK_a")), QStringList{"1"});
  EXPECT_EQ(c.exec("DELETE FROM T_a"), 3);
  EXPECT_TRUE(rowsOf(loc, "T_a").isEmpty());
}

TEST_P(Engines, TransactionsCommitOrLeaveNothing) {
  for (const QString& t : QStringList{"T_a", "WK_a"}) loc.create(sample(t));
  Connection c(loc);
  Connection reader(loc);
  const auto count = [&](const QString& t) { return reader.query("SELECT count(*) FROM " + t).value(0, 0).toLongLong(); };
  {
    Transaction tx(c);
    c.exec("INSERT INTO T_a (番号) VALUES (1)");
    c.exec("INSERT INTO WK_a (番号) SELECT 番号 FROM T_a");
    EXPECT_EQ(count("T_a"), 0);  // nobody else sees it before the commit
    tx.commit();
  }
  EXPECT_EQ(count("T_a"), 1);
  EXPECT_EQ(count("WK_a"), 1);
  {
    Transaction tx(c);
    c.exec("INSERT INTO T_a (番号) VALUES (2)");
    c.exec("DELETE FROM WK_a");
  }  // rolled back
  EXPECT_EQ(count("T_a"), 1);
  EXPECT_EQ(count("WK_a"), 1);
  {
    // A write that fails inside a transaction: the caller leaves it, and nothing of it stays.
    Transaction tx(c);
    c.exec("INSERT INTO T_a (番号) VALUES (3)");
    EXPECT_TRUE(messageOf([&] { c.exec("INSERT INTO T_a (番号) VALUES (1)"); }).contains("同じキー"));
  }
  EXPECT_EQ(texts(reader.query("SELECT 番号 FROM T_a")), QStringList{"1"});
  // One statement that fails at its third row (a text too long, a key there is) writes none.
  EXPECT_TRUE(messageOf([&] { c.exec("INSERT INTO T_a (番号, 名称) VALUES (4, 'a'), (5, 'b'), (6, ?)", {QString(31, 'x')}); })
                  .contains("「名称」"));
  c.exec("INSERT INTO WK_a (番号, 名称) VALUES (4, 'a'), (5, 'b')");
  EXPECT_TRUE(messageOf([&] { c.exec("INSERT INTO T_a (番号, 名称) SELECT 番号, 名称 FROM WK_a ORDER BY 番号 DESC"); }).contains("同じキー"));
  EXPECT_EQ(texts(reader.query("SELECT 番号 FROM T_a")), QStringList{"1"});
  // INSERT OR IGNORE passes over the rows of a key there is and over rows without a required
  // field, inside a transaction as well.
  c.exec("UPDATE T_a SET 名称 = 'old'");
  Transaction tx(c);
  EXPECT_EQ(c.exec("INSERT OR IGNORE INTO T_a (番号, 名称) SELECT 番号, 'new' FROM WK_a ORDER BY 番号"), 2);
  EXPECT_EQ(c.exec("INSERT OR IGNORE INTO T_a (番号, 名称) VALUES (NULL, 'none')"), 0);
  tx.commit();
  EXPECT_EQ(texts(reader.query("SELECT 番号, 名称 FROM T_a ORDER BY rowid")), (QStringList{"1|old", "4|new", "5|new"}));
}

TEST_P(Engines, TextsAreHeldToTheirShiftJisBytes) {
  loc.create(sample("T_a"));
  loc.create(sample("WK_a"));
  const QString kanji15(15, QChar(0x770B));  // 看: two bytes
  const struct {
    QString text;
    bool fits;
  } cases[] = {
      {kanji15, true},
      {QString(30, 'a'), true},
      {QString(30, QChar(0xFF71)), true},  // ｱ: one byte
      {QString(14, QChar(0x770B)) + "ｱｲ", true},
      {QString(14, QChar(0x770B)) + QString::fromUcs4(U"\U0001F600"), true},  // an emoji counts two
      {QString(14, QChar(0x770B)) + QChar(0x301C), true},  // the wave dash of input methods
      {kanji15 + "a", false},
      {QString(31, 'a'), false},
      {QString(16, QChar(0x770B)), false},
      {kanji15 + QString::fromUcs4(U"\U0001F600"), false},
  };
  Connection c(loc);
  for (const QString& table : QStringList{"T_a", "WK_a"}) {
    int key = 0;
    for (const auto& k : cases) {
      const std::string label = table.toStdString() + " " + k.text.toStdString();
      const QStringList before = rowsOf(loc, table);
      const QString insert = messageOf([&] { c.exec("INSERT INTO " + table + " (番号, 名称) VALUES (?, ?)", {++key, k.text}); });
      const QString update = messageOf([&] { c.exec("UPDATE " + table + " SET 名称 = ? WHERE 番号 = 1", {k.text}); });
      if (k.fits) {
        EXPECT_TRUE(insert.isEmpty() && update.isEmpty()) << label << ": " << insert.toStdString() << update.toStdString();
        continue;
      }
      for (const QString& why : {insert, update})
        EXPECT_TRUE(why.contains("「名称」") && why.contains("30")) << label << ": " << why.toStdString();
      EXPECT_EQ(rowsOf(loc, table), before) << label;
    }
  }
  // A memo has no limit.
  EXPECT_EQ(c.exec("UPDATE T_a SET メモ = ?", {QString(5000, QChar(0x770B))}), 6);
}

TEST_P(Engines, TablesAnotherProgramUsesAreLeftAloneAndItIsNamed) {
  for (const QString& t : QStringList{"T_sample", "T_other", "WK_sample", "WK_other"}) {
    loc.create(sample(t));
    fill(loc, t);
  }
  loc.create(sample("Template_src"));
  auto child = holding({"T_sample", "WK_sample"});
  const QStringList rows = rowsOf(loc, "T_other");
  for (const QString& t : QStringList{"T_sample", "WK_sample"}) {
    // A table of the same kind as the one in use, and one of the other kind (with a ward).
    const QString other = QString(t).replace("sample", "other");
    const QString otherKind = t == "T_sample" ? "WK_other" : "T_other";
    const struct {
      const char* what;
      std::function<void()> op;
    } cases[] = {
        {"empty", [&] { loc.empty(t); }},
        {"replace", [&] { loc.replace(t, loc, "Template_src"); }},
        {"replace together", [&] { loc.replaceTogether({other, t}, loc, {"Template_src", "Template_src"}, 0); }},
        {"remove", [&] { loc.remove(t); }},
        {"remove with another", [&] { loc.remove(QStringList{other, t}); }},
        {"remove with one of the other kind", [&] { loc.remove(QStringList{otherKind, t}); }},
        {"pack", [&] { loc.pack(t); }},
        {"open exclusively", [&] { loc.open(t, true); }},
    };
    for (const auto& c : cases) {
      // The server packs its tables itself: a pack of a ward's table waits for nobody.
      if (QLatin1String(c.what) == QLatin1String("pack") && loc.onServer(t)) {
        EXPECT_NO_THROW(c.op());
        continue;
      }
      try {
        c.op();
        ADD_FAILURE() << c.what << " " << t.toStdString() << " while another program uses it";
      } catch (const Error& e) {
        EXPECT_TRUE(e.busy()) << c.what;
        // The program to close is named (the kernel's name of this test's child).
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("テーブル %1 は他のプログラムが使用中です（使用中のプログラム：test_engines").arg(t)))
            << c.what << ": " << e.message().toStdString();
      }
      for (const QString& u : QStringList{"T_sample", "T_other", "WK_sample", "WK_other"})
        EXPECT_EQ(rowsOf(loc, u), rows) << c.what << " " << t.toStdString() << ": " << u.toStdString();
    }
    EXPECT_TRUE(loc.open(t).isOpen());  // using it beside the other program is fine
    EXPECT_NO_THROW(loc.pack(other));
  }
  child->kill();
  child->waitForFinished();
  // The server lets go of a killed program's locks as its session ends.
  EXPECT_NO_THROW(loc.empty("T_sample", 10000));
  EXPECT_NO_THROW(loc.empty("WK_sample", 10000));
  // This program's exclusive hold keeps the other one out in turn.
  for (const QString& t : QStringList{"T_other", "WK_other"}) {
    const OpenTable mine = loc.open(t, true);
    auto p = test::startChild("engines-hold", {engine(), dir.path(), ward, t});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 3) << t.toStdString();
    const QString why = QString::fromUtf8(p->readAllStandardOutput());
    EXPECT_TRUE(why.startsWith(QStringLiteral("テーブル %1 は他のプログラムが使用中です").arg(t))) << why.toStdString();
  }
}

TEST_P(Engines, AStepIsHeldByOneAtATime) {
  const auto other = [&](const QString& step, int waitMs) {
    auto p = test::startChild("engines-step", {engine(), dir.path(), ward, step, QString::number(waitMs)});
    EXPECT_TRUE(p->waitForFinished(20000));
    return std::make_pair(p->exitCode(), QString::fromUtf8(p->readAllStandardOutput()));
  };
  StepLock held = loc.lockStep("plan-serial:0012", "採番中です", 0);
  ASSERT_TRUE(held.isHeld());
  EXPECT_EQ(messageOf([&] { loc.lockStep("plan-serial:0012", "採番中です", 0); }), "採番中です");
  EXPECT_EQ(other("plan-serial:0012", 0), std::make_pair(3, QString("採番中です")));
  EXPECT_EQ(other("plan-serial:0013", 0).first, 0);
  // A step is no table: the table of its name is free.
  loc.create(sample("T_step"));
  const StepLock named = loc.lockStep("T_step", "採番中です", 0);
  EXPECT_NO_THROW(loc.pack("T_step"));
  // Another program waits for it.
  auto waiting = test::startChild("engines-step", {engine(), dir.path(), ward, "plan-serial:0012", "15000"});
  QThread::msleep(500);
  held.release();
  ASSERT_TRUE(waiting->waitForFinished(20000));
  EXPECT_EQ(waiting->exitCode(), 0) << waiting->readAllStandardOutput().toStdString();
  EXPECT_TRUE(loc.lockStep("plan-serial:0012", "採番中です", 0).isHeld());
}

INSTANTIATE_TEST_SUITE_P(On, Engines, ::testing::Values(Engine::Folder, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine>& info) { return engineName(info.param).toStdString(); });
