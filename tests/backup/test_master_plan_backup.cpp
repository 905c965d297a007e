// Table copies in a folder: masters (whole or a selection) and plans, and the way back.
#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LM_KKBKUP.h"
#include "common/LM_MasterBKUP.h"
#include "common/Schemas.h"
#include "tests/backup/backup_testing.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;
using lumera::test::column;
using lumera::test::describe;
using lumera::test::rowCount;

namespace {

const QString kKanja = QStringLiteral("M_患者情報");
const QString kHS = QStringLiteral("S_日付説明");
const QString kPatients = QStringLiteral("SELECT \"患者番号\" FROM \"M_患者情報\" ORDER BY 1");

// The four tables of one plan, reduced to base names and sorted, so the list compares directly
// with sortedTables of a folder that should hold exactly that plan.
QStringList planTableNames(const QString& id) {
  QStringList t;
  for (const QString& n : {MakeTableNameH(id), MakeTableNameD(id), MakeTableNameR(id), MakeTableNameC(id)})
    t << db::BaseName(n);
  t.sort();
  return t;
}

// Sorted so that comparing two table lists ignores the order in which the location reports them.
QStringList sortedTables(const QString& dir) {
  QStringList t = test::LocationOf(dir).tables();
  t.sort();
  return t;
}

// Every row of a table as text, for comparing a copy with its original.
QStringList allRows(const QString& dir, const QString& table) {
  // A new connection is opened on each call, so every read sees what is on disk at that moment.
  db::Connection c{test::LocationOf(dir)};
  // There is no ORDER BY, so two results are equal only when both tables return their rows in the
  // same order.
  const db::Rows r = c.query(QStringLiteral("SELECT * FROM \"%1\"").arg(db::BaseName(table)));
  QStringList out;
  for (const QVariantList& row : r.data) {
    QStringList cells;
    // Each cell goes through QVariant::toString and the cells are joined with '|', so the row
    // ('7', '手術日', 1) becomes "7|手術日|1", as the older-form restore test expects.
    for (const QVariant& v : row) cells << v.toString();
    out << cells.join('|');
  }
  return out;
}

}  // namespace

// Each test gets its own temporary install, an empty temporary folder for copies, and a new backup
// object whose ErrMsg holds the text of its last failure.
class MasterBackup : public ::testing::Test {
 protected:
  // The test stops here when the install could not be set up, and the install's error text is
  // printed.
  void SetUp() override { ASSERT_TRUE(inst_.ok()) << test::str(inst_.error()); }
  QString data() const { return inst_.dataDir(); }
  test::TempInstall inst_{true};
  QTemporaryDir folder_;
  TLMCMasterBKUP bk_;
};

TEST_F(MasterBackup, ABackupReplacesAnOlderCopyCompletely) {
  const QString folder = folder_.path();
  // A return of 0 means success, and -1 means failure with the reason in ErrMsg.
  ASSERT_EQ(bk_.BackupKanja(folder), 0) << test::str(bk_.ErrMsg);
  EXPECT_EQ(column(folder, kPatients), column(data(), kPatients));
  // The structures must match too, fields and indexes alike, not only the rows.
  EXPECT_EQ(describe(test::LocationOf(folder).structure(kKanja)), describe(test::LocationOf(data()).structure(kKanja)));

  // A selection over the older copy: the rows only the old copy had are gone.
  const TRowSource some{QStringLiteral("SELECT * FROM \"M_患者情報\" WHERE \"患者番号\" IN (?, ?)"),
                        {QStringLiteral("0001002"), QStringLiteral("0001004")}};
  // The table name is given here with its file suffix and further down without one; both forms
  // reach the same table.
  ASSERT_EQ(bk_.BackupTable(QStringLiteral("M_患者情報.DB"), folder, &some), 0) << test::str(bk_.ErrMsg);
  // Only the two selected patients remain, so the earlier whole copy was replaced rather than
  // merged into.
  EXPECT_EQ(column(folder, kPatients), (QStringList{"0001002", "0001004"}));
  EXPECT_EQ(describe(test::LocationOf(folder).structure(kKanja)), describe(test::LocationOf(data()).structure(kKanja)));

  // A whole backup after a patient was deleted from the master.
  test::exec(data(), "DELETE FROM \"M_患者情報\" WHERE \"患者番号\" = '0001003'");
  ASSERT_EQ(bk_.BackupKanja(folder), 0) << test::str(bk_.ErrMsg);
  // Patient 0001003 is absent, so the new whole copy mirrors the current master instead of adding
  // to the two-row selection.
  EXPECT_EQ(column(folder, kPatients), (QStringList{"0001001", "0001002", "0001004", "0001005"}));

  // A selection that fails leaves the copy that was there.
  const TRowSource broken{QStringLiteral("SELECT * FROM \"無い表\""), {}};
  // The selection reads a table that does not exist, so the query fails before anything is
  // written.
  EXPECT_EQ(bk_.BackupTable(kKanja, folder, &broken), -1);
  EXPECT_FALSE(bk_.ErrMsg.isEmpty());
  // The four rows of the last whole backup are still there.
  EXPECT_EQ(rowCount(folder, kKanja), 4);
}

