// The automatic backup of a ward: made once a day for every workstation of it, from one view of
// the ward, and recorded on the server only once both archives are complete.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/SelectBackUpDate.h"
#include "common/ServerWard.h"
#include "lumera/ExitMaintenance.h"
#include "lumera/MenuWidgets.h"
#include "lumera/menu.h"
#include "platform/db/server.h"
#include "platform/lha/lha.h"
#include "platform/ui/dialogs.h"
#include "tests/backup/backup_testing.h"
#include "tests/support/testenv.h"
#include "tests/sys/shell_testing.h"

using namespace lumera;

namespace {

const QDate kDay(2004, 2, 13);

class RecordingView : public TExitMaintenanceView {
 public:
  void Progress(int) override {}
  void ErrorBox(const QString& t) override { errors << t; }
  void PlainBox(const QString& t) override { plains << t; }
  void InfoBox(const QString& t) override { infos << t; }
  QStringList errors, plains, infos;
};

QStringList members(const QString& archive) {
  QList<lha::ArchiveMember> m;
  if (lha::ListArchive(archive, &m) != 0) return {"<unreadable>"};
  QStringList names;
  for (const auto& x : m) names << x.name;
  names.sort();
  return names;
}

QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }

int rows(const db::Location& loc, const QString& table) {
  db::Connection c(loc);
  return c.query(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).value(0, 0).toInt();
}

// The second end's text: the day, the workstation, the time and the archives' paths.
const QRegularExpression kAlreadyMade(QStringLiteral("^本日（(\\d{4}/\\d\\d/\\d\\d)）の自動バックアップは、端末 (.+) が "
                                                     "(\\d\\d:\\d\\d) に作成済みです。\\n書庫：(.+)、(.+)$"));

}  // namespace

// Two workstations of one ward: each its own installation (folders, work tables, backup folder),
// both with their aliases on the ward, which holds the demo's masters and plans.
class WardArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a_.ok() && b_.ok()) << test::str(a_.error() + b_.error());
    QString err;
    ASSERT_EQ(CreateWard(server(), ward_, false, &err), 0) << test::str(err);
    ASSERT_EQ(ImportToWard(server(), ward_, a_.dataDir(), a_.kangoDir(), false, &err), 0) << test::str(err);
    for (const test::TempInstall* ws : {&a_, &b_})
      as(*ws, [&] {
        ASSERT_EQ(SetAliasServer(ConstDef::kAliasLumera, server(), ward_, err), 0) << test::str(err);
        ASSERT_EQ(SetAliasServer(ConstDef::kAliasKango, server(), ward_, err), 0) << test::str(err);
      });
  }
  void TearDown() override {
    try {
      db::ServerConnection c(server());
      c.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(c.quote(ward_)));
    } catch (const db::Error&) {
    }
  }
  static QString server() { return test::TestServer(); }
  // Runs f as a program of that workstation.
  static void as(const test::TempInstall& ws, const std::function<void()>& f) {
    test::EnvVar env("LUMERA_CONFIG_DIR", ws.configDir().toUtf8());
    f();
  }
  static QString backupDir(const test::TempInstall& ws) { return ws.root() + QStringLiteral("/Lumera_Backup/圧縮"); }
  static QString archive(const test::TempInstall& ws, const QDate& d, const char* kind) {
    return backupDir(ws) + QLatin1Char('/') + AutoBackupFileName(d, QString::fromLatin1(kind));
  }
  // The ward's record of made archives, a line a day.
  QStringList record() const {
    db::ServerConnection c(server(), ward_);
    QStringList out;
    for (const QVariantList& r :
         c.query(QStringLiteral("SELECT day::text, host, masters, plans FROM %1 ORDER BY day").arg(c.table(db::kArchivesTable))).data) {
      QStringList fields;
      for (const QVariant& v : r) fields << v.toString();
      out << fields.join(QLatin1Char('|'));
    }
    return out;
  }
  // The launcher's end on that workstation; *written receives the archives it wrote.
  bool end(const test::TempInstall& ws, RecordingView& view, const QDate& day, QStringList* written = nullptr) {
    bool ok = false;
    as(ws, [&] {
      TExitMaintenance m(view);
      ok = m.Run(day);
      if (written) *written = QStringList{m.MasterArchive, m.PlanArchive};
    });
    return ok;
  }

  test::TempInstall a_{true};
  test::TempInstall b_{false};
  QString ward_ = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
};

