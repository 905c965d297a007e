// A ward on a real PostgreSQL server: the connection, "lumeractl server init" and what it refuses.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QLocalServer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include "common/CommonFunc.h"
#include "common/FuncGetPath.h"
#include "common/Schemas.h"
#include "common/ServerWard.h"
#include "platform/db/server.h"
#include "platform/text/sjis.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;

namespace {

// The run's server (scripts/test.sh), else this build folder's own throwaway cluster.
QString testServer() {
  const QString run = qEnvironmentVariable("LUMERA_TEST_PG");
  return run.isEmpty() ? qEnvironmentVariable("LUMERA_TEST_PG_OWN") : run;
}

// The test server's socket folder, to build URIs that differ from it in one thing.
QString socketDir() {
  const QString s = testServer();
  const int at = s.indexOf(QLatin1String("host="));
  return s.mid(at + 5).section(QLatin1Char('&'), 0, 0);
}

// A ward name of its own for each test, so that tests running side by side never meet; dropped
// at the end.
class WardName {
 public:
  WardName() : name_(QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16)) {}
  ~WardName() {
    try {
      db::ServerConnection c(testServer());
      c.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(c.quote(name_)));
    } catch (const db::Error&) {
    }
  }
  const QString& name() const { return name_; }

 private:
  QString name_;
};

using test::Ctl;

// Far above the connection's own limit: a run still going then has hung.
Ctl ctl(const QStringList& args) { return test::ctl(args, 30000); }

QStringList schemas() {
  db::ServerConnection c(testServer());
  QStringList out;
  for (const QVariantList& r : c.query(QStringLiteral("SELECT nspname FROM pg_catalog.pg_namespace ORDER BY 1")).data)
    out << r.at(0).toString();
  return out;
}

// The schemas that a test can compare before and after: the tests running beside it on the same
// cluster make and drop their own wards, and the server makes temporary schemas for their sessions.
QStringList schemasBesides(const QString& ownWard) {
  QStringList out;
  for (const QString& s : schemas())
    if (s == ownWard || !(s.startsWith(QLatin1String("t_")) || s.startsWith(QLatin1String("pg_temp_")) ||
                          s.startsWith(QLatin1String("pg_toast_temp_"))))
      out << s;
  return out;
}

// Every row of a table as text, sorted: the same for both engines when they hold the same data.
QStringList rowTexts(const db::Rows& rows) {
  QStringList out;
  for (const QVariantList& r : rows.data) {
    QStringList cells;
    for (const QVariant& v : r) {
      if (v.isNull())
        cells << QStringLiteral("<null>");
      else if (v.typeId() == QMetaType::QDate)
        cells << v.toDate().toString(Qt::ISODate);
      else if (v.typeId() == QMetaType::Double)
        cells << QString::number(v.toDouble());
      else
        cells << v.toString();
    }
    out << cells.join(QLatin1Char('|'));
  }
  std::sort(out.begin(), out.end());
  return out;
}

QString expectedType(const db::Field& f) {
  switch (f.kind) {
    case db::Kind::Text: return QStringLiteral("character varying");
    case db::Kind::Memo: return QStringLiteral("text");
    case db::Kind::Short: return QStringLiteral("smallint");
    case db::Kind::Integer: return QStringLiteral("integer");
    case db::Kind::Float: return QStringLiteral("double precision");
    case db::Kind::Date: return QStringLiteral("date");
    case db::Kind::Logical: return QStringLiteral("boolean");
    case db::Kind::Picture: return QStringLiteral("bytea");
  }
  return {};
}

}  // namespace

TEST(ServerName, ShownWithoutPassword) {
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"postgresql://nurse:s3cret@db.example/lumera", "postgresql://nurse@db.example/lumera"},
      {"postgres://nurse:s3cret@db.example:5433/lumera?sslmode=verify-full", "postgres://nurse@db.example:5433/lumera?sslmode=verify-full"},
      {"postgresql:///lumera?host=/run/postgresql&password=s3cret", "postgresql:///lumera?host=/run/postgresql"},
      {"postgresql://db.example/lumera?password=s3cret&sslmode=require", "postgresql://db.example/lumera?sslmode=require"},
      {"host=db.example password='s3 cret' dbname=lumera", "host=db.example dbname=lumera"},
      {"host=db.example password=s3cret", "host=db.example"},
      {"ward-server", "サービス ward-server"},
      {"postgresql:/nurse:s3cret@db", "postgresql:/nurse@db"},
  };
  for (const auto& c : cases) {
    const QString shown = db::ServerDisplayName(QString::fromUtf8(c.given));
    EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.given;
    EXPECT_FALSE(shown.contains(QLatin1String("s3"))) << c.given;
  }
}