TEST_F(MasterBackup, ARestoredMasterTakesTheBackupsRowsAndIndexes) {
  // A backup copy whose structure carries an index the master lacks, with other rows.
  const db::Location folder = test::LocationOf(folder_.path());
  db::TableDef def = test::LocationOf(data()).structure(kHS);
  // An extra index on 説明 that the live master does not have, so the test can see whether a restore
  // takes over indexes as well as rows.
  def.indexes << db::Index{QStringLiteral("HSIndexExtra"), {QStringLiteral("説明")}, false};
  folder.create(def);
  // These rows differ from the master's own rows, so an equal result can only come from the
  // restore.
  test::exec(folder_.path(), "INSERT INTO \"S_日付説明\" VALUES ('7', '手術日', 1), ('8', '退院日', 2)");
  // This guard makes sure the later equality proves that the restore changed the structure.
  ASSERT_NE(describe(folder.structure(kHS)), describe(test::LocationOf(data()).structure(kHS)));

  ASSERT_EQ(bk_.RestoreHizukeS(folder_.path()), 0) << test::str(bk_.ErrMsg);
  EXPECT_EQ(describe(test::LocationOf(data()).structure(kHS)), describe(folder.structure(kHS)));
  EXPECT_EQ(allRows(data(), kHS), allRows(folder_.path(), kHS));
}

TEST_F(MasterBackup, AMissingBackupCopyFailsAndLeavesTheMaster) {
  const QStringList before = allRows(data(), QStringLiteral("D_項目情報"));
  ASSERT_FALSE(before.isEmpty());
  // folder_ is still empty, so there is no copy of D_項目情報 to restore from.
  EXPECT_EQ(bk_.RestoreKomoku(folder_.path()), -1);
  EXPECT_TRUE(bk_.ErrMsg.contains(QStringLiteral("D_項目情報"))) << test::str(bk_.ErrMsg);
  // The master's rows are unchanged after the failure.
  EXPECT_EQ(allRows(data(), QStringLiteral("D_項目情報")), before);
}

TEST_F(MasterBackup, TheSuitesOwnFoldersAndLinksToThemAreRefusedAsBackupTargets) {
  QTemporaryDir links;
  // A symbolic link to the data folder; the refusal must resolve the link and not just compare
  // path text.
  ASSERT_TRUE(QFile::link(data(), links.path() + "/linked-data"));
  const QString work = inst_.root() + "/Work";
  ASSERT_TRUE(QDir().mkpath(work));
  // Each case pairs a folder with the folder name that the error text must contain. The data
  // folder is reached three ways here: directly, with a trailing "/.", and through the link.
  const struct {
    QString folder;
    QString named;
  } cases[] = {
      {data(), "データフォルダ"},
      {data() + "/.", "データフォルダ"},
      {links.path() + "/linked-data", "データフォルダ"},
      {inst_.kangoDir(), "看護計画データフォルダ"},
      {work, "作業フォルダ"},
  };
  // The rows of three masters are taken before the attempts, so the test can prove that no refused
  // backup wrote over them.
  const QStringList items = allRows(data(), QStringLiteral("D_項目情報"));
  const QStringList details = allRows(data(), QStringLiteral("D_項目詳細"));
  const QStringList dates = allRows(data(), kHS);
  ASSERT_FALSE(items.isEmpty());
  for (const auto& c : cases) {
    SCOPED_TRACE(test::str(c.folder));
    // Each master kind carries a pointer to its backup member, and it is called on bk_ so that
    // every kind is tried against every refused folder.
    for (const TMasterKind& k : MasterKinds()) {
      EXPECT_EQ((bk_.*k.Backup)(c.folder), -1);
      EXPECT_TRUE(bk_.ErrMsg.contains(c.named)) << test::str(bk_.ErrMsg);
    }
    // A selection of no rows would have emptied the master it was written over.
    EXPECT_EQ(bk_.CheckTarget(c.folder), -1);
  }
  EXPECT_EQ(allRows(data(), QStringLiteral("D_項目情報")), items);
  EXPECT_EQ(allRows(data(), QStringLiteral("D_項目詳細")), details);
  EXPECT_EQ(allRows(data(), kHS), dates);
  // No master or item table was written into the nursing plan folder either.
  EXPECT_TRUE(QDir(inst_.kangoDir()).entryList({"M_*", "S_*", "D_項目*"}, QDir::Files).isEmpty());

  // A folder beside them, or a folder inside the data folder, takes the copies.
  ASSERT_TRUE(QDir().mkpath(data() + "/bk"));
  // A sibling temporary folder and a subfolder of the data folder are both accepted, and the copy
  // in each holds the master's rows.
  for (const QString& ok : {folder_.path(), data() + "/bk"}) {
    ASSERT_EQ(bk_.BackupKomoku(ok), 0) << test::str(bk_.ErrMsg);
    EXPECT_EQ(allRows(ok, QStringLiteral("D_項目情報")), items);
  }
}