TEST_F(WardArchives, TheFirstEndOfTheDayMakesTheWardsPairAndEveryLaterOneIsToldWhoMadeIt) {
  const QTime before = QTime::currentTime();
  RecordingView va;
  ASSERT_TRUE(end(a_, va, kDay)) << test::str((va.errors + va.plains).join('\n'));
  const QTime after = QTime::currentTime();
  EXPECT_EQ(va.infos, QStringList());
  EXPECT_EQ(members(archive(a_, kDay, "M")),
            (QStringList{"D_項目情報.db", "D_項目詳細.db", "M_基本情報.db", "M_患者情報.db", "S_日付説明.db"}));
  EXPECT_EQ(members(archive(a_, kDay, "K")).size(), 8);
  const QDateTime planArchiveTime = QFileInfo(archive(a_, kDay, "K")).lastModified();

  // Each workstation's work tables are its own: B's end empties B's, never A's.
  as(a_, [&] { test::addRow(a_.dataDir(), "wkM_患者情報"); });
  as(b_, [&] { test::addRow(b_.dataDir(), "wkM_患者情報"); });

  RecordingView vb;
  QStringList written;
  EXPECT_TRUE(end(b_, vb, kDay, &written));
  EXPECT_EQ(vb.errors + vb.plains, QStringList());
  ASSERT_EQ(vb.infos.size(), 1);
  const auto m = kAlreadyMade.match(vb.infos[0]);
  ASSERT_TRUE(m.hasMatch()) << test::str(vb.infos[0]);
  EXPECT_EQ(m.captured(1), "2004/02/13");
  EXPECT_EQ(m.captured(2), QSysInfo::machineHostName());
  const QTime at = QTime::fromString(m.captured(3), "HH:mm");
  EXPECT_TRUE(at >= QTime(before.hour(), before.minute()) && at <= after) << test::str(m.captured(3));
  EXPECT_EQ(m.captured(4), archive(a_, kDay, "M"));
  EXPECT_EQ(m.captured(5), archive(a_, kDay, "K"));
  EXPECT_EQ(written, (QStringList{"", ""}));
  EXPECT_EQ(filesIn(backupDir(b_)), QStringList());
  EXPECT_EQ(QFileInfo(archive(a_, kDay, "K")).lastModified(), planArchiveTime);
  as(b_, [&] { EXPECT_EQ(rows(db::Location(b_.dataDir()), "wkM_患者情報"), 0); });
  as(a_, [&] { EXPECT_EQ(rows(db::Location(a_.dataDir()), "wkM_患者情報"), 1); });
  EXPECT_EQ(record(), QStringList{"2004-02-13|" + QSysInfo::machineHostName() + '|' + archive(a_, kDay, "M") + '|' +
                                  archive(a_, kDay, "K")});

  // The record is the engine's: no listing of the ward shows it.
  {
    db::ServerConnection c(server(), ward_);
    EXPECT_FALSE(c.tables().contains(db::kArchivesTable));
    EXPECT_FALSE(c.tables().isEmpty());
  }
  as(a_, [&] {
    EXPECT_FALSE(a_.data().tables().contains(db::kArchivesTable, Qt::CaseInsensitive));
    EXPECT_FALSE(a_.kango().tables().contains(db::kArchivesTable, Qt::CaseInsensitive));
  });
}