TEST(ServerConnection, BoundValuesComeBackAsTheyWent) {
  db::ServerConnection c(testServer());
  c.exec(QStringLiteral("CREATE TEMP TABLE \"値\" (\"文字\" text, \"短整数\" smallint, \"整数\" integer, \"実数\" double precision, "
                        "\"論理\" boolean, \"日付\" date, \"画像\" bytea)"));
  const QByteArray picture("\x00\x01'\\\xff BM", 8);
  const QVariantList values = {QStringLiteral("'); DROP TABLE \"値\"; -- 看護〜😀ｱ"), 12, qlonglong(2147483647), 0.1 + 0.2,
                               true, QDate(1899, 12, 30), picture};
  c.exec(QStringLiteral("INSERT INTO \"値\" VALUES ($1, $2, $3, $4, $5, $6, $7)"), values);
  c.exec(QStringLiteral("INSERT INTO \"値\" VALUES ($1, $2, $3, $4, $5, $6, $7)"),
         {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
  const db::Rows r = c.query(QStringLiteral("SELECT * FROM \"値\" ORDER BY \"文字\" NULLS LAST"));
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r.value(0, 0).toString(), values.at(0).toString());
  EXPECT_EQ(r.value(0, 1).toLongLong(), 12);
  EXPECT_EQ(r.value(0, 2).toLongLong(), 2147483647);
  EXPECT_EQ(r.value(0, 3).toDouble(), 0.1 + 0.2);
  EXPECT_EQ(r.value(0, 4).typeId(), QMetaType::Bool);
  EXPECT_TRUE(r.value(0, 4).toBool());
  EXPECT_EQ(r.value(0, 5).toDate(), QDate(1899, 12, 30));
  EXPECT_EQ(r.value(0, 6).toByteArray(), picture);
  for (int col = 0; col < 7; ++col) EXPECT_TRUE(r.value(1, col).isNull()) << col;
}

TEST(ServerConnection, TransactionLeftWithoutCommitChangesNothing) {
  db::ServerConnection c(testServer());
  c.exec(QStringLiteral("CREATE TEMP TABLE t (n integer)"));
  {
    db::ServerTransaction tx(c);
    c.exec(QStringLiteral("INSERT INTO t VALUES ($1)"), {1});
  }
  EXPECT_FALSE(c.inTransaction());
  {
    db::ServerTransaction tx(c);
    c.exec(QStringLiteral("INSERT INTO t VALUES ($1)"), {2});
    tx.commit();
  }
  const db::Rows r = c.query(QStringLiteral("SELECT n FROM t"));
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r.value(0, 0).toLongLong(), 2);
}

TEST(ServerConnection, MissingWardAndTableAreNamed) {
  db::ServerConnection c(testServer(), QStringLiteral("no_such_ward"));
  EXPECT_FALSE(c.wardExists());
  try {
    c.requireWard();
    FAIL() << "a missing ward was accepted";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("ワード no_such_ward がありません"))) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(db::ServerDisplayName(testServer()))) << e.message().toStdString();
  }
  try {
    c.query(QStringLiteral("SELECT * FROM ") + c.table(QStringLiteral("M_患者情報")), {}, QStringLiteral("M_患者情報"));
    FAIL() << "a table of a missing ward was read";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("テーブル M_患者情報"))) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QStringLiteral("がありません"))) << e.message().toStdString();
  }
}