TEST_F(MasterBackup, ACopyOfAnotherStructureIsRefusedNamingTheTableAndTheMastersStay) {
  const QString other = folder_.path() + "/other";
  ASSERT_TRUE(QDir().mkpath(other));
  {
    // A table file whose table has another name, to be linked in under a master's name.
    const db::Location o = test::LocationOf(other);
    // Table X lives in its own file. One case copies that file under a master's file name, so the
    // name is right but the table inside is not.
    o.create(db::TableDef{QStringLiteral("X"), {{QStringLiteral("a"), db::Kind::Text, 10, false}}, {}});
  }
  // For each case: a label for the trace, the table the error must name, a builder that spoils a
  // fresh folder, and the restore member to call.
  const struct {
    const char* what;
    QString table;
    std::function<void(const db::Location&)> make;
    int (TLMCMasterBKUP::*restore)(const QString&);
  } cases[] = {
      {"two fields", kKanja,
       [](const db::Location& b) {
         // A patient master with only two fields, unlike the live structure.
         b.create(db::TableDef{QStringLiteral("M_患者情報"),
                               {{QStringLiteral("患者番号"), db::Kind::Text, 10, true}, {QStringLiteral("氏名"), db::Kind::Text, 50, false}},
                               {}});
       },
       &TLMCMasterBKUP::RestoreKanja},
      {"another table inside", kKanja,
       [&](const db::Location& b) { QFile::copy(other + "/X.db", b.dir() + "/M_患者情報.db"); },
       &TLMCMasterBKUP::RestoreKanja},
      {"items of one field", QStringLiteral("D_項目情報"),
       [&](const db::Location& b) {
         // An item table with a single field. The detail table next to it is a true copy, so only
         // the item table is at fault.
         b.create(db::TableDef{QStringLiteral("D_項目情報"), {{QStringLiteral("項目名称"), db::Kind::Text, 30, false}}, {}});
         b.replace(QStringLiteral("D_項目詳細"), test::LocationOf(data()), QStringLiteral("D_項目詳細"));
       },
       &TLMCMasterBKUP::RestoreKomoku},
      {"a link to a file elsewhere", kHS,
       [&](const db::Location& b) {
         // A correct copy is made in the other folder, and the case folder gets only a link to it.
         const db::Location o = test::LocationOf(other);
         o.replace(kHS, test::LocationOf(data()), kHS);
         QFile::link(other + "/S_日付説明.db", b.dir() + "/S_日付説明.db");
       },
       &TLMCMasterBKUP::RestoreHizukeS},
  };
  // The four masters that any of these restores could touch; all four are checked after every
  // case.
  const QStringList masters = {kKanja, QStringLiteral("D_項目情報"), QStringLiteral("D_項目詳細"), kHS};
  QStringList before;
  // Each master is stored as its rows followed by its described structure, so one comparison
  // covers both content and structure.
  for (const QString& t : masters) before << allRows(data(), t).join('\n') + describe(test::LocationOf(data()).structure(t)).join(',');
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, case1 to case4, so the bad copies do not mix.
    const QString dir = folder_.path() + QStringLiteral("/case%1").arg(++n);
    ASSERT_TRUE(QDir().mkpath(dir));
    c.make(test::LocationOf(dir));
    // The case's restore member is called on bk_ through the member pointer.
    EXPECT_EQ((bk_.*c.restore)(dir), -1);
    EXPECT_TRUE(bk_.ErrMsg.contains(c.table)) << test::str(bk_.ErrMsg);
    QStringList now;
    for (const QString& t : masters) now << allRows(data(), t).join('\n') + describe(test::LocationOf(data()).structure(t)).join(',');
    EXPECT_EQ(now, before);
  }
}

