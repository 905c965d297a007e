#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include "common/FuncGetPath.h"
#include "common/Install.h"
#include "common/Schemas.h"
#include "tests/support/testenv.h"

using namespace lumera;

namespace {
QString lumeractl() {
  QString bin = qEnvironmentVariable("LUMERA_BIN_DIR");
  if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath() + "/../bin";
  return bin + "/lumeractl";
}

int runCtl(const QStringList& args, QString* out = nullptr) {
  QProcess p;
  p.start(lumeractl(), args);
  p.waitForFinished(60000);
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
}  // namespace

TEST(Install, CreatesEveryTableAndRunningAgainKeepsTheData) {
  test::TempInstall inst(true);
  ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
  const db::Location data(inst.dataDir()), kango(inst.kangoDir());
  for (const auto& d : Schemas::MasterLocationTables()) EXPECT_TRUE(data.check(d.name, &d).isEmpty()) << d.name.toStdString();
  for (const auto& d : Schemas::KangoLocationTables()) EXPECT_TRUE(kango.check(d.name, &d).isEmpty()) << d.name.toStdString();

  db::Connection c(data);
  const int items = c.query("SELECT count(*) FROM D_項目情報").value(0, 0).toInt();
  EXPECT_GE(items, 12);
  const auto perItem = c.query("SELECT count(*) FROM D_項目詳細 GROUP BY 項目番号");
  for (const auto& r : perItem.data) {
    EXPECT_GE(r[0].toInt(), 3);
    EXPECT_LE(r[0].toInt(), 8);
  }
  EXPECT_EQ(c.query("SELECT count(*) FROM S_日付説明").value(0, 0).toInt(), 10);
  EXPECT_EQ(c.query("SELECT count(*) FROM M_患者情報").value(0, 0).toInt(), 5);
  EXPECT_TRUE(QFile::exists(inst.root() + "/ImageData/shokuji.bmp"));
  EXPECT_EQ(kango.tablesWithPrefix("D_").size(), 8);  // two demo plans

  c.exec("INSERT INTO M_患者情報 (患者番号, 氏名) VALUES ('0009999', '追加 患者')");
  c.exec("DELETE FROM S_日付説明 WHERE 説明コード = '1'");
  QString err;
  ASSERT_EQ(CreateInstallation(inst.root(), true, &err), 0) << err.toStdString();
  EXPECT_EQ(c.query("SELECT count(*) FROM M_患者情報").value(0, 0).toInt(), 6);
  EXPECT_EQ(c.query("SELECT count(*) FROM S_日付説明").value(0, 0).toInt(), 9);
  EXPECT_EQ(c.query("SELECT count(*) FROM D_項目情報").value(0, 0).toInt(), items);
  EXPECT_EQ(kango.tablesWithPrefix("D_").size(), 8);
}

TEST(Lumeractl, InitTablesAndCheck) {
  test::TempInstall inst;  // only for the alias file of this test
  const QString root = inst.root() + "2";
  QString out;
  ASSERT_EQ(runCtl({"init", "--demo", root}, &out), 0) << out.toStdString();
  ASSERT_EQ(runCtl({"tables", "LUMERA"}, &out), 0);
  EXPECT_TRUE(out.contains("M_患者情報\t5")) << out.toStdString();
  ASSERT_EQ(runCtl({"check"}, &out), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("問題: 0 件")) << out.toStdString();

  // A table file that is not a table is reported, and left as it is.
  QFile f(root + "/Data/M_基本情報.db");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("not a database at all, just some text that was copied over the table by mistake");
  f.close();
  EXPECT_EQ(runCtl({"check"}, &out), 1);
  EXPECT_TRUE(out.contains("LUMERA/M_基本情報")) << out.toStdString();
  EXPECT_EQ(runCtl({"tables", "NO_SUCH_ALIAS"}, &out), 1);
  EXPECT_TRUE(out.contains("NO_SUCH_ALIAS")) << out.toStdString();
  EXPECT_EQ(runCtl({"bogus"}, &out), 2);
}