TEST(ServerInit, CreatesEveryWardTableWithItsColumnsAndKeys) {
  WardName ward;
  const Ctl run = ctl({QStringLiteral("server"), QStringLiteral("init"), testServer(), QStringLiteral("--ward"), ward.name()});
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.rc, 0) << run.err.toStdString();

  db::ServerConnection c(testServer(), ward.name());
  QStringList expectedTables;
  for (const db::TableDef& def : WardTables()) expectedTables << def.name;
  QStringList got = c.tables();
  got.sort();
  expectedTables.sort();
  EXPECT_EQ(got, expectedTables);
  for (const char* name : {"M_患者情報", "M_基本情報", "D_項目情報", "D_項目詳細", "S_日付説明"})
    EXPECT_TRUE(expectedTables.contains(QString::fromUtf8(name))) << name;

  for (const db::TableDef& def : WardTables()) {
    const db::Rows cols = c.query(
        QStringLiteral("SELECT column_name, data_type, is_nullable FROM information_schema.columns "
                       "WHERE table_schema = $1 AND table_name = $2 AND column_name <> 'lumera_rowid' ORDER BY ordinal_position"),
        {ward.name(), def.name});
    ASSERT_EQ(cols.size(), def.fields.size()) << def.name.toStdString();
    for (int i = 0; i < cols.size(); ++i) {
      const db::Field& f = def.fields.at(i);
      SCOPED_TRACE((def.name + QLatin1Char('.') + f.name).toStdString());
      EXPECT_EQ(cols.value(i, 0).toString(), f.name);
      EXPECT_EQ(cols.value(i, 1).toString(), expectedType(f));
      if (f.kind == db::Kind::Text) {
        const db::Rows rule = c.query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class t ON "
                                                     "t.oid = k.conrelid JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace "
                                                     "WHERE n.nspname = $1 AND t.relname = $2 AND k.contype = 'c' AND k.conname = $3"),
                                      {ward.name(), def.name, QStringLiteral("bytes:%1:%2").arg(f.name).arg(f.size)});
        EXPECT_EQ(rule.size(), 1) << "no byte rule";
      }
      EXPECT_EQ(cols.value(i, 2).toString(), f.required ? QStringLiteral("NO") : QStringLiteral("YES"));
    }
    for (const db::Index& ix : def.indexes) {
      // Index names are the schema's on the server: each keeps the suite's name as its comment.
      const db::Rows r = c.query(QStringLiteral("SELECT indexdef FROM pg_catalog.pg_indexes WHERE schemaname = $1 AND "
                                                "tablename = $2 AND pg_catalog.obj_description(format('%I.%I', schemaname, "
                                                "indexname)::regclass, 'pg_class') = $3"),
                                 {ward.name(), def.name, ix.name});
      ASSERT_EQ(r.size(), 1) << ix.name.toStdString();
      const QString indexDef = r.value(0, 0).toString();
      EXPECT_EQ(indexDef.startsWith(QLatin1String("CREATE UNIQUE INDEX")), ix.unique) << indexDef.toStdString();
      QStringList quoted;
      for (const QString& f : ix.fields) quoted << c.quote(f);
      EXPECT_TRUE(indexDef.endsWith(QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')'))) << indexDef.toStdString();
    }
    EXPECT_EQ(c.query(QStringLiteral("SELECT count(*) FROM ") + c.table(def.name)).value(0, 0).toLongLong(), 0);
  }
}

TEST(ServerInit, DemoMastersEqualThoseOfAFolderInstallation) {
  test::TempInstall folder(/*demo=*/true);
  ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
  WardName ward;
  const Ctl run = ctl({QStringLiteral("server"), QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--ward"),
                       ward.name(), testServer()});
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.rc, 0) << run.err.toStdString();

  db::ServerConnection server(testServer(), ward.name());
  db::Connection local{db::Location(folder.dataDir())};
  for (const db::TableDef& def : WardTables()) {
    QStringList fields;
    for (const db::Field& f : def.fields) fields << server.quote(f.name);
    const QStringList onServer =
        rowTexts(server.query(QStringLiteral("SELECT %1 FROM %2").arg(fields.join(QLatin1Char(',')), server.table(def.name))));
    const QStringList inFolder = rowTexts(local.query(QStringLiteral("SELECT * FROM \"%1\"").arg(def.name)));
    EXPECT_FALSE(onServer.isEmpty()) << def.name.toStdString();
    EXPECT_EQ(onServer, inFolder) << def.name.toStdString();
  }
}