TEST_F(MasterBackup, ACopyWrittenByAnOlderVersionInTheOlderFormIsRestored) {
  // The same fields and key, the length rule in the form of older versions.
  const db::TableDef* def = Schemas::Find(kHS);
  ASSERT_NE(def, nullptr);
  QStringList cols;
  for (const db::Field& f : def->fields) {
    // Each column gets its declared type, NOT NULL when the field is required, and for sized
    // fields a CHECK that calls lumera_sjis_len.
    QString c = QStringLiteral("\"%1\" %2").arg(f.name, db::DeclaredType(f)) + (f.required ? " NOT NULL" : "");
    if (f.size > 0) c += QStringLiteral(" CHECK (lumera_sjis_len(\"%1\") <= %2)").arg(f.name).arg(f.size);
    cols << c;
  }
  // Only a unique index on 説明コード and a single row, so the restored master can be checked against
  // one known line.
  const QByteArray sql = QStringLiteral("CREATE TABLE \"S_日付説明\" (%1); CREATE UNIQUE INDEX HizukeSIndex1 ON \"S_日付説明\" (\"説明コード\"); "
                                        "INSERT INTO \"S_日付説明\" VALUES ('7', '手術日', 1);")
                             .arg(cols.join(", "))
                             .toUtf8();
  sqlite3* h = nullptr;
  // The file is written through sqlite directly, outside the suite's own db layer, as older
  // versions would have left it.
  ASSERT_EQ(sqlite3_open(QFile::encodeName(folder_.path() + "/S_日付説明.db").constData(), &h), SQLITE_OK);
  // The CHECK calls lumera_sjis_len, so the function must exist on this connection for the INSERT
  // to run. Here it returns 0 for every value, so every check passes.
  sqlite3_create_function(h, "lumera_sjis_len", 1, SQLITE_UTF8, nullptr,
                          [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }, nullptr, nullptr);
  char* msg = nullptr;
  const int rc = sqlite3_exec(h, sql.constData(), nullptr, nullptr, &msg);
  // The handle is closed before rc is checked, so it is released even when the script failed.
  sqlite3_close(h);
  ASSERT_EQ(rc, SQLITE_OK) << (msg ? msg : "");
  // This confirms the file really is in the older form, so the restore below must handle it.
  ASSERT_TRUE(test::LocationOf(folder_.path()).needsUpgrade(kHS));

  ASSERT_EQ(bk_.RestoreHizukeS(folder_.path()), 0) << test::str(bk_.ErrMsg);
  // The one row of the older copy is now the master's only row.
  EXPECT_EQ(allRows(data(), kHS), QStringList{"7|手術日|1"});
}

// Works on the nursing plan folder, where each plan id has four tables.
class PlanBackup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(inst_.ok()) << test::str(inst_.error()); }
  QString kango() const { return inst_.kangoDir(); }
  // Copies a live plan under another serial of the same patient.
  void copyPlan(const QString& from, const QString& to) {
    // replace takes the target table first, then the source location and table; here both sides
    // are in the plan folder.
    const db::Location k = test::LocationOf(kango());
    k.replace(MakeTableNameH(to), k, MakeTableNameH(from));
    k.replace(MakeTableNameD(to), k, MakeTableNameD(from));
    k.replace(MakeTableNameR(to), k, MakeTableNameR(from));
    k.replace(MakeTableNameC(to), k, MakeTableNameC(from));
  }
  // Returns the 説明 of the first row of the plan's header table, or an empty string when the header
  // has no row.
  QString path(const QString& id) const {
    return column(kango(), QStringLiteral("SELECT \"説明\" FROM \"%1\"").arg(db::BaseName(MakeTableNameH(id)))).value(0);
  }
  test::TempInstall inst_{true};
  QTemporaryDir folder_;
  TLMCKKBKUP bk_;
};

