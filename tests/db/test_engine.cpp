/*
 * Exercises the storage layer in which each table of a Location is one SQLite file in a folder,
 * checking what Location, Connection, Transaction, ReplaceBatch and TableLock do. Each test builds
 * a fresh temporary folder through Folder, creates tables from TableDef values and reads them back
 * through queries, structure(), check() and overLimit(). Tests that need a second program start
 * this test binary again in a named child mode through test::startChild. The parent waits for the
 * child's "ready" line before acting, then often kills it with SIGKILL at a random or
 * strace-chosen moment. It then expects recover(), removeStaleTempFiles() and check() to leave
 * each table whole and no hidden temporary, intent or lock file behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "common/FuncGetPath.h"
#include "platform/db/db.h"
#include "platform/db/lock.h"
#include "tests/support/testenv.h"

using namespace lumera;
using namespace lumera::db;

namespace {

// Builds a definition with one field of each Kind and two indexes: a unique one on 番号 and a
// non-unique one on 名称 and 順. Fields given with fewer values leave the rest to Field's defaults.
// Several tests compare structure() and check() against this shape, and the expected error texts
// name field positions, so reordering the fields changes those texts.
TableDef sample(const QString& name = "T_sample") {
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

// Members are built in declaration order, so tmp must stay ahead of loc, which reads tmp.path().
// Destruction runs the other way, so the Location goes before the folder is deleted.
struct Folder {
  QTemporaryDir tmp;
  Location loc{tmp.path()};
};

// Pastes the table name into the SQL, so any spelling the engine accepts works; the lowercase
// t0…t13 loop relies on that. The 64-bit count is narrowed to int, which is enough for the row
// counts used here.
int count(Connection& c, const QString& table) {
  return int(c.query("SELECT count(*) FROM " + table).value(0, 0).toLongLong());
}

}  // namespace

TEST(Engine, CreateFindListAndStructure) {
  Folder f;
  f.loc.create(sample());
  EXPECT_TRUE(f.loc.exists("T_sample"));
  EXPECT_TRUE(f.loc.exists("t_SAMPLE.DB"));  // names compare without regard to case
  EXPECT_FALSE(f.loc.exists("T_other"));
  EXPECT_EQ(f.loc.tables(), QStringList{"T_sample"});
  // Creating a table that already exists throws instead of overwriting it.
  EXPECT_THROW(f.loc.create(sample()), Error);

  // The name is given in another case and with its extension. The loop compares each field's name,
  // kind, size and required flag in declared order, and streams the field name so that a kind
  // which does not survive the round trip is identified.
  const TableDef got = f.loc.structure("T_SAMPLE.db");
  const TableDef want = sample();
  ASSERT_EQ(got.fields.size(), want.fields.size());
  for (int i = 0; i < got.fields.size(); ++i) {
    EXPECT_EQ(got.fields[i].name, want.fields[i].name);
    EXPECT_EQ(got.fields[i].kind, want.fields[i].kind) << got.fields[i].name.toStdString();
    EXPECT_EQ(got.fields[i].size, want.fields[i].size);
    EXPECT_EQ(got.fields[i].required, want.fields[i].required);
  }
  ASSERT_EQ(got.indexes.size(), 2);
  EXPECT_EQ(got.indexes[0].name, "SampleIndex1");
  EXPECT_TRUE(got.indexes[0].unique);
  EXPECT_EQ(got.indexes[1].fields, (QStringList{"名称", "順"}));
  // Against the definition it was made from, check finds nothing. Each case then alters one field
  // of a copy and expects exactly one message, giving the 1-based field position, the stored
  // column and the expected column.
  EXPECT_TRUE(f.loc.check("T_sample", &want).isEmpty());
  // A field that differs only in being required says so; otherwise both sides would read alike.
  struct Case {
    int field;
    Field expected;
    QString problem;
  } cases[] = {
      {0, {"番号", Kind::Short, 0, false}, "1 番目の項目が違います: 番号 SMALLINT NOT NULL（正しくは 番号 SMALLINT）"},
      {1, {"名称", Kind::Text, 30, true}, "2 番目の項目が違います: 名称 CHAR(30)（正しくは 名称 CHAR(30) NOT NULL）"},
      {1, {"名称", Kind::Text, 20, false}, "2 番目の項目が違います: 名称 CHAR(30)（正しくは 名称 CHAR(20)）"},
  };
  for (const Case& c : cases) {
    TableDef other = want;
    other.fields[c.field] = c.expected;
    EXPECT_EQ(f.loc.check("T_sample", &other), QStringList{c.problem});
  }

  // Names that would leave the folder are refused.
  for (const char* bad : {"../x", "a/b", ".hidden", ""}) EXPECT_THROW(f.loc.exists(bad), Error) << bad;
}

TEST(Engine, ValuesRoundTripWithTheirKinds) {
  Folder f;
  f.loc.create(sample());
  Connection c(f.loc);
  // The length is passed explicitly because the literal holds a NUL byte, which would otherwise
  // end the char* string after two bytes.
  const QByteArray pic("BM\x00\x01\x02", 5);
  c.exec("INSERT INTO T_sample VALUES (?,?,?,?,?,?,?,?)",
         {1, "0012", "0012", 1.5, QDate(2026, 12, 12), true, pic, qlonglong(70000)});
  // The second row sets only 番号 and 日付, so its 名称 reads back as a null value, and IsDateSet treats
  // that as not set as well.
  c.exec("INSERT INTO T_sample (番号, 日付) VALUES (?, ?)", {2, ZeroDate()});
  const Rows r = c.query("SELECT * FROM t_sample ORDER BY 番号");
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r.value(0, "名称"), QVariant("0012"));
  EXPECT_EQ(r.value(0, "メモ"), QVariant("0012"));  // a memo keeps leading zeros
  EXPECT_EQ(r.value(0, "順").toDouble(), 1.5);
  EXPECT_EQ(r.value(0, "日付").toDate(), QDate(2026, 12, 12));
  EXPECT_EQ(r.value(0, "可"), QVariant(true));
  EXPECT_EQ(r.value(0, "画像").toByteArray(), pic);
  // 70000 needs more than 16 bits, so this shows the Integer field keeps a value a Short field
  // could not.
  EXPECT_EQ(r.value(0, "件数").toLongLong(), 70000);
  EXPECT_TRUE(IsDateSet(r.value(0, "日付")));
  EXPECT_FALSE(IsDateSet(r.value(1, "日付")));  // the zero date is "not set"
  EXPECT_FALSE(IsDateSet(r.value(1, "名称")));
  EXPECT_TRUE(r.value(1, "名称").isNull());
}

TEST(Engine, ShiftJisByteLimitsHoldOnEveryWrite) {
  Folder f;
  f.loc.create(sample());
  Connection c(f.loc);
  const QString fifteen(15, QChar(0x770B));  // 看 ×15 = 30 bytes
  // Three texts of exactly 30 bytes each are accepted: 15 two-byte kanji, 30 ASCII letters and 30
  // one-byte half-width kana. The limit counts Shift-JIS bytes, not characters.
  c.exec("INSERT INTO T_sample (番号, 名称) VALUES (1, ?)", {fifteen});
  c.exec("INSERT INTO T_sample (番号, 名称) VALUES (2, ?)", {QString(30, 'a')});
  c.exec("INSERT INTO T_sample (番号, 名称) VALUES (3, ?)", {QString(30, QChar(0xFF71))});  // ｱ: one byte
  try {
    // 15 kanji plus "a" come to 31 bytes, one over the limit. The message must name the field and
    // give the limit both in bytes and in full-width characters.
    c.exec("INSERT INTO T_sample (番号, 名称) VALUES (4, ?)", {fifteen + "a"});
    FAIL() << "a 31-byte text was stored";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains("「名称」が長すぎます。30バイト（全角15文字）までです。")) << e.message().toStdString();
  }
  // INSERT … SELECT meets the same limit.
  EXPECT_THROW(c.exec("UPDATE T_sample SET 名称 = 名称 || 'x' WHERE 番号 = 1"), Error);
  EXPECT_EQ(count(c, "T_sample"), 3);
  EXPECT_EQ(c.query("SELECT 名称 FROM T_sample WHERE 番号 = 1").value(0, 0).toString(), fifteen);
  // Required fields and unique keys speak Japanese too.
  EXPECT_THROW(c.exec("INSERT INTO T_sample (名称) VALUES ('x')"), Error);
  try {
    c.exec("INSERT INTO T_sample (番号) VALUES (1)");
    FAIL();
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains("同じキー（番号）")) << e.message().toStdString();
  }
}

TEST(Engine, EmptyReplaceAppendAndRemove) {
  Folder f;
  f.loc.create(sample("Template_X"));
  // T_other lists its fields in another order than sample and carries 余分, which D_1_H lacks, so
  // the append below can only work by matching names, not positions.
  f.loc.create(TableDef{"T_other", {{"名称", Kind::Text, 30}, {"余分", Kind::Integer}, {"番号", Kind::Short}}, {}});
  {
    Connection c(f.loc);
    for (int i = 1; i <= 3; ++i) c.exec("INSERT INTO Template_X (番号, 名称) VALUES (?, ?)", {i, QString("行%1").arg(i)});
    c.exec("INSERT INTO T_other VALUES ('他', 9, 7)");
  }
  // Replace creates the destination with the source's structure, indexes and rows.
  f.loc.replace("D_1_H", f.loc, "Template_X");
  TableDef want = sample("D_1_H");
  EXPECT_TRUE(f.loc.check("D_1_H", &want).isEmpty());
  // This connection stays open through the append, empty, second replace and remove, and its
  // counts see each result, so none of those operations needs it closed.
  Connection c(f.loc);
  EXPECT_EQ(count(c, "D_1_H"), 3);
  // Append matches fields by name.
  EXPECT_EQ(f.loc.append("D_1_H", f.loc, "T_other"), 1);
  EXPECT_EQ(c.query("SELECT 名称 FROM D_1_H WHERE 番号 = 7").value(0, 0).toString(), "他");
  // Empty keeps the structure.
  f.loc.empty("D_1_H");
  EXPECT_EQ(count(c, "D_1_H"), 0);
  EXPECT_TRUE(f.loc.check("D_1_H", &want).isEmpty());
  // A second replace over an existing table, then delete; deleting a missing table is no error.
  f.loc.replace("d_1_h.DB", f.loc, "Template_X");
  EXPECT_EQ(count(c, "D_1_H"), 3);
  f.loc.remove("D_1_H");
  EXPECT_FALSE(f.loc.exists("D_1_H"));
  EXPECT_NO_THROW(f.loc.remove("D_1_H"));
  // A replace whose source is missing throws, and it must not leave an empty destination behind.
  EXPECT_THROW(f.loc.replace("D_2_H", f.loc, "Template_missing"), Error);
  EXPECT_FALSE(f.loc.exists("D_2_H"));
  // Nothing is left behind in the folder but the tables and the lock folder.
  EXPECT_EQ(QDir(f.tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"T_other.db", "Template_X.db"}));
}

TEST(Engine, SqlAcrossManyTablesOfALocation) {
  Folder f;
  for (int i = 0; i < 14; ++i)
    f.loc.create(TableDef{QString("T%1").arg(i), {{"k", Kind::Integer}, {"v", Kind::Text, 10}}, {}});
  Connection c(f.loc);
  for (int i = 0; i < 14; ++i) c.exec(QString("INSERT INTO T%1 VALUES (?, ?)").arg(i), {i, QString("v%1").arg(i)});
  // A join and an insert-select in one transaction; more tables than one connection can attach
  // at once are used one after the other.
  Transaction tx(c);
  // T1 and T2 hold one row each, so the cross join inserts the single row (1, "v2") into T0. With
  // the fourteen rows inserted earlier, the tables hold 15 in total.
  c.exec("INSERT INTO T0 SELECT T1.k, T2.v FROM T1 JOIN T2 ON 1 = 1");
  tx.commit();
  EXPECT_EQ(c.query("SELECT v FROM T0 WHERE k = 1").value(0, 0).toString(), "v2");
  int total = 0;
  for (int i = 0; i < 14; ++i) total += count(c, QString("t%1").arg(i));
  EXPECT_EQ(total, 15);
}

// Work tables are attached by a "file:" name of their own; a folder whose name holds the
// characters such a name gives a meaning to must work as any other, transactions and all.
TEST(Engine, WorkTablesInAFolderOfAnyNameKeepTheirTransactions) {
  QTemporaryDir tmp;
  // The folder name holds a space, a percent escape, a query part and a fragment mark, each of
  // which a "file:" URI reads specially.
  const QString dir = tmp.path() + "/病棟 %41 ?a=b #1";
  ASSERT_TRUE(QDir().mkpath(dir));
  const Location loc(dir);
  loc.create(TableDef{"WK_看護計画", {{"k", Kind::Integer}, {"v", Kind::Text, 10}}, {}});
  loc.create(TableDef{"M_患者情報", {{"k", Kind::Integer}, {"v", Kind::Text, 10}}, {}});
  {
    Connection c(loc);
    Transaction tx(c);
    c.exec("INSERT INTO WK_看護計画 VALUES (1, '作業')");
    c.exec("INSERT INTO M_患者情報 SELECT k, v FROM WK_看護計画");
    tx.commit();
    // This transaction is never committed. Leaving the block destroys it, so its insert into one
    // table and delete from the other must both be rolled back.
    Transaction undone(c);
    c.exec("INSERT INTO WK_看護計画 VALUES (2, '取消')");
    c.exec("DELETE FROM M_患者情報");
  }
  // Only the files of the folder's own name were written.
  EXPECT_EQ(QDir(dir).entryList({"*.db"}, QDir::Files).size(), 2);
  // Exactly one entry in the parent folder means no stray file was created from a misread name.
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
  Connection c(loc);
  // group_concat over every row yields only the committed value, so neither the rolled-back row
  // nor the delete left a trace.
  EXPECT_EQ(c.query("SELECT group_concat(v) FROM WK_看護計画").value(0, 0).toString(), "作業");
  EXPECT_EQ(c.query("SELECT group_concat(v) FROM M_患者情報").value(0, 0).toString(), "作業");
}

TEST(Engine, BrokenAndMissingTablesAreReportedPlainly) {
  Folder f;
  QFile junk(f.tmp.path() + "/M_患者情報.db");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // 4096 bytes of 'x' carry no SQLite header, so the table exists as a file but fails to open, and
  // the error must say broken rather than missing.
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  Connection c(f.loc);
  try {
    c.query("SELECT * FROM M_患者情報");
    FAIL();
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains("M_患者情報")) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains("壊れている")) << e.message().toStdString();
  }
  try {
    c.query("SELECT * FROM M_基本情報");
    FAIL();
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().startsWith("テーブル M_基本情報 がありません")) << e.message().toStdString();
  }
  // check without a definition also reports the broken file. Rereading the bytes shows that
  // neither the query nor the check rewrote or repaired it.
  EXPECT_FALSE(f.loc.check("M_患者情報").isEmpty());
  ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
  EXPECT_EQ(junk.readAll(), QByteArray(4096, 'x'));  // nothing on disk changed
}

TEST(Engine, ACopyFromABrokenFileNamesThatFileNotATemporaryOne) {
  struct Case {
    const char* what;
    QByteArray bytes;
    QString problem;
  } cases[] = {
      {"empty", QByteArray(), "テーブル D_1_R のファイルにテーブルがありません（空のファイルか、テーブルではありません）: "},
      {"junk", QByteArray(4096, 'x'), "テーブル D_1_R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own live and backup folders, so one case's leftovers cannot affect the
    // next.
    Folder live, backup;
    live.loc.create(sample("D_1_R"));
    QFile bad(backup.tmp.path() + "/D_1_R.db");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(c.bytes);
    bad.close();
    // Named by the table and its file in the backup, never by the copy being made of it.
    const auto expectNamed = [&](const Error& e) {
      EXPECT_TRUE(e.message().startsWith(c.problem)) << e.message().toStdString();
      EXPECT_FALSE(e.message().contains(".tmp-")) << e.message().toStdString();
    };
    try {
      live.loc.replace("D_1_R", backup.loc, "D_1_R");
      ADD_FAILURE() << "copied a broken table";
    } catch (const Error& e) {
      expectNamed(e);
    }
    try {
      // stage copies when it is called, so a broken source is reported there, before any commit.
      ReplaceBatch batch(live.loc, backup.loc);
      batch.stage({"D_1_R"}, {"D_1_R"});
      ADD_FAILURE() << "staged a broken table";
    } catch (const Error& e) {
      expectNamed(e);
    }
    // After both refusals, the live table keeps sample's fields and its folder holds no hidden
    // .tmp- file, so each failed copy removed its temporary.
    EXPECT_EQ(live.loc.structure("D_1_R").fields.size(), sample().fields.size());
    EXPECT_TRUE(QDir(live.tmp.path()).entryList({".tmp-*"}, QDir::Files | QDir::Hidden).isEmpty());
  }
}

// ---------------------------------------------------------------------------------------------
// Between real processes

LUMERA_CHILD_MODE("hold-table", [](const QStringList& a) {
  // Reads the table inside an open transaction, which the tests below take as holding it. "ready"
  // is flushed so that the parent's wait returns only once the hold exists. The 30-second sleep
  // keeps the hold until the parent kills the child, and exit 3 reports that the hold could not be
  // taken.
  try {
    Connection c{Location(a[0])};
    Transaction tx(c);
    c.query("SELECT count(*) FROM " + a[1]);
    fputs("ready\n", stdout);
    fflush(stdout);
    QThread::sleep(30);
    return 0;
  } catch (const Error&) {
    return 3;  // the table could not be had
  }
});

TEST(Engine, PackAndReplaceAreRefusedWhileAnotherProgramHoldsTheTable) {
  Folder f;
  f.loc.create(sample());
  f.loc.create(sample("T_src"));
  auto child = test::startChild("hold-table", {f.tmp.path(), "T_sample"});
  // Waiting for "ready" sets the order of steps; without it the pack below could run before the
  // child holds the table and then succeed.
  ASSERT_TRUE(child->waitForReadyRead(10000));
  ASSERT_EQ(child->readLine().trimmed(), "ready");
  try {
    f.loc.pack("T_sample");
    FAIL() << "packed a table another program holds";
  } catch (const Error& e) {
    // The message names the program to close (the kernel's name of this test's child).
    const QString child = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
    EXPECT_TRUE(e.message().startsWith("テーブル T_sample は他のプログラムが使用中です（使用中のプログラム：" + child + "）。"))
        << e.message().toStdString();
  }
  // replace and remove are refused as pack was, and the table survives. An exclusive open fails,
  // while the shared open after it succeeds.
  EXPECT_THROW(f.loc.replace("T_sample", f.loc, "T_src"), Error);
  EXPECT_THROW(f.loc.remove("T_sample"), Error);
  EXPECT_TRUE(f.loc.exists("T_sample"));
  EXPECT_THROW(f.loc.open("T_sample", true), Error);
  EXPECT_TRUE(f.loc.open("T_sample").isOpen());  // sharing is fine
  EXPECT_NO_THROW(f.loc.pack("T_src"));  // other tables are free
  {
    // This program's own exclusive hold keeps the other program out too.
    OpenTable held = f.loc.open("T_src", true);
    auto other = test::startChild("hold-table", {f.tmp.path(), "T_src"});
    ASSERT_TRUE(other->waitForFinished(15000));
    EXPECT_EQ(other->exitCode(), 3);
  }
  child->kill();
  child->waitForFinished();
  // Killing the holder ends its hold, so packing T_sample now succeeds.
  EXPECT_NO_THROW(f.loc.pack("T_sample"));
}

// Takes the table's exclusive lock again and again; a marker file made with O_EXCL while the
// lock is held shows whether two holders ever overlapped.
LUMERA_CHILD_MODE("exclusive-loop", [](const QStringList& a) {
  // Runs 300 rounds. In each round the marker is created under the exclusive lock and unlinked
  // before the lock goes out of scope at the end of the body, so the marker exists only while the
  // lock is held. Every third round also takes and drops a shared lock on T_other, so lock files
  // are created and removed next to the contended one. Exit 5 reports an overlap.
  const QByteArray marker = QFile::encodeName(a[0] + "/owner");
  for (int i = 0; i < 300; ++i) {
    auto lock = TableLock::exclusive(a[0], "T_sample", 20000);
    // O_EXCL makes the create fail if the marker already exists, which can only happen while
    // another process holds the same exclusive lock.
    const int fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return 5;  // somebody else holds it too
    ::close(fd);
    if (i % 3 == 0) {
      auto shared = TableLock::shared(a[0], "T_other");  // a second lock file beside it
    }
    ::unlink(marker.constData());
  }
  return 0;
});

LUMERA_CHILD_MODE("pack-as-nobody", [](const QStringList& a) {
  // Root may write anywhere; the folder's permissions count only for an ordinary user.
  if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 4;
  // The message of a refused pack is printed for the parent to compare. Exit 3 marks that refusal,
  // and 4 a failed drop of root rights.
  try {
    Location(a[0]).pack("T_sample");
    return 0;
  } catch (const Error& e) {
    fputs(e.message().toUtf8().constData(), stdout);
    return 3;
  }
});

TEST(Engine, LockFilesAreGoneOnceNobodyUsesTheTable) {
  Folder f;
  f.loc.create(sample());
  f.loc.create(sample("T_src"));
  const QString locks = f.tmp.path() + "/.locks";
  {
    Connection c(f.loc);
    c.exec("INSERT INTO T_sample (番号) VALUES (1)");
    OpenTable shown = f.loc.open("T_sample");
    EXPECT_TRUE(QFileInfo::exists(locks + "/t_sample.lock"));
  }
  f.loc.pack("T_sample");
  f.loc.replace("T_src", f.loc, "T_sample");
  EXPECT_FALSE(QFileInfo::exists(locks)) << QDir(locks).entryList(QDir::AllEntries | QDir::Hidden).join(" ").toStdString();

  // A program killed while it held the table leaves its file; the next user clears it.
  auto child = test::startChild("hold-table", {f.tmp.path(), "T_sample"});
  ASSERT_TRUE(child->waitForReadyRead(10000));
  ASSERT_EQ(child->readLine().trimmed(), "ready");
  EXPECT_TRUE(QFileInfo::exists(locks + "/t_sample.lock"));
  child->kill();
  child->waitForFinished();
  { Connection c(f.loc); EXPECT_EQ(count(c, "T_sample"), 1); }
  EXPECT_FALSE(QFileInfo::exists(locks));

  // Removing the file of the last user never lets two programs hold the same lock.
  std::vector<std::unique_ptr<QProcess>> loops;
  for (int i = 0; i < 3; ++i) loops.push_back(test::startChild("exclusive-loop", {f.tmp.path()}));
  for (auto& p : loops) {
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitCode(), 0);
  }
  EXPECT_FALSE(QFileInfo::exists(locks));
}

TEST(Engine, AFolderThatCannotBeWrittenIsSaidSo) {
  Folder f;
  f.loc.create(sample());
  // Every class gets read and search rights but no write, so creating the files a pack needs must
  // fail for the non-root child.
  ASSERT_TRUE(QFile::setPermissions(f.tmp.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
  auto child = test::startChild("pack-as-nobody", {f.tmp.path()});
  ASSERT_TRUE(child->waitForFinished(30000));
  // Exit 3 with this exact text means the pack was refused and the folder was named in the
  // message.
  EXPECT_EQ(child->exitCode(), 3);
  EXPECT_EQ(QString::fromUtf8(child->readAllStandardOutput()),
            "フォルダ " + f.tmp.path() + " に書き込めません（読み取り専用か、書き込む権限がありません）。書き込めるフォルダを指定してください。");
  // Owner write is restored so the temporary folder can be deleted when the test ends.
  QFile::setPermissions(f.tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

LUMERA_CHILD_MODE("print-alias", [](const QStringList& a) {
  QString path, err;
  // Prints the path, or "ERR:" followed by the error text when GetAliasPath returns nonzero. It
  // exits 0 either way, so the parent judges by the output alone.
  if (GetAliasPath(a[0], path, err) != 0) path = "ERR:" + err;
  fputs(path.toUtf8().constData(), stdout);
  return 0;
});

TEST(Aliases, AChangeIsSeenByAProgramStartedAfterwards) {
  QTemporaryDir tmp;
  test::EnvVar config("LUMERA_CONFIG_DIR", QFile::encodeName(tmp.path()));
  QString err;
  // The alias is set in this process before the child starts, and the child looks it up afresh, so
  // the new value must reach it through something outside this process's memory.
  ASSERT_EQ(SetAliasPath("LUMERA_KANGO_BKUP", tmp.path(), err), 0);
  auto child = test::startChild("print-alias", {"LUMERA_KANGO_BKUP"});
  ASSERT_TRUE(child->waitForFinished(10000));
  EXPECT_EQ(QString::fromUtf8(child->readAllStandardOutput()), tmp.path());
}

LUMERA_CHILD_MODE("replace-loop", [](const QStringList& a) {
  Location loc(a[0]);
  fputs("ready\n", stdout);
  fflush(stdout);
  // Alternates the source between T_a and T_b with no end, so the parent's SIGKILL lands at some
  // arbitrary point inside a replace.
  for (int i = 0;; ++i) loc.replace("D_target", loc, i % 2 ? "T_a" : "T_b");
  return 0;
});

TEST(Engine, AProcessKilledWhileReplacingLeavesTheOldOrTheNewTable) {
  Folder f;
  const TableDef def{"T_a", {{"v", Kind::Text, 10}, {"n", Kind::Integer}}, {}};
  f.loc.create(def);
  f.loc.create(TableDef{"T_b", def.fields, {}});
  {
    Connection c(f.loc);
    Transaction tx(c);
    for (int i = 0; i < 2000; ++i) {
      c.exec("INSERT INTO T_a VALUES ('a', ?)", {i});
      c.exec("INSERT INTO T_b VALUES ('b', ?)", {i});
    }
    // T_b gets one row more than T_a, 2001 against 2000, so a row count tells which source a
    // finished D_target came from.
    c.exec("INSERT INTO T_b VALUES ('b', -1)");
    tx.commit();
  }
  f.loc.replace("D_target", f.loc, "T_a");
  // The seed is printed and added to failure traces, so the kill moments of a failing run are
  // known.
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::printf("kill moments from seed %u\n", seed);
  for (int round = 0; round < 6; ++round) {
    auto child = test::startChild("replace-loop", {f.tmp.path()});
    ASSERT_TRUE(child->waitForReadyRead(10000));
    // bounded(200) gives 0 to 199, so the kill comes 20 to 219 ms after "ready".
    QThread::msleep(20 + rng.bounded(200));
    ::kill(child->processId(), SIGKILL);
    child->waitForFinished();
    EXPECT_TRUE(f.loc.check("D_target").isEmpty()) << f.loc.check("D_target").join("; ").toStdString();
    Connection c(f.loc);
    // Grouping by v gives a single row only if the table came wholly from one source. A mix gives
    // two rows, and a partial copy gives a count other than 2000 for "a" or 2001 for "b".
    const Rows r = c.query("SELECT v, count(*) FROM D_target GROUP BY v");
    ASSERT_EQ(r.size(), 1);
    const QString v = r.value(0, 0).toString();
    EXPECT_EQ(r.value(0, 1).toLongLong(), v == "a" ? 2000 : 2001) << "round " << round;
  }
}

namespace {

// Runs the stock sqlite3 command-line tool on one file and returns its standard output and error
// joined and trimmed, so callers see error texts as well as results. If the tool does not run,
// whatever was read is returned, possibly nothing.
QString stockSqlite(const QString& file, const QString& sql) {
  QProcess p;
  p.start("sqlite3", {file, sql});
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// Inserts rows pairs of (v, i) into a two-field table inside one transaction, so the table gets
// all of them or none.
void fillGeneration(Location& loc, const QString& table, const QString& v, int rows) {
  Connection c(loc);
  Transaction tx(c);
  for (int i = 0; i < rows; ++i) c.exec("INSERT INTO " + table + " VALUES (?, ?)", {v, i});
  tx.commit();
}

}  // namespace

LUMERA_CHILD_MODE("group-loop", [](const QStringList& a) {
  Location loc(a[0]);
  fputs("ready\n", stdout);
  fflush(stdout);
  for (int i = 0;; ++i) {
    const QString s = i % 2 ? "T_a" : "T_b";
    // Both tables of the group take the same source in each step and the source alternates, so a
    // kill in mid-step would show as D_1_H and D_1_R disagreeing.
    loc.replaceTogether({"D_1_H", "D_1_R"}, loc, {s, s});
  }
  return 0;
});

// Three plans' pairs of tables replaced in one batch, over and over.
LUMERA_CHILD_MODE("batch-loop", [](const QStringList& a) {
  Location loc(a[0]);
  fputs("ready\n", stdout);
  fflush(stdout);
  for (int i = 0;; ++i) {
    ReplaceBatch batch(loc, loc);
    for (int g = 1; g <= 3; ++g) {
      // Groups in one batch get different sources, and every round flips them. For i = 0, groups 1
      // and 3 take T_a and group 2 takes T_b; for i = 1 it is the reverse.
      const QString s = (i + g) % 2 ? "T_a" : "T_b";
      batch.stage({QString("D_%1_H").arg(g), QString("D_%1_R").arg(g)}, {s, s});
    }
    batch.commit();
  }
  return 0;
});

TEST(Engine, AGroupOfTablesChangesTogetherEvenWhenItsWriterIsKilled) {
  Folder f;
  const TableDef def{"T_a", {{"v", Kind::Text, 10}, {"n", Kind::Integer}}, {}};
  f.loc.create(def);
  f.loc.create(TableDef{"T_b", def.fields, {}});
  // 3000 rows of "a" against 3001 rows of "b" make min(v) || count(*) read "a3000" or "b3001" for
  // a whole copy, and anything else for a torn one.
  fillGeneration(f.loc, "T_a", "a", 3000);
  fillGeneration(f.loc, "T_b", "b", 3001);
  for (int g = 1; g <= 3; ++g)
    f.loc.replaceTogether({QString("D_%1_H").arg(g), QString("D_%1_R").arg(g)}, f.loc, {"T_a", "T_a"});
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::printf("kill moments from seed %u\n", seed);
  // One group at a time, and several groups made durable and put in place together.
  for (const char* mode : {"group-loop", "batch-loop"})
    for (int round = 0; round < 8; ++round) {
      auto child = test::startChild(mode, {f.tmp.path()});
      ASSERT_TRUE(child->waitForReadyRead(10000));
      // The kill comes 20 to 319 ms after "ready".
      QThread::msleep(20 + rng.bounded(300));
      ::kill(child->processId(), SIGKILL);
      child->waitForFinished();
      // recover completes what the killed writer recorded, and removeStaleTempFiles clears its
      // temporaries. Only after both must each group's two tables show the same generation.
      f.loc.recover();
      f.loc.removeStaleTempFiles();
      Connection c(f.loc);
      for (int g = 1; g <= 3; ++g) {
        const QString h = c.query(QString("SELECT min(v) || count(*) FROM D_%1_H").arg(g)).value(0, 0).toString();
        const QString r = c.query(QString("SELECT min(v) || count(*) FROM D_%1_R").arg(g)).value(0, 0).toString();
        EXPECT_TRUE(h == "a3000" || h == "b3001") << h.toStdString();
        EXPECT_EQ(h, r) << mode << " round " << round << " group " << g;
      }
    }
  // Nothing of the killed writers is left in the folder.
  EXPECT_EQ(QDir(f.tmp.path()).entryList({".tmp-*", ".intent-*"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST(Engine, ABatchChangesNothingUntilItsCommitAndKeepsWhatWasStagedBeforeAFailure) {
  Folder f;
  const TableDef def{"T_a", {{"v", Kind::Text, 10}, {"n", Kind::Integer}}, {}};
  f.loc.create(def);
  f.loc.create(TableDef{"T_b", def.fields, {}});
  fillGeneration(f.loc, "T_a", "a", 2);
  fillGeneration(f.loc, "T_b", "b", 3);
  f.loc.replaceTogether({"D_1_H", "D_1_R"}, f.loc, {"T_a", "T_a"});
  const auto generation = [&](const QString& t) {
    Connection c(f.loc);
    return c.query("SELECT min(v) || count(*) FROM " + t).value(0, 0).toString();
  };
  const auto leftovers = [&] {
    return QDir(f.tmp.path()).entryList({".tmp-*", ".intent-*"}, QDir::Files | QDir::Hidden);
  };
  {
    ReplaceBatch dropped(f.loc, f.loc);
    dropped.stage({"D_1_H", "D_1_R"}, {"T_b", "T_b"});
    dropped.stage({"D_2_H", "D_2_R"}, {"T_b", "T_b"});
    EXPECT_EQ(dropped.staged(), 2);
    // Staged tables are the writer's: nobody else may take them meanwhile.
    EXPECT_THROW(f.loc.open("D_1_H"), Error);
  }
  // The uncommitted batch was destroyed, so D_1_H still holds T_a's two rows, D_2_H was never
  // created, and no temporary or intent file is left.
  EXPECT_EQ(generation("D_1_H"), "a2");
  EXPECT_FALSE(f.loc.exists("D_2_H"));
  EXPECT_EQ(leftovers(), QStringList());

  ReplaceBatch batch(f.loc, f.loc);
  batch.stage({"D_1_H", "D_1_R"}, {"T_b", "T_b"});
  // holds compares table names without regard to case.
  EXPECT_TRUE(batch.holds({"d_1_r"}));
  EXPECT_FALSE(batch.holds({"D_2_R"}));
  // A group with a missing source fails as a whole: the staged count stays 1, commit applies only
  // the first group, and D_2_H is never created.
  EXPECT_THROW(batch.stage({"D_2_H", "D_2_R"}, {"T_b", "T_missing"}), Error);
  EXPECT_EQ(batch.staged(), 1);
  batch.commit();
  EXPECT_EQ(batch.staged(), 0);
  EXPECT_EQ(generation("D_1_H"), "b3");
  EXPECT_EQ(generation("D_1_R"), "b3");
  EXPECT_FALSE(f.loc.exists("D_2_H"));
  EXPECT_EQ(leftovers(), QStringList());
}

// A batch may copy a table's pages instead of rebuilding it, but the copy must come out as the
// rebuild would: in the current form, with the table's indexes and nothing else the source file
// held, and from another folder only with rows within the length rule.
TEST(Engine, ABatchCopiesFromAnotherFolderOnlyWhatTheSuiteWouldWrite) {
  const QString fifteen(15, QChar(0x770B));  // 30 bytes, the field's limit
  struct Case {
    const char* what;
    const char* sql;  // run on the source by stock sqlite3 after the suite wrote it
    bool refused;
  };
  // Each case alters the source with the stock tool after the suite wrote it. Only the text over
  // its length is refused. The others must come out exactly as a rebuild of the same source would.
  const Case cases[] = {
      {"as the suite wrote it", "", false},
      {"with a trigger of its own", "CREATE TRIGGER extra AFTER INSERT ON T_sample BEGIN SELECT 1; END", false},
      {"with an index of its own", "CREATE INDEX extra ON T_sample (順)", false},
      {"in write-ahead log mode", "PRAGMA journal_mode=WAL", false},
      {"in the older form",
       "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = replace(sql, 'CHECK (length(', "
       "'CHECK (lumera_sjis_len(') WHERE type = 'table'",
       false},
      {"with a text over its field's length", "UPDATE T_sample SET 名称 = 名称 || 'x'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder medium, live;
    medium.loc.create(sample());
    {
      Connection m(medium.loc);
      // Row 1's name is exactly the 30-byte limit, so appending 'x' in the refused case makes it
      // 31 bytes.
      m.exec("INSERT INTO T_sample (番号, 名称, 順) VALUES (1, ?, 0.5), (2, 'b', 1)", {fifteen});
    }
    if (*c.sql) {
      // Matching "rror" catches both "Error" and "error" in the tool's output.
      ASSERT_FALSE(stockSqlite(medium.loc.filePath("T_sample"), c.sql).contains("rror"));
    }
    ReplaceBatch batch(live.loc, medium.loc);
    if (c.refused) {
      EXPECT_THROW(batch.stage({"T_sample"}, {"T_sample"}), Error);
      EXPECT_FALSE(live.loc.exists("T_sample"));
      continue;
    }
    batch.stage({"T_sample"}, {"T_sample"});
    batch.commit();
    // What a rebuild of the same source makes.
    Folder reference;
    // The reference is made by replace from the same source. Its schema rows in rowid order must
    // equal the batch copy's, which rules out the extra trigger, the extra index and the older
    // CHECK text.
    reference.loc.replace("T_sample", medium.loc, "T_sample");
    EXPECT_EQ(stockSqlite(live.loc.filePath("T_sample"), "SELECT type, sql FROM sqlite_master ORDER BY rowid").toStdString(),
              stockSqlite(reference.loc.filePath("T_sample"), "SELECT type, sql FROM sqlite_master ORDER BY rowid").toStdString());
    // Even the case that switched the source to write-ahead logging must come out in
    // rollback-journal "delete" mode.
    EXPECT_EQ(stockSqlite(live.loc.filePath("T_sample"), "PRAGMA journal_mode"), "delete");
    Connection l(live.loc);
    EXPECT_EQ(l.query("SELECT 番号, 名称 FROM T_sample ORDER BY 番号").value(0, 1).toString(), fifteen);
    EXPECT_EQ(count(l, "T_sample"), 2);
  }
}

TEST(Engine, RecoverFinishesTheRenamesADeadWriterRecordedAndLeavesALiveOnesAlone) {
  Folder f;
  const TableDef def{"T_a", {{"v", Kind::Text, 10}, {"n", Kind::Integer}}, {}};
  f.loc.create(def);
  f.loc.create(TableDef{"D_1_H", def.fields, {}});
  f.loc.create(TableDef{"D_1_R", def.fields, {}});
  fillGeneration(f.loc, "D_1_H", "old", 1);  // the header was already renamed…
  // …the rows table was not: its new copy waits under its temporary name.
  const qint64 dead = test::deadProcessId();
  const QString tmpH = QString(".tmp-d_1_h-%1-0000000a.db").arg(dead);
  const QString tmpR = QString(".tmp-d_1_r-%1-0000000b.db").arg(dead);
  Folder writer;
  writer.loc.create(TableDef{"D_1_R", def.fields, {}});
  fillGeneration(writer.loc, "D_1_R", "new", 1);
  // Only the rows table's new copy sits under its temporary name. tmpH is named in the intent but
  // absent, as it would be once its rename was done.
  ASSERT_TRUE(QFile::copy(writer.loc.filePath("D_1_R"), f.tmp.filePath(tmpR)));
  auto writeIntent = [&](qint64 pid) {
    QFile intent(f.tmp.filePath(QString(".intent-%1-0000000c.txt").arg(pid)));
    ASSERT_TRUE(intent.open(QIODevice::WriteOnly));
    // Each line pairs a temporary name with its final name, separated by a tab, with the rows
    // table first.
    intent.write((tmpR + "\tD_1_R.db\n" + tmpH + "\tD_1_H.db\n").toUtf8());
  };
  // A writer still alive (this process) is at work: nothing is touched, not even its temporary.
  writeIntent(QCoreApplication::applicationPid());
  // With a live writer's intent, recover reports nothing, and removeStaleTempFiles must keep tmpR.
  EXPECT_TRUE(f.loc.recover().isEmpty());
  f.loc.removeStaleTempFiles();
  EXPECT_TRUE(QFileInfo::exists(f.tmp.filePath(tmpR)));
  QFile::remove(f.tmp.filePath(QString(".intent-%1-0000000c.txt").arg(QCoreApplication::applicationPid())));
  writeIntent(dead);
  // A reader holding the table keeps the recovery off until it lets go.
  {
    OpenTable held = f.loc.open("D_1_R", true);
    // An exclusive hold by this program makes recover return nothing and rename nothing.
    EXPECT_TRUE(f.loc.recover().isEmpty());
  }
  // Once the hold is released, recover moves tmpR onto D_1_R and reports the group in a single
  // note. It leaves no temporary or intent file.
  const QStringList done = f.loc.recover();
  ASSERT_EQ(done.size(), 1);
  EXPECT_TRUE(done[0].contains("D_1_H, D_1_R")) << done[0].toStdString();
  Connection c(f.loc);
  EXPECT_EQ(c.query("SELECT v FROM D_1_R").value(0, 0).toString(), "new");
  EXPECT_EQ(QDir(f.tmp.path()).entryList({".tmp-*", ".intent-*"}, QDir::Files | QDir::Hidden), QStringList());
}

LUMERA_CHILD_MODE("write-and-die", [](const QStringList& a) {
  sqlite3* db = nullptr;
  sqlite3_open(a[0].toUtf8().constData(), &db);
  // A small page cache makes the transaction spill into the table file before its commit: the
  // file then holds half a write, and only the journal can undo it.
  sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; UPDATE T_a SET v = 'half'", nullptr, nullptr, nullptr);
  fputs("ready\n", stdout);
  fflush(stdout);
  for (;;) ::pause();
  return 0;
});

TEST(Engine, CheckRollsBackTheWriteOfAKilledProgram) {
  Folder f;
  f.loc.create(TableDef{"T_a", {{"v", Kind::Text, 10}, {"pad", Kind::Memo}}, {}});
  {
    Connection c(f.loc);
    Transaction tx(c);
    // 3000 rows padded with 200 characters each make the update far larger than a two-page cache,
    // so changed pages reach the table file before the kill.
    for (int i = 0; i < 3000; ++i) c.exec("INSERT INTO T_a VALUES ('kept', ?)", {QString(200, 'x')});
    tx.commit();
  }
  auto child = test::startChild("write-and-die", {f.loc.filePath("T_a")});
  ASSERT_TRUE(child->waitForReadyRead(10000));
  ::kill(child->processId(), SIGKILL);
  child->waitForFinished();
  // A nonempty journal proves the kill left an unfinished write to undo.
  ASSERT_GT(QFileInfo(f.loc.filePath("T_a") + "-journal").size(), 0);
  // The first check rolls that write back and says so in notes. The second finds nothing to do, so
  // the note appears once.
  for (int run = 0; run < 2; ++run) {
    QStringList notes;
    EXPECT_EQ(f.loc.check("T_a", nullptr, &notes), QStringList()) << "run " << run;
    EXPECT_EQ(notes, run == 0 ? QStringList{"中断された書き込みを元に戻しました"} : QStringList()) << "run " << run;
  }
  Connection c(f.loc);
  EXPECT_EQ(c.query("SELECT count(*) FROM T_a WHERE v = 'kept'").value(0, 0).toLongLong(), 3000);
}

TEST(Engine, StockSqliteChecksAndWritesEveryTableOfAnInstallation) {
  test::TempInstall inst(true);
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  int tables = 0;
  // Each table in both folders of a temporary installation must pass the stock tool's
  // integrity_check, which cannot call any function only the suite defines. At least 40 tables
  // must be seen.
  for (const QString& dir : {inst.dataDir(), inst.kangoDir()}) {
    for (const QString& t : Location(dir).tables()) {
      EXPECT_EQ(stockSqlite(dir + "/" + t + ".db", "PRAGMA integrity_check"), "ok") << t.toStdString();
      ++tables;
    }
  }
  EXPECT_GE(tables, 40);
  // A stock tool writes a row, and its declared size still bounds the text it can store.
  const QString patients = inst.dataDir() + "/M_患者情報.db";
  EXPECT_EQ(stockSqlite(patients, "UPDATE M_患者情報 SET 氏名 = 'ok' WHERE 患者番号 = '0001001'; SELECT changes()"), "1");
  // printf with %.51c yields 51 copies of 'x', one over the field's 50, and the stock tool's error
  // must name the constraint bytes:氏名:50.
  EXPECT_TRUE(stockSqlite(patients, "UPDATE M_患者情報 SET 氏名 = printf('%.51c', 'x')").contains("bytes:氏名:50"));
  // The engine keeps the exact Shift-JIS rule: 25 kanji fit 50 bytes, 26 do not.
  Connection c{Location(inst.dataDir())};
  // 25 kanji are 50 bytes and fit; 26 are 52 and are refused.
  c.exec("UPDATE M_患者情報 SET 氏名 = ? WHERE 患者番号 = '0001001'", {QString(25, QChar(0x770B))});
  EXPECT_THROW(c.exec("UPDATE M_患者情報 SET 氏名 = ? WHERE 患者番号 = '0001001'", {QString(26, QChar(0x770B))}), Error);
}

TEST(Engine, TablesOfTheOlderFormAreBroughtToTheCurrentOne) {
  Folder f;
  // The form of older versions: the length rule called a function only the suite has.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(f.tmp.filePath("T_old.db")).constData(), &db), SQLITE_OK);
    // The function is registered only on this handle and returns 0, just so the old CHECK can be
    // created; the stock tool does not have it.
    sqlite3_create_function(db, "lumera_sjis_len", 1, SQLITE_UTF8, nullptr,
                            [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }, nullptr, nullptr);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE T_old (\"名称\" CHAR(4) CONSTRAINT \"bytes:名称:4\" CHECK (lumera_sjis_len(\"名称\") <= 4), "
                           "n INTEGER); CREATE UNIQUE INDEX OldIndex1 ON T_old (n)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  {
    Connection c(f.loc);
    // The engine still writes to the old form; '看護' is 4 bytes, within the limit.
    c.exec("INSERT INTO T_old VALUES ('看護', 1)");
  }
  // The stock tool's integrity_check names the unknown function, and check reports a problem as
  // well.
  EXPECT_TRUE(stockSqlite(f.loc.filePath("T_old"), "PRAGMA integrity_check").contains("lumera_sjis_len"));
  EXPECT_FALSE(f.loc.check("T_old").isEmpty());
  ASSERT_TRUE(f.loc.needsUpgrade("T_old"));
  // upgrade rewrites the table to the current form, keeping size 4 and the unique index.
  // Afterwards the 5-byte '看護a' is refused.
  f.loc.upgrade("T_old");
  EXPECT_FALSE(f.loc.needsUpgrade("T_old"));
  EXPECT_EQ(f.loc.check("T_old"), QStringList());
  EXPECT_EQ(stockSqlite(f.loc.filePath("T_old"), "PRAGMA integrity_check"), "ok");
  const TableDef d = f.loc.structure("T_old");
  EXPECT_EQ(d.fields[0].size, 4);
  ASSERT_EQ(d.indexes.size(), 1);
  EXPECT_TRUE(d.indexes[0].unique);
  Connection c(f.loc);
  EXPECT_EQ(c.query("SELECT 名称 FROM T_old").value(0, 0).toString(), "看護");
  EXPECT_THROW(c.exec("INSERT INTO T_old VALUES ('看護a', 2)"), Error);
}

TEST(Engine, OnlyRegularFilesAreTables) {
  Folder f;
  ASSERT_TRUE(QDir(f.tmp.path()).mkdir("M_基本情報.db"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(f.tmp.filePath("T_fifo.db")).constData(), 0600), 0);
  f.loc.create(sample());
  EXPECT_FALSE(f.loc.exists("M_基本情報"));
  EXPECT_FALSE(f.loc.exists("T_fifo"));
  EXPECT_EQ(f.loc.tables(), QStringList{"T_sample"});
  // irregularTables names both entries by their file names; the list is sorted before it is
  // compared.
  QStringList odd = f.loc.irregularTables();
  odd.sort();
  EXPECT_EQ(odd, (QStringList{"M_基本情報.db", "T_fifo.db"}));
  // A file that holds no table is not packed: a zero-length one would pass as an empty database.
  QFile(f.tmp.filePath("T_zero.db")).open(QIODevice::WriteOnly);
  EXPECT_THROW(f.loc.pack("T_zero"), Error);
}

TEST(Engine, EmptyingWaitsForNobodyAndTouchesNoTableInUse) {
  Folder f;
  f.loc.create(sample());
  {
    Connection c(f.loc);
    c.exec("INSERT INTO T_sample (番号) VALUES (1)");
  }
  {
    OpenTable held = f.loc.open("T_sample");  // shared, as a program that shows it
    try {
      f.loc.empty("T_sample");
      FAIL() << "emptied a table in use";
    } catch (const Error& e) {
      // busy() marks the refusal as one caused by a table in use. It comes at once instead of
      // after waiting for the holder.
      EXPECT_TRUE(e.busy());
      EXPECT_TRUE(e.message().contains("T_sample は他のプログラムが使用中です")) << e.message().toStdString();
    }
  }
  Connection c(f.loc);
  EXPECT_EQ(count(c, "T_sample"), 1);
  // After the hold ends, empty succeeds, and the earlier connection sees zero rows.
  f.loc.empty("T_sample");
  EXPECT_EQ(count(c, "T_sample"), 0);
}

LUMERA_CHILD_MODE("remove-group", [](const QStringList& a) {
  // Removes, as one group, the tables named after the folder argument.
  Location(a[0]).remove(a.mid(1));
  return 0;
});

// The child removing the group is killed the moment it deletes killAt (strace); false when
// strace is missing.
bool removeKilledAt(const Folder& f, const QStringList& tables, const QString& killAt) {
  if (QStandardPaths::findExecutable("strace").isEmpty()) return false;
  QProcess p;
  // strace follows forks, discards its own log and watches only the one path. It injects SIGKILL
  // into the call that unlinks that path, so the child dies exactly at that deletion. The function
  // returns true once strace is found, however the child ended.
  p.start("strace", QStringList{"-qq", "-f", "-o", "/dev/null", "-P", f.tmp.filePath(killAt), "-e", "trace=unlink,unlinkat", "-e",
                                "inject=unlink,unlinkat:signal=KILL", QCoreApplication::applicationFilePath(),
                                "--lumera-child=remove-group", f.tmp.path()} +
          tables);
  p.waitForFinished(30000);
  return true;
}

TEST(Engine, AGroupOfTablesIsDeletedWhollyEvenWhenItsWriterIsKilled) {
  Folder f;
  const TableDef def{"D_1_H", {{"v", Kind::Text, 10}}, {}};
  const QStringList group = {"D_1_H", "D_1_D", "D_1_R", "D_1_C"};
  for (const QString& t : group) f.loc.create(TableDef{t, def.fields, {}});
  // Killed after the first table went, before the second.
  if (!removeKilledAt(f, group, "D_1_D.db")) GTEST_SKIP() << "strace is not installed";
  ASSERT_FALSE(f.loc.exists("D_1_H"));
  ASSERT_TRUE(f.loc.exists("D_1_D"));
  // recover finishes the deletion and reports it in a single note, after which no table of the
  // group is left.
  const QStringList done = f.loc.recover();
  ASSERT_EQ(done.size(), 1);
  EXPECT_TRUE(done[0].contains("中断された削除を完了しました")) << done[0].toStdString();
  f.loc.removeStaleTempFiles();
  EXPECT_EQ(f.loc.tables(), QStringList());
  EXPECT_EQ(QDir(f.tmp.path()).entryList({".tmp-*", ".intent-*"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST(Engine, AnUnfinishedDeletionNeverTakesATableThatCameUnderTheSameNameSince) {
  Folder f;
  const TableDef def{"D_1_H", {{"v", Kind::Text, 10}}, {}};
  const QStringList group = {"D_1_H", "D_1_D", "D_1_R", "D_1_C"};
  for (const QString& t : group) f.loc.create(TableDef{t, def.fields, {}});
  // Killed at D_1_R.db, the third in the group, so that table still exists.
  if (!removeKilledAt(f, group, "D_1_R.db")) GTEST_SKIP() << "strace is not installed";
  ASSERT_TRUE(f.loc.exists("D_1_R"));
  // Before anything finished the deletion, a new group took the same names.
  f.loc.create(TableDef{"D_1_T", def.fields, {}});
  Connection(f.loc).exec("INSERT INTO D_1_T VALUES ('新')");
  // A new group with the same four names, all copied from D_1_T, replaces whatever is left. The
  // recover after it must not delete any of them.
  f.loc.replaceTogether(group, f.loc, {"D_1_T", "D_1_T", "D_1_T", "D_1_T"});
  f.loc.recover();
  for (const QString& t : group) {
    ASSERT_TRUE(f.loc.exists(t)) << t.toStdString();
    Connection c(f.loc);
    EXPECT_EQ(c.query("SELECT v FROM " + t).value(0, 0).toString(), "新") << t.toStdString();
  }
}

TEST(Engine, AnEntryThatIsNoRegularFileIsNeverReadAsATable) {
  Folder outside, f, dest;
  outside.loc.create(TableDef{"T_a", {{"v", Kind::Text, 10}}, {}});
  Connection(outside.loc).exec("INSERT INTO T_a VALUES ('外')");
  dest.loc.create(TableDef{"T_a", {{"v", Kind::Text, 10}}, {}});
  struct Case {
    const char* kind;
    std::function<void(const QString&)> make;
  } cases[] = {
      {"link", [&](const QString& p) { ASSERT_TRUE(QFile::link(outside.loc.filePath("T_a"), p)); }},
      {"fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0644), 0); }},
      {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    // Each kind of entry is tried under the exact name and under a name in another case.
    for (const char* name : {"T_a.db", "t_A.DB"}) {
      const QString entry = f.tmp.filePath(name);
      k.make(entry);
      EXPECT_FALSE(f.loc.exists("T_a"));
      EXPECT_EQ(f.loc.irregularTables(), QStringList{name});
      const auto refused = [&](const std::function<void()>& read) {
        try {
          read();
          ADD_FAILURE() << "read " << name;
        } catch (const Error& e) {
          EXPECT_TRUE(e.message().contains("T_a は通常のファイルではないため使えません: " + entry)) << e.message().toStdString();
        }
      };
      refused([&] { dest.loc.replace("T_a", f.loc, "T_a"); });
      refused([&] { dest.loc.replaceTogether({"T_a"}, f.loc, {"T_a"}); });
      refused([&] { dest.loc.append("T_a", f.loc, "T_a"); });
      refused([&] { f.loc.require("T_a"); });
      // A list of first rows either says so or leaves the entry out.
      try {
        // firstRows may either throw or give no value for the entry.
        EXPECT_FALSE(f.loc.firstRows({"T_a"}, {"v"}).value(0).has_value());
      } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("通常のファイルではないため使えません")) << e.message().toStdString();
      }
      refused([&] { Connection(f.loc).query("SELECT * FROM T_a"); });
      // remove deletes a link or a fifo and rmdir deletes a folder; the call that does not fit the
      // entry simply fails.
      QFile::remove(entry);
      QDir().rmdir(entry);
    }
  }
  // dest's T_a stays empty, so no operation read the outside row through the link.
  EXPECT_EQ(Connection(dest.loc).query("SELECT count(*) FROM T_a").value(0, 0).toInt(), 0);
}

TEST(Engine, TextsOverTheirByteLimitAreFoundAndCutAsInputIsCut) {
  Folder f;
  f.loc.create(TableDef{"T_a", {{"n", Kind::Integer}, {"v", Kind::Text, 20}, {"w", Kind::Text, 4}}, {}});
  const QString a = QChar(0x3042);  // あ: 2 bytes
  struct Row {
    QString v, w;      // as another tool writes them
    QString cutV, cutW;  // as the cut leaves them
  } rows[] = {
      {a.repeated(10), "abcd", a.repeated(10), "abcd"},                       // exactly at the limits
      {a.repeated(11), a + a + "x", a.repeated(10), a + a},                   // one character over
      {("x" + a).repeated(7), a + "x" + a, ("x" + a).repeated(6) + "x", a + "x"},  // never half a character
      {QString(20, QChar(0xFF71)), QString(), QString(20, QChar(0xFF71)), QString()},  // half-width kana: 1 byte
  };
  // The rows go in through a plain sqlite handle, as another tool would write them, and each
  // insert must succeed.
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(f.loc.filePath("T_a")).constData(), &h), SQLITE_OK);
  for (int i = 0; i < 4; ++i) {
    // A single arg call with two strings fills %2 and %3. A null w becomes SQL NULL, and any other
    // value is quoted.
    const QString sql = QString("INSERT INTO T_a VALUES (%1, '%2', %3)").arg(i).arg(rows[i].v, rows[i].w.isNull() ? "NULL" : "'" + rows[i].w + "'");
    ASSERT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString();
  }
  sqlite3_close(h);

  // v is over in rows 1 and 2 (22 and 21 bytes), so the longest is 22. w is over in the same rows,
  // at 5 bytes each, and row 0 is exactly at both limits.
  const QList<OverLimit> over = f.loc.overLimit("T_a");
  ASSERT_EQ(over.size(), 2);
  EXPECT_EQ(over[0].field, "v");
  EXPECT_EQ(over[0].rows, 2);
  EXPECT_EQ(over[0].longest, 22);
  EXPECT_EQ(over[1].field, "w");
  EXPECT_EQ(over[1].rows, 2);
  // check gives one problem per field over its limit.
  const QStringList problems = f.loc.check("T_a");
  ASSERT_EQ(problems.size(), 2);
  EXPECT_TRUE(problems[0].startsWith("「v」が 20 バイトを超える行が 2 行あります（最長 22 バイト")) << problems[0].toStdString();

  // A program that has the table open keeps it from being cut.
  {
    OpenTable held = f.loc.open("T_a");
    EXPECT_THROW(f.loc.cutOverLimit("T_a"), Error);
  }
  // The cut reports one entry per field. Row 1 becomes 10 あ (20 bytes) and ああ. Row 2 becomes 19
  // bytes, because one more あ would make 21, and あx, because one more あ would make 5.
  EXPECT_EQ(f.loc.cutOverLimit("T_a").size(), 2);
  Connection c(f.loc);
  const Rows r = c.query("SELECT v, w FROM T_a ORDER BY n");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.value(i, 0).toString(), rows[i].cutV) << i;
    EXPECT_EQ(r.value(i, 1).toString(), rows[i].cutW) << i;
  }
  EXPECT_TRUE(f.loc.overLimit("T_a").isEmpty());
  EXPECT_TRUE(f.loc.check("T_a").isEmpty());
}

TEST(Engine, CheckRemovesAJournalThatNoWriteNeeds) {
  Folder f;
  f.loc.create(sample());
  const QString journal = f.loc.filePath("T_sample") + "-journal";
  // Empty: what a tool that keeps its journals, or one killed while removing it, leaves.
  QFile(journal).open(QIODevice::WriteOnly);
  {
    // While another program has the table open, the journal may be its transaction's.
    OpenTable held = f.loc.open("T_sample");
    // While another program holds the table, check reports nothing and leaves the journal in
    // place.
    EXPECT_TRUE(f.loc.check("T_sample").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(journal));
  }
  QStringList notes;
  // Without a holder, check deletes the empty journal and says so in notes.
  EXPECT_TRUE(f.loc.check("T_sample", nullptr, &notes).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(journal));
  EXPECT_EQ(notes, QStringList{"残っていたジャーナルファイルを削除しました"});
}