TEST(ServerInit, ByteRuleCountsAsTheSuiteDoes) {
  WardName ward;
  QString msg;
  ASSERT_EQ(CreateWard(testServer(), ward.name(), false, &msg), 0) << msg.toStdString();
  db::ServerConnection c(testServer(), ward.name());
  // 説明 of S_日付説明 holds 20 Shift-JIS bytes.
  const struct {
    QString text;
    bool fits;
  } cases[] = {
      {QString(10, QChar(0x770B)), true},                            // 看 ×10: 20 bytes
      {QString(10, QChar(0x770B)) + QLatin1Char('a'), false},       // 21
      {QString(20, QChar(0xFF71)), true},                            // half-width ｱ: 1 byte each
      {QString(21, QChar(0xFF71)), false},
      {QString(20, QLatin1Char('x')), true},
      {QString(21, QLatin1Char('x')), false},
      {QString(10, QChar(0x301C)), true},                            // the wave dash CP932 lacks: 2 each
      {QString(11, QChar(0x301C)), false},
      {QStringLiteral("😀😀😀😀😀😀😀😀😀😀"), true},                  // emoji: 2 each, as the suite counts
      {QStringLiteral("😀😀😀😀😀😀😀😀😀😀a"), false},
      {QStringLiteral("ｶﾝｺﾞ看護計画ABC1234"), true},                 // 4 + 8 + 7 = 19
      {QStringLiteral("ｶﾝｺﾞ看護計画ABC12345"), true},                // 20
      {QStringLiteral("ｶﾝｺﾞ看護計画ABC123456"), false},              // 21
  };
  int code = 0;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text.toStdString());
    ASSERT_EQ(text::sjisLength(tc.text) <= 20, tc.fits) << "the case disagrees with the suite's own count";
    const QString key = QString::number(++code);
    try {
      c.exec(QStringLiteral("INSERT INTO %1 (\"説明コード\", \"説明\", \"表示順\") VALUES ($1, $2, $3)").arg(c.table(QStringLiteral("S_日付説明"))), {key, tc.text, code},
             QStringLiteral("S_日付説明"));
      EXPECT_TRUE(tc.fits) << "an over-limit text was stored";
    } catch (const db::Error& e) {
      EXPECT_FALSE(tc.fits) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QStringLiteral("S_日付説明"))) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QStringLiteral("「説明」は 20 バイトまで"))) << e.message().toStdString();
    }
    const db::Rows r = c.query(QStringLiteral("SELECT \"説明\" FROM %1 WHERE \"説明コード\" = $1").arg(c.table(QStringLiteral("S_日付説明"))),
                               {key});
    EXPECT_EQ(r.size(), tc.fits ? 1 : 0);
    if (tc.fits && r.size() == 1) {
      EXPECT_EQ(r.value(0, 0).toString(), tc.text);
    }
  }
  // An update is held to the same rule.
  EXPECT_THROW(c.exec(QStringLiteral("UPDATE %1 SET \"説明\" = $1").arg(c.table(QStringLiteral("S_日付説明"))),
                      {QString(11, QChar(0x770B))}),
               db::Error);
}

TEST(ServerInit, BadInputGivesItsMessageAndChangesNothing) {
  WardName existing;
  ASSERT_EQ(ctl({QStringLiteral("server"), QStringLiteral("init"), testServer(), QStringLiteral("--demo"), QStringLiteral("--ward"),
                 existing.name()})
                .rc,
            0);
  const auto patients = [&] {
    db::ServerConnection c(testServer(), existing.name());
    return c.query(QStringLiteral("SELECT count(*) FROM ") + c.table(QStringLiteral("M_患者情報"))).value(0, 0).toLongLong();
  };
  const qlonglong patientsBefore = patients();
  ASSERT_GT(patientsBefore, 0);
  const QStringList schemasBefore = schemasBesides(existing.name());

  QTemporaryDir noServer;  // a socket folder where no server listens
  const QString sock = socketDir();
  const struct {
    const char* what;
    QStringList args;
    QString message;
  } cases[] = {
      {"server down", {QStringLiteral("postgresql:///postgres?host=%1&user=postgres").arg(noServer.path())},
       QStringLiteral("に接続できません。サーバーが止まっているか")},
      {"wrong URI", {QStringLiteral("postgresql://[::1/postgres")}, QStringLiteral("サーバーの指定が正しくありません")},
      {"not a URI", {QStringLiteral("ward server")}, QStringLiteral("サーバーの指定が正しくありません")},
      {"unknown service", {QStringLiteral("no_such_service")}, QStringLiteral("サービス no_such_service が pg_service.conf にありません")},
      {"missing role", {QStringLiteral("postgresql://no_such_role:s3cret@/postgres?host=%1").arg(sock)},
       QStringLiteral("がログインを拒みました（ユーザー no_such_role）")},
      {"missing database", {QStringLiteral("postgresql:///no_such_db?host=%1&user=postgres&password=s3cret").arg(sock)},
       QStringLiteral("データベース no_such_db がありません")},
      {"existing ward", {testServer(), QStringLiteral("--demo"), QStringLiteral("--ward"), existing.name()},
       QStringLiteral("ワード %1 がすでにあります").arg(existing.name())},
      {"bad ward name", {testServer(), QStringLiteral("--ward"), QStringLiteral("a\"; DROP SCHEMA public; --")},
       QStringLiteral("ワード名「a\"; DROP SCHEMA public; --」は使えません")},
      {"ward named like the server's own", {testServer(), QStringLiteral("--ward"), QStringLiteral("pg_catalog")},
       QStringLiteral("ワード名「pg_catalog」は使えません")},
  };
  test::EnvVar noServiceFile("PGSERVICEFILE", noServer.filePath(QStringLiteral("pg_service.conf")).toUtf8());
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const Ctl run = ctl(QStringList{QStringLiteral("server"), QStringLiteral("init")} + tc.args);
    ASSERT_TRUE(run.finished) << "no answer";
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains(tc.message)) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("s3cret"))) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QLatin1String("s3cret"))) << run.out.toStdString();
  }
  EXPECT_EQ(schemasBesides(existing.name()), schemasBefore);
  EXPECT_EQ(patients(), patientsBefore);
}