TEST_F(PlanBackup, AFailureOnTheSecondPlanKeepsTheFirstPlanAndNoneOfTheSecond) {
  // The second plan has lost its row table.
  test::LocationOf(kango()).remove(MakeTableNameR("0001002_1"));
  // Plan ids are given as one comma-separated string and handled in that order.
  EXPECT_EQ(bk_.BackupPlanTables("0001001_1,0001002_1", folder_.path()), -1);
  // The message opens with the failed id, names the missing table, and ends with the summary that
  // 1 plan of 2 could not be processed, followed by its id.
  EXPECT_TRUE(bk_.ErrMsg.startsWith(QStringLiteral("パスID 0001002_1 でエラー発生\n\n(")) &&
              bk_.ErrMsg.endsWith(QStringLiteral("次の 1件は処理できませんでした（2件中）：\n0001002_1")) &&
              bk_.ErrMsg.contains(QStringLiteral("D_0001002_1_R")))
      << test::str(bk_.ErrMsg);
  // Only the first plan's four tables are in the folder; none of the second plan's were left
  // behind.
  EXPECT_EQ(sortedTables(folder_.path()), planTableNames("0001001_1"));
  for (const QString& t : planTableNames("0001001_1"))
    EXPECT_EQ(allRows(folder_.path(), t), allRows(kango(), t)) << test::str(t);
}