TEST_F(WardArchives, TodaysArchivesOfTheWardThroughTheToolAndTheLaunchersEnd) {
  const test::DaySpan days;
  test::Ctl first;
  as(a_, [&] { first = test::ctl({"autobackup"}); });
  ASSERT_EQ(first.rc, 0) << test::str(first.err);
  const QStringList paths = first.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(paths.size(), 2) << test::str(first.out);

  // B's launcher end: an information box, no archive.
  as(b_, [&] {
    test::PrivateRuntime rt;
    test::StandInFolder bin;
    ui::ScriptedDialogs dialogs;
    Tmenu_form menu({"lumera"});
    menu.show();
    QTest::mouseClick(menu.ImageEnd, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown().size(), 1) << test::str(dialogs.texts().join('\n'));
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Information);
    const auto m = kAlreadyMade.match(dialogs.shown()[0].text);
    ASSERT_TRUE(m.hasMatch()) << test::str(dialogs.shown()[0].text);
    EXPECT_TRUE(days.coversText(m.captured(1), "yyyy/MM/dd"));
    EXPECT_EQ((QStringList{m.captured(4), m.captured(5)}), paths);
  });
  // And the tool on B, as a cron job would run it: the same text on stdout, no failure.
  test::Ctl second;
  as(b_, [&] { second = test::ctl({"autobackup"}); });
  EXPECT_EQ(second.rc, 0) << test::str(second.err);
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(kAlreadyMade.match(second.out.chopped(1)).hasMatch() && second.out.endsWith('\n')) << test::str(second.out);
  EXPECT_TRUE(second.out.contains(paths.join(QStringLiteral("、"))));
  EXPECT_EQ(filesIn(backupDir(b_)), QStringList());
  EXPECT_EQ(record().size(), 1);
}

TEST_F(WardArchives, AFailedArchiveLeavesNoClaimAndTheNextEndWritesThePair) {
  // A ward made by an older version has no record yet: the first end makes it.
  {
    db::ServerConnection c(server(), ward_);
    c.exec(QStringLiteral("DROP TABLE %1").arg(c.table(db::kArchivesTable)));
  }
  // Something under the plan archive's name on A: the plan archive cannot be written there.
  ASSERT_TRUE(QDir().mkpath(archive(a_, kDay, "K")));
  RecordingView va;
  EXPECT_FALSE(end(a_, va, kDay));
  ASSERT_EQ(va.plains.size(), 1) << test::str((va.errors + va.plains).join('\n'));
  EXPECT_TRUE(va.plains[0].startsWith(QStringLiteral("看護計画DB圧縮エラー："))) << test::str(va.plains[0]);
  EXPECT_EQ(va.infos, QStringList());
  EXPECT_EQ(record(), QStringList());
  // The master archive of that try stays A's own; the day is not the ward's yet.
  const QDateTime halfPair = QFileInfo(archive(a_, kDay, "M")).lastModified();

  // The next end of the day, on B, makes the pair.
  RecordingView vb;
  EXPECT_TRUE(end(b_, vb, kDay)) << test::str((vb.errors + vb.plains).join('\n'));
  EXPECT_EQ(vb.infos, QStringList());
  EXPECT_EQ(filesIn(backupDir(b_)), (QStringList{"LM20040213K.lzh", "LM20040213M.lzh"}));
  EXPECT_EQ(members(archive(b_, kDay, "K")).size(), 8);
  ASSERT_EQ(record().size(), 1);
  EXPECT_TRUE(record()[0].endsWith(archive(b_, kDay, "M") + '|' + archive(b_, kDay, "K")));

  // A, its folder fixed, is now told.
  QDir(archive(a_, kDay, "K")).removeRecursively();
  RecordingView again;
  EXPECT_TRUE(end(a_, again, kDay));
  ASSERT_EQ(again.infos.size(), 1);
  EXPECT_TRUE(again.infos[0].endsWith(archive(b_, kDay, "M") + QStringLiteral("、") + archive(b_, kDay, "K")))
      << test::str(again.infos[0]);
  EXPECT_EQ(QFileInfo(archive(a_, kDay, "M")).lastModified(), halfPair);
  EXPECT_FALSE(QFileInfo::exists(archive(a_, kDay, "K")));
}