TEST(ServerInit, ServerThatDoesNotAnswerIsGivenUpWithinTheLimit) {
  // A socket that accepts connections and never says a word: libpq waits for the server's
  // answer, which connect_timeout bounds, even when the URI asks for a longer wait.
  QTemporaryDir dir;
  const QString socket = dir.filePath(QStringLiteral(".s.PGSQL.5432"));
  // The kernel completes the connections into the backlog; nobody ever reads them.
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(socket)) << silent.errorString().toStdString();
  const Ctl run = ctl({QStringLiteral("server"), QStringLiteral("init"),
                       QStringLiteral("postgresql:///postgres?host=%1&user=postgres&connect_timeout=600").arg(dir.path())});
  ASSERT_TRUE(run.finished) << "lumeractl hung on a server that does not answer";
  EXPECT_EQ(run.rc, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("に接続できません"))) << run.err.toStdString();
}

namespace {

// Every row of a table with the type each value came back as, sorted: equal only when both hold
// the same values of the same kinds.
QStringList typedRows(const db::Rows& rows) {
  QStringList out;
  for (const QVariantList& r : rows.data) {
    QStringList cells;
    for (const QVariant& v : r) {
      if (v.isNull())
        cells << QStringLiteral("null");
      else if (v.typeId() == QMetaType::QDate)
        cells << QStringLiteral("date:") + v.toDate().toString(Qt::ISODate);
      else if (v.typeId() == QMetaType::Double)
        cells << QStringLiteral("double:") + QString::number(v.toDouble(), 'g', 17);
      else if (v.typeId() == QMetaType::QByteArray)
        cells << QStringLiteral("bytes:") + QString::fromLatin1(v.toByteArray().toHex());
      else
        cells << QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
    }
    out << cells.join(QChar(0x1f));
  }
  std::sort(out.begin(), out.end());
  return out;
}

QStringList folderTable(const QString& dir, const QString& table) {
  db::Connection c{db::Location(dir)};
  return typedRows(c.query(QStringLiteral("SELECT * FROM \"%1\"").arg(table)));
}

QStringList planTables(const QStringList& tables) {
  QStringList out;
  for (const QString& t : tables)
    if (!PlanIDOfTable(t).isEmpty()) out << t;
  out.sort();
  return out;
}

// Everything a ward holds, table by table, to see that a refused command changed nothing.
QMap<QString, QStringList> wardContents(const QString& ward) {
  db::ServerConnection c(testServer(), ward);
  QMap<QString, QStringList> out;
  for (const QString& t : c.tables()) out[t] = rowTexts(c.query(QStringLiteral("SELECT * FROM ") + c.table(t), {}, t));
  return out;
}

qlonglong serverCount(const QString& ward, const QString& table) {
  db::ServerConnection c(testServer(), ward);
  return c.query(QStringLiteral("SELECT count(*) FROM ") + c.table(table), {}, table).value(0, 0).toLongLong();
}

Ctl serverCmd(const QString& sub, const QStringList& args) { return ctl(QStringList{QStringLiteral("server"), sub} + args); }

void initWard(const QString& ward, bool demo = false) {
  QString msg;
  ASSERT_EQ(CreateWard(testServer(), ward, demo, &msg), 0) << msg.toStdString();
}

}  // namespace