// A live plan that cannot be copied (a damaged table, a cell longer than its field written by
// another tool) neither costs the backup its older copy nor stops the plans after it.
TEST_F(PlanBackup, APlanThatCannotBeCopiedKeepsItsOlderCopyAndTheOthersAreBackedUp) {
  // A third plan for the first patient, so the failing plan sits between two good ones.
  copyPlan("0001001_1", "0001001_2");
  const QString ids = QStringLiteral("0001001_1,0001002_1,0001001_2");
  struct Case {
    const char* what;
    std::function<void(const QString& file)> spoil;
    const char* reason;  // a part of the reason shown
  } cases[] = {
      {"damaged row table",
       [](const QString& file) {
         // The file is truncated and filled with 4096 bytes of 'x', so it is no longer a readable
         // table file.
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write(QByteArray(4096, 'x'));
       },
       "D_0001002_1_R"},
      {"cell text over its byte limit",
       [](const QString& file) {
         // As another tool writes it: the table's own rule counts characters, not bytes.
         sqlite3* h = nullptr;
         ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
         // Twenty copies of one non-ASCII character: within the count of characters, but over the
         // field's limit in bytes.
         const QByteArray sql = QStringLiteral("UPDATE \"D_0001002_1_R\" SET \"項目１\" = '%1'")
                                    .arg(QString(20, QChar(0x3042)))
                                    .toUtf8();
         char* msg = nullptr;
         const int rc = sqlite3_exec(h, sql.constData(), nullptr, nullptr, &msg);
         sqlite3_close(h);
         ASSERT_EQ(rc, SQLITE_OK) << (msg ? msg : "");
       },
       "D_0001002_1_R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    // A good backup of all three plans is made first, so the failing plan has an older copy to
    // keep.
    ASSERT_EQ(bk_.BackupPlanTables(ids, folder.path()), 0) << test::str(bk_.ErrMsg);
    QHash<QString, QStringList> good;
    // The older copies of the second plan are kept for the comparison after the failed run.
    for (const QString& t : planTableNames("0001002_1")) good[t] = allRows(folder.path(), t);
    // The live headers of the first and third plans are changed, so the second run can be seen to
    // have copied them again.
    test::exec(kango(), "UPDATE \"D_0001001_1_H\" SET \"説明\" = '新しい1'");
    test::exec(kango(), "UPDATE \"D_0001001_2_H\" SET \"説明\" = '新しい2'");
    const QString file = test::LocationOf(kango()).filePath(MakeTableNameR("0001002_1"));
    ASSERT_FALSE(file.isEmpty());
    // A copy of the live row table, put back at the end of each case.
    const QString saved = file + ".saved";
    // Any saved copy left over from the previous case is removed first, because QFile::copy does
    // not overwrite.
    QFile::remove(saved);
    ASSERT_TRUE(QFile::copy(file, saved));
    c.spoil(file);

    // The run as a whole reports failure, even though the other two plans are copied.
    EXPECT_EQ(bk_.BackupPlanTables(ids, folder.path()), -1);
    EXPECT_TRUE(bk_.ErrMsg.startsWith(QStringLiteral("パスID 0001002_1 でエラー発生\n\n(")) &&
                bk_.ErrMsg.contains(QString::fromUtf8(c.reason)) &&
                bk_.ErrMsg.endsWith(QStringLiteral("次の 1件は処理できませんでした（3件中）：\n0001002_1")))
        << test::str(bk_.ErrMsg);
    // The second plan's older copy is untouched, table by table.
    for (const QString& t : planTableNames("0001002_1")) EXPECT_EQ(allRows(folder.path(), t), good[t]) << test::str(t);
    // The plans before and after the failing one carry their new header text.
    EXPECT_EQ(column(folder.path(), "SELECT \"説明\" FROM \"D_0001001_1_H\""), QStringList{"新しい1"});
    EXPECT_EQ(column(folder.path(), "SELECT \"説明\" FROM \"D_0001001_2_H\""), QStringList{"新しい2"});
    // Nothing but the tables themselves is left in the folder.
    EXPECT_EQ(test::filesIn(folder.path()).filter(QRegularExpression("^\\.(tmp|intent)")), QStringList());

    // The spoiled live file is swapped back for its saved copy, so the next case starts from a
    // good plan.
    QFile::remove(file);
    ASSERT_TRUE(QFile::rename(saved, file));
  }
}

TEST_F(PlanBackup, AStopAfterAPlanKeepsThePlansDoneAndNoneAfterThem) {
  copyPlan("0001001_1", "0001001_2");
  // Going by what is left in the folder, returning false once two plans are done stops the work:
  // the first two plans are copied and the third is not.
  bk_.Progress = [](int done, int) { return done < 2; };
  EXPECT_EQ(bk_.BackupPlanTables("0001001_1,0001002_1,0001001_2", folder_.path()), -1);
  // The stop is reported with its own message, built from the number of plans done.
  EXPECT_EQ(bk_.ErrMsg, PlanWorkStopped(2));
  QStringList done = planTableNames("0001001_1") + planTableNames("0001002_1");
  done.sort();
  EXPECT_EQ(sortedTables(folder_.path()), done);

  // Both live headers are changed, so the restore below shows which plans it reached.
  test::exec(kango(), "UPDATE \"D_0001001_1_H\" SET \"説明\" = '変更後'");
  test::exec(kango(), "UPDATE \"D_0001002_1_H\" SET \"説明\" = '変更後'");
  // Returning false once one plan is done stops the restore after the first plan.
  bk_.Progress = [](int done, int) { return done < 1; };
  EXPECT_EQ(bk_.RestorePlanTables("0001001_1,0001002_1", folder_.path()), -1);
  EXPECT_EQ(bk_.ErrMsg, PlanWorkStopped(1));
  // The first plan has its backup text back; the second keeps the live change.
  EXPECT_NE(path("0001001_1"), QStringLiteral("変更後"));
  EXPECT_EQ(path("0001002_1"), QStringLiteral("変更後"));
}

TEST_F(PlanBackup, ABackupKeepsToItsFolderWhenAnotherProgramPointsTheAliasElsewhereMeanwhile) {
  QTemporaryDir other;
  // The other program's backup holds the second plan whole.
  ASSERT_EQ(bk_.BackupPlanTables("0001002_1", other.path()), 0) << test::str(bk_.ErrMsg);
  // The live second plan loses its row table, so its backup fails and its partial copy must be
  // cleared.
  test::LocationOf(kango()).remove(MakeTableNameR("0001002_1"));
  // Each progress call points the backup alias at the other folder, and the work goes on only
  // while SetAliasPath returns 0.
  bk_.Progress = [&](int, int) {
    QString err;  // as the command line tool binds it for a run of its own
    return SetAliasPath(ConstDef::kAliasBkup, other.path(), err) == 0;
  };
  EXPECT_EQ(bk_.BackupPlanTables("0001001_1,0001002_1", folder_.path()), -1);
  // The failed plan is cleared from the folder the user chose, not from the other one.
  EXPECT_EQ(sortedTables(folder_.path()), planTableNames("0001001_1"));
  EXPECT_EQ(sortedTables(other.path()), planTableNames("0001002_1"));
}

TEST_F(PlanBackup, RestoreUnderTheSameIdReplacesTheLivePlanAndRefusesAnIncompleteOneBeforeAnyChange) {
  ASSERT_EQ(bk_.BackupPlanTables("0001001_1,0001002_1", folder_.path()), 0) << test::str(bk_.ErrMsg);
  const QString original1 = path("0001001_1");
  test::exec(kango(), "UPDATE \"D_0001001_1_H\" SET \"説明\" = '変更後'");
  test::exec(kango(), "UPDATE \"D_0001002_1_H\" SET \"説明\" = '変更後2'");
  // The backup of the second plan has lost its cell table.
  test::LocationOf(folder_.path()).remove(MakeTableNameC("0001002_1"));

  // The second plan's backup lacks its cell table, so the whole restore fails.
  EXPECT_EQ(bk_.RestorePlanTables("0001001_1,0001002_1", folder_.path()), -1);
  EXPECT_TRUE(bk_.ErrMsg.contains(QStringLiteral("D_0001002_1_C"))) << test::str(bk_.ErrMsg);
  EXPECT_EQ(path("0001001_1"), QStringLiteral("変更後"));  // every plan is checked before any is restored
  EXPECT_EQ(path("0001002_1"), QStringLiteral("変更後2"));  // not touched at all
  // Restoring only the complete plan succeeds.
  ASSERT_EQ(bk_.RestorePlanTables("0001001_1", folder_.path()), 0) << test::str(bk_.ErrMsg);
  EXPECT_EQ(path("0001001_1"), original1);
  // The second plan's live tables all still exist after the failed attempt.
  for (const QString& t : planTableNames("0001002_1")) EXPECT_TRUE(test::LocationOf(kango()).exists(t)) << test::str(t);
}

// A plan in a backup folder that the suite cannot have written, or whose four tables do not belong
// together, is refused before any live plan changes, naming the table.
TEST_F(PlanBackup, ARestoreChecksEveryPlanOfTheFolderBeforeChangingAnything) {
  // The live header texts are kept so that each case can put them back at its end.
  const QString live1 = path("0001001_1"), live2 = path("0001002_1");
  struct Case {
    const char* what;
    std::function<void(const db::Location& f)> spoil;
    const char* table;
  } cases[] = {
      {"a row table with only its row number",
       [](const db::Location& f) {
         // The row table is recreated with a single float field named 行.
         f.remove(MakeTableNameR("0001002_1"));
         f.create(db::TableDef{"D_0001002_1_R", {db::Field{"行", db::Kind::Float}}, {}});
       },
       "D_0001002_1_R"},
      {"a header table of another plan under this plan's name",
       [](const db::Location& f) {
         QFile::remove(f.filePath(MakeTableNameH("0001002_1")));
         // The first plan's header file is copied under the second plan's file name.
         QFile::copy(f.filePath(MakeTableNameH("0001001_1")), f.dir() + "/D_0001002_1_H.db");
       },
       "D_0001002_1_H"},
      {"a cell table linked to a file elsewhere",
       [this](const db::Location& f) {
         const QString file = f.filePath(MakeTableNameC("0001002_1"));
         QFile::remove(file);
         // The backup's cell table becomes a link to the live cell table.
         QFile::link(test::LocationOf(kango()).filePath(MakeTableNameC("0001002_1")), file);
       },
       "D_0001002_1_C"},
      {"a cell of a row the row table does not have (tables of two saves)",
       [](const db::Location& f) {
         // A cell for row 99, which the row table does not have.
         test::exec(f.dir(), "INSERT INTO \"D_0001002_1_C\" (\"行\", \"日番号\", \"画面名称\") VALUES (99, 1, 'x')");
       },
       "D_0001002_1_C"},
      {"a header with two rows",
       [](const db::Location& f) {
         // The header row is copied into itself, leaving two rows.
         test::exec(f.dir(), "INSERT INTO \"D_0001002_1_H\" (\"説明\") SELECT \"説明\" FROM \"D_0001002_1_H\"");
       },
       "D_0001002_1_H"},
      {"a header that an unfinished backup was replacing",
       [](const db::Location& f) {
         // A record file named with this process id, in the form an unfinished replacement leaves:
         // a temporary file name and the header file it was to replace, separated by a tab.
         QFile rec(f.dir() + QStringLiteral("/.intent-%1-0123abcd.txt").arg(QCoreApplication::applicationPid()));
         ASSERT_TRUE(rec.open(QIODevice::WriteOnly));
         rec.write(".tmp-D_0001002_1_H-1-0123abcd.db\tD_0001002_1_H.db\n");
       },
       "D_0001002_1_H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    ASSERT_EQ(bk_.BackupPlanTables("0001001_1,0001002_1", folder.path()), 0) << test::str(bk_.ErrMsg);
    test::exec(kango(), "UPDATE \"D_0001001_1_H\" SET \"説明\" = '変更後'");
    test::exec(kango(), "UPDATE \"D_0001002_1_H\" SET \"説明\" = '変更後2'");
    c.spoil(test::LocationOf(folder.path()));
    // Both restore forms, in place and as new, must refuse the same spoiled folder.
    for (bool asNew : {false, true}) {
      // The live table list is taken before each attempt, so an as-new restore must not add tables
      // either.
      const QStringList before = sortedTables(kango());
      EXPECT_EQ(asNew ? bk_.RestorePlanTablesAsNew("0001001_1,0001002_1", folder.path())
                      : bk_.RestorePlanTables("0001001_1,0001002_1", folder.path()),
                -1);
      // The message names the plan, names the table at fault, and ends by saying that the restore
      // was stopped and the current data was not changed.
      EXPECT_TRUE(bk_.ErrMsg.startsWith("パスID 0001002_1 は回復できません") &&
                  bk_.ErrMsg.contains(QString::fromUtf8(c.table)) &&
                  bk_.ErrMsg.endsWith("回復を中止しました。現在のデータは変更していません。"))
          << test::str(bk_.ErrMsg);
      EXPECT_EQ(path("0001001_1"), "変更後");
      EXPECT_EQ(path("0001002_1"), "変更後2");
      EXPECT_EQ(sortedTables(kango()), before);
    }
    // The header texts are put back through bound values, ready for the next case's backup.
    test::exec(kango(), "UPDATE \"D_0001001_1_H\" SET \"説明\" = ?", {live1});
    test::exec(kango(), "UPDATE \"D_0001002_1_H\" SET \"説明\" = ?", {live2});
  }
}

TEST_F(PlanBackup, RestoreAsNewTakesTheNextSerialOfThePatient) {
  ASSERT_EQ(bk_.BackupPlanTables("0001001_1", folder_.path()), 0) << test::str(bk_.ErrMsg);
  // Serials 2 and 3 now exist for this patient, so the next free serial is 4.
  copyPlan("0001001_1", "0001001_2");
  copyPlan("0001001_1", "0001001_3");
  const QStringList before = sortedTables(kango());

  ASSERT_EQ(bk_.RestorePlanTablesAsNew("0001001_1", folder_.path()), 0) << test::str(bk_.ErrMsg);
  // Exactly the four tables of 0001001_4 are added, and every table that was there stays.
  QStringList expected = before + planTableNames("0001001_4");
  expected.sort();
  EXPECT_EQ(sortedTables(kango()), expected);
  // Each of the new plan's four tables holds the rows of the backed-up plan.
  for (const QString& t : {QStringLiteral("H"), QStringLiteral("D"), QStringLiteral("R"), QStringLiteral("C")})
    EXPECT_EQ(allRows(kango(), "D_0001001_4_" + t), allRows(folder_.path(), "D_0001001_1_" + t)) << test::str(t);

  // Two plans of one patient restored as new in one go get a serial each.
  ASSERT_EQ(bk_.BackupPlanTables("0001001_2,0001001_3", folder_.path()), 0) << test::str(bk_.ErrMsg);
  // Serials 4 and 3 are now the highest, so these two plans take 5 and 6, one each in list order.
  ASSERT_EQ(bk_.RestorePlanTablesAsNew("0001001_2,0001001_3", folder_.path()), 0) << test::str(bk_.ErrMsg);
  expected += planTableNames("0001001_5") + planTableNames("0001001_6");
  expected.sort();
  EXPECT_EQ(sortedTables(kango()), expected);

  // A patient without a live plan has no serial to count from.
  ASSERT_EQ(bk_.BackupPlanTables("0001002_1", folder_.path()), 0);
  // All four live tables of patient 0001002 are removed, so that patient has no live plan left.
  test::LocationOf(kango()).remove(QStringList{MakeTableNameH("0001002_1"), MakeTableNameD("0001002_1"),
                                           MakeTableNameR("0001002_1"), MakeTableNameC("0001002_1")});
  QString err;  // through the one-call form the plan list uses
  // The one-call form takes a list of ids and a folder, and reports its reason through err.
  EXPECT_EQ(KKRestorePlansAsNew({"0001002_1"}, folder_.path(), err), -1);
  // The error names the patient number, not the plan id.
  EXPECT_EQ(err, QStringLiteral("新規テーブル連番取得エラー:0001002"));
}