TEST_F(WardArchives, BothArchivesHoldTheWardOfOneMoment) {
  // While the master archive is written, another workstation rewrites a plan, saves a new one
  // and deletes a third: the plan archive holds the plans as they were when the masters were read.
  const QString kept = QStringLiteral("0001001_1"), gone = QStringLiteral("0001002_1"), added = QStringLiteral("0001003_1");
  db::Location kango;
  as(a_, [&] { kango = a_.kango(); });
  const QString rowsTable = db::BaseName(MakeTableNameR(kept));
  QStringList itemsBefore;
  {
    db::Connection k(kango);
    for (const QVariantList& r : k.query(QStringLiteral("SELECT \"項目１\" FROM \"%1\"").arg(rowsTable)).data) itemsBefore << r.at(0).toString();
  }
  ASSERT_FALSE(itemsBefore.isEmpty());

  std::thread deleter;
  std::atomic<bool> deleted{false};
  QString deleteError;
  RecordingView va;
  bool ok = false;
  as(a_, [&] {
    TExitMaintenance m(va);
    m.BetweenArchives = [&] {
      db::Connection k(kango);
      k.exec(QStringLiteral("UPDATE \"%1\" SET \"項目１\" = '書き換え後'").arg(rowsTable));
      kango.replaceTogether(PlanTableNames(added), kango, PlanTableNames(kept));
      deleter = std::thread([&] {
        try {
          kango.remove(PlanTableNames(gone));
          deleted = true;
        } catch (const db::Error& e) {
          deleteError = e.message();
        }
      });
      // The deletion waits for the view to end: let it be there, waiting, before the plans are read.
      db::ServerConnection c(server(), ward_);
      EXPECT_TRUE(QTest::qWaitFor([&] {
        return c.query(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_class r ON r.oid = l.relation "
                                      "JOIN pg_catalog.pg_namespace n ON n.oid = r.relnamespace WHERE NOT l.granted AND n.nspname = $1"),
                       {ward_})
                   .value(0, 0)
                   .toInt() > 0;
      }, 10000));
      EXPECT_FALSE(deleted);
    };
    ok = m.Run(kDay);
  });
  deleter.join();
  EXPECT_TRUE(ok) << test::str((va.errors + va.plains).join('\n'));
  EXPECT_TRUE(deleted) << test::str(deleteError);

  QStringList expected;
  for (const QString& id : {kept, gone}) expected << PlanTableNames(id);
  expected.sort();
  EXPECT_EQ(members(archive(a_, kDay, "K")), expected);
  QTemporaryDir out;
  ASSERT_EQ(lha::ExtractArchive(archive(a_, kDay, "K"), out.path()), 0);
  {
    db::Connection x{db::Location(out.path())};
    QStringList items;
    for (const QVariantList& r : x.query(QStringLiteral("SELECT \"項目１\" FROM \"%1\"").arg(rowsTable)).data) items << r.at(0).toString();
    EXPECT_EQ(items, itemsBefore);
  }
  // The ward itself has moved on meanwhile.
  EXPECT_FALSE(kango.exists(MakeTableNameH(gone)));
  EXPECT_TRUE(kango.exists(MakeTableNameH(added)));
}

TEST(WardArchiveRecord, TwoWorkstationsMakingItAtTheSameMomentBothFindItMade) {
  const QString ward = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
  QString err;
  ASSERT_EQ(CreateWard(test::TestServer(), ward, false, &err), 0) << test::str(err);
  for (int round = 0; round < 10; ++round) {
    {
      db::ServerConnection c(test::TestServer(), ward);
      c.exec(QStringLiteral("DROP TABLE %1").arg(c.table(db::kArchivesTable)));
    }
    std::atomic<int> ready{0};
    QString failures[2];
    std::thread t[2];
    for (int i = 0; i < 2; ++i)
      t[i] = std::thread([&, i] {
        try {
          db::ServerConnection c(test::TestServer(), ward);
          ++ready;
          while (ready < 2) {
          }
          db::CreateArchiveRecord(c);
        } catch (const db::Error& e) {
          failures[i] = e.message();
        }
      });
    for (std::thread& x : t) x.join();
    EXPECT_EQ(failures[0] + failures[1], QString()) << "round " << round;
  }
  db::ServerConnection c(test::TestServer(), ward);
  EXPECT_EQ(c.query(QStringLiteral("SELECT count(*) FROM %1").arg(c.table(db::kArchivesTable))).value(0, 0).toInt(), 0);
  c.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(c.quote(ward)));
}