TEST(ServerMove, ImportThenExportGivesBackEveryTableRowByRow) {
  test::TempInstall folder(/*demo=*/true);
  ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
  const QStringList plans = planTables(db::Location(folder.kangoDir()).tables());
  ASSERT_EQ(plans.size(), 8) << "the demo installation has two plans";
  {
    // What the demo leaves out: nulls, a memo, a set check box, a fractional row key and texts
    // at their byte limit, in a master and in a plan.
    db::Connection m{db::Location(folder.dataDir())};
    m.exec(QStringLiteral("INSERT INTO \"M_患者情報\" VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {QStringLiteral("0099999"), QStringLiteral("髙橋　〜ｶﾅ😀"), QVariant(), QString(), QDate(1931, 2, 28), QVariant(),
            QString(25, QChar(0x770B))});
    const QString id = PlanIDOfTable(plans.first());
    db::Connection k{db::Location(folder.kangoDir())};
    k.exec(QStringLiteral("INSERT INTO \"D_%1_R\" VALUES (?, ?, ?)").arg(id), {2.5, QStringLiteral("転倒予防（夜間）"), true});
    k.exec(QStringLiteral("INSERT INTO \"D_%1_D\" VALUES (?, ?, ?, ?, ?)").arg(id),
           {99, QVariant(), QStringLiteral("外泊"), QStringLiteral("一行目\n二行目 'quoted' \"x\""), QVariant()});
  }

  WardName ward;
  initWard(ward.name());
  // No INSTALLATION: the one the aliases point at.
  const Ctl imported = serverCmd(QStringLiteral("import"), {testServer(), QStringLiteral("--ward"), ward.name()});
  ASSERT_TRUE(imported.finished);
  ASSERT_EQ(imported.rc, 0) << imported.err.toStdString();

  {
    // The plans are tables of their own names on the server, held to the same byte rules.
    db::ServerConnection c(testServer(), ward.name());
    EXPECT_EQ(planTables(c.tables()), plans);
    const QString cells = db::BaseName(plans.first()).chopped(1) + QLatin1Char('C');
    EXPECT_THROW(c.exec(QStringLiteral("UPDATE %1 SET \"画面名称\" = $1").arg(c.table(cells)), {QString(11, QChar(0x770B))}, cells),
                 db::Error);
  }

  QTemporaryDir out;
  const QString dir = out.filePath(QStringLiteral("書き出し"));
  const Ctl exported = serverCmd(QStringLiteral("export"), {testServer(), dir, QStringLiteral("--ward"), ward.name()});
  ASSERT_TRUE(exported.finished);
  ASSERT_EQ(exported.rc, 0) << exported.err.toStdString();

  const QString data = dir + QStringLiteral("/Data"), kango = dir + QStringLiteral("/KangoData");
  for (const db::TableDef& def : WardTables()) {
    SCOPED_TRACE(def.name.toStdString());
    const QStringList original = folderTable(folder.dataDir(), def.name);
    EXPECT_FALSE(original.isEmpty());
    EXPECT_EQ(folderTable(data, def.name), original);
  }
  EXPECT_EQ(planTables(db::Location(kango).tables()), plans);
  for (const QString& t : plans) {
    SCOPED_TRACE(t.toStdString());
    EXPECT_EQ(folderTable(kango, t), folderTable(folder.kangoDir(), t));
  }

  // The suite reads the exported folders as an installation of its own.
  QString err;
  ASSERT_EQ(SetAliasPath(QStringLiteral("LUMERA"), data, err), 0) << err.toStdString();
  ASSERT_EQ(SetAliasPath(QStringLiteral("LUMERA_KANGO"), kango, err), 0) << err.toStdString();
  const Ctl check = ctl({QStringLiteral("check")});
  EXPECT_EQ(check.rc, 0) << check.out.toStdString() << check.err.toStdString();
  const Ctl listed = ctl({QStringLiteral("plans")});
  EXPECT_EQ(listed.rc, 0) << listed.err.toStdString();
  for (const QString& t : plans)
    if (t.endsWith(QLatin1String("_H"))) {
      EXPECT_TRUE(listed.out.contains(PlanIDOfTable(t))) << listed.out.toStdString();
    }
}

TEST(ServerMove, WardHoldingDataIsRefusedUnlessMergedRowsAreNew) {
  test::TempInstall folder(/*demo=*/true);
  ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
  const QString firstPlan = PlanIDOfTable(planTables(db::Location(folder.kangoDir()).tables()).first());

  // A ward with masters of its own: refused as it is, and refused by row with --merge.
  WardName demo;
  initWard(demo.name(), /*demo=*/true);
  // A ward with the plans already and no masters: refused by plan with --merge.
  WardName withPlans;
  initWard(withPlans.name());
  QString msg;
  ASSERT_EQ(ImportToWard(testServer(), withPlans.name(), folder.dataDir(), folder.kangoDir(), false, &msg), 0) << msg.toStdString();
  {
    db::ServerConnection c(testServer(), withPlans.name());
    for (const db::TableDef& def : WardTables()) c.exec(QStringLiteral("DELETE FROM ") + c.table(def.name), {}, def.name);
  }

  // A ward that has one of the installation's care items, shown elsewhere in its list.
  WardName item;
  initWard(item.name());
  const qlonglong itemNo = db::Connection{db::Location(folder.dataDir())}
                               .query(QStringLiteral("SELECT min(\"項目番号\") FROM \"D_項目情報\""))
                               .value(0, 0)
                               .toLongLong();
  {
    db::ServerConnection c(testServer(), item.name());
    c.exec(QStringLiteral("INSERT INTO %1 (\"項目番号\", \"表示順\", \"項目名称\") VALUES ($1, $2, $3)").arg(c.table(QStringLiteral("D_項目情報"))),
           {itemNo, 99.0, QStringLiteral("病棟の項目")});
  }

  const struct {
    const char* what;
    QString ward;
    bool merge;
    QString message;
  } cases[] = {
      {"merged, a care item there in another place", item.name(), true,
       QStringLiteral("テーブル D_項目情報 にはすでに 項目番号=%1 の行があります").arg(itemNo)},
      {"masters", demo.name(), false, QStringLiteral("すでにマスターか計画があります。合わせるときは --merge")},
      {"plans only", withPlans.name(), false, QStringLiteral("すでにマスターか計画があります")},
      {"merged, a patient there", demo.name(), true, QStringLiteral("テーブル M_患者情報 にはすでに 患者番号=")},
      {"merged, a plan there", withPlans.name(), true, QStringLiteral("すでに計画 %1 があります").arg(firstPlan)},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const QMap<QString, QStringList> before = wardContents(tc.ward);
    QStringList args = {testServer(), folder.root(), QStringLiteral("--ward"), tc.ward};
    if (tc.merge) args << QStringLiteral("--merge");
    const Ctl run = serverCmd(QStringLiteral("import"), args);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains(tc.message)) << run.err.toStdString();
    EXPECT_EQ(wardContents(tc.ward), before);
  }

  // Rows the ward does not have go in beside its own.
  WardName own;
  initWard(own.name());
  {
    db::ServerConnection c(testServer(), own.name());
    c.exec(QStringLiteral("INSERT INTO %1 (\"患者番号\", \"氏名\") VALUES ($1, $2)").arg(c.table(QStringLiteral("M_患者情報"))),
           {QStringLiteral("8888888"), QStringLiteral("病棟　花子")});
  }
  const qlonglong patients = db::Connection{db::Location(folder.dataDir())}
                                 .query(QStringLiteral("SELECT count(*) FROM \"M_患者情報\""))
                                 .value(0, 0)
                                 .toLongLong();
  const Ctl merged = serverCmd(QStringLiteral("import"), {testServer(), folder.root(), QStringLiteral("--ward"), own.name(), QStringLiteral("--merge")});
  ASSERT_EQ(merged.rc, 0) << merged.err.toStdString();
  EXPECT_EQ(serverCount(own.name(), QStringLiteral("M_患者情報")), patients + 1);
  EXPECT_EQ(planTables(db::ServerConnection(testServer(), own.name()).tables()).size(), 8);
}

TEST(ServerMove, DamagedInstallationOrMissingWardIsRefusedAndWardStaysEmpty) {
  const struct {
    const char* what;
    std::function<void(const test::TempInstall&, const QString& planId)> damage;
    QString message;
  } cases[] = {
      {"plan table of another structure",
       [](const test::TempInstall& f, const QString& id) {
         const db::Location k(f.kangoDir());
         k.remove(QStringLiteral("D_%1_R").arg(id));
         k.create(db::TableDef{QStringLiteral("D_%1_R").arg(id), {db::Field{QStringLiteral("行"), db::Kind::Integer}}, {}});
       },
       QStringLiteral("の構造が正しくないため使えません")},
      {"master that is no table",
       [](const test::TempInstall& f, const QString&) {
         QFile file(f.dataDir() + QStringLiteral("/S_日付説明.db"));
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         file.write("not a table at all, but long enough to look like a file of one");
       },
       QStringLiteral("S_日付説明")},
      {"plan without its cells",
       [](const test::TempInstall& f, const QString& id) { db::Location(f.kangoDir()).remove(QStringLiteral("D_%1_C").arg(id)); },
       QStringLiteral("のテーブルが足りません")},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    test::TempInstall folder(/*demo=*/true);
    ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
    const QString id = PlanIDOfTable(planTables(db::Location(folder.kangoDir()).tables()).last());
    tc.damage(folder, id);
    WardName ward;
    initWard(ward.name());
    const QMap<QString, QStringList> before = wardContents(ward.name());
    const Ctl run = serverCmd(QStringLiteral("import"), {testServer(), folder.root(), QStringLiteral("--ward"), ward.name()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains(tc.message)) << run.err.toStdString();
    EXPECT_EQ(wardContents(ward.name()), before);
    for (const QStringList& rows : before) EXPECT_TRUE(rows.isEmpty());
  }

  test::TempInstall folder(/*demo=*/true);
  WardName missing;
  const Ctl run = serverCmd(QStringLiteral("import"), {testServer(), folder.root(), QStringLiteral("--ward"), missing.name()});
  EXPECT_EQ(run.rc, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("ワード %1 がありません（lumeractl server init で作成します）").arg(missing.name())))
      << run.err.toStdString();
  EXPECT_FALSE(schemas().contains(missing.name()));
}

TEST(ServerMove, ExportNeedsAnEmptyOrNewFolderAndAWard) {
  WardName ward;
  initWard(ward.name(), /*demo=*/true);
  QTemporaryDir tmp;
  const QString used = tmp.filePath(QStringLiteral("used"));
  ASSERT_TRUE(QDir().mkpath(used + QStringLiteral("/Data")));
  QFile keep(used + QStringLiteral("/メモ.txt"));
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.write("病棟のメモ");
  keep.close();
  const QString file = tmp.filePath(QStringLiteral("file"));
  QFile(used + QStringLiteral("/メモ.txt")).copy(file);
  WardName missing;

  const struct {
    const char* what;
    QString dir, ward, message;
  } cases[] = {
      {"folder with files", used, ward.name(), QStringLiteral("フォルダ %1 は空ではありません").arg(used)},
      {"a file", file, ward.name(), QStringLiteral("%1 はフォルダではありません").arg(file)},
      {"missing ward", tmp.filePath(QStringLiteral("new")), missing.name(), QStringLiteral("ワード %1 がありません").arg(missing.name())},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const Ctl run = serverCmd(QStringLiteral("export"), {testServer(), tc.dir, QStringLiteral("--ward"), tc.ward});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains(tc.message)) << run.err.toStdString();
  }
  QStringList usedEntries = QDir(used).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  usedEntries.sort();
  EXPECT_EQ(usedEntries, (QStringList{QStringLiteral("Data"), QStringLiteral("メモ.txt")}));
  EXPECT_TRUE(QDir(used + QStringLiteral("/Data")).isEmpty());
  EXPECT_TRUE(QFileInfo(file).isFile());
  EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("new"))));

  // An empty folder that is there already is taken.
  const QString empty = tmp.filePath(QStringLiteral("empty"));
  ASSERT_TRUE(QDir().mkpath(empty));
  const Ctl run = serverCmd(QStringLiteral("export"), {testServer(), empty, QStringLiteral("--ward"), ward.name()});
  EXPECT_EQ(run.rc, 0) << run.err.toStdString();
  EXPECT_EQ(folderTable(empty + QStringLiteral("/Data"), QStringLiteral("S_日付説明")).size(),
            serverCount(ward.name(), QStringLiteral("S_日付説明")));
}

// A ward dumped with pg_dump and restored with pg_restore (the administrator's own backup of
// the server) is the ward again: its tables found by name, its plan list read from its record.
TEST(ServerMove, AWardDumpedAndRestoredByTheServersToolsIsWholeAgain) {
  WardName ward;
  QString msg;
  ASSERT_EQ(CreateWard(testServer(), ward.name(), true, &msg), 0) << msg.toStdString();
  const auto place = std::make_shared<const db::ServerPlace>(db::ServerPlace{testServer(), ward.name(), [](const QString&) { return true; }});
  QTemporaryDir dir;
  const db::Location loc(dir.path(), place);
  loc.create(db::TableDef{"D_0000001_1_H", {{"説明", db::Kind::Text, 60}}, {}});
  db::Connection(loc).exec("INSERT INTO D_0000001_1_H VALUES ('胆嚢摘出術')");
  const QStringList tables = loc.tablesWithPrefix({});
  const auto first = [&] { return loc.firstRows({"D_0000001_1_H", "M_基本情報"}, {"説明", "病院名"}); };
  const auto before = first();
  ASSERT_TRUE(before.value(0).has_value() && before.value(1).has_value());
  EXPECT_EQ(before.value(0)->value(0).toString(), "胆嚢摘出術");

  const QString dump = dir.filePath("ward.dump");
  QProcess p;
  p.start("pg_dump", {"-Fc", "-n", ward.name(), "-f", dump, "-d", testServer()});
  ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
  {
    db::ServerConnection c(testServer());
    c.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(c.quote(ward.name())));
  }
  p.start("pg_restore", {"-d", testServer(), dump});
  ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();

  const db::Location again(dir.path(), place);
  QStringList after = again.tablesWithPrefix({});
  QStringList want = tables;
  std::sort(after.begin(), after.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(after, want);
  const auto restored = again.firstRows({"D_0000001_1_H", "M_基本情報"}, {"説明", "病院名"});
  ASSERT_EQ(restored.size(), 2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(restored[i].has_value()) << i;
    EXPECT_EQ(*restored[i], *before[i]) << i;
  }
  EXPECT_EQ(db::Connection(again).query("SELECT 説明 FROM D_0000001_1_H").value(0, 0).toString(), "胆嚢摘出術");
}
