// All dates of a plan from one base date: the editor's "日付一括設定" dialog, and
// "lumeractl plan dates", which refuses a plan the editor has open.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include "careplot/DateBatch.h"
#include "careplot/PlanWork.h"
#include "careplot/rizirer.h"
#include "platform/ui/CheckDatePicker.h"
#include "platform/ui/dialogs.h"
#include "tests/careplot/careplot_testing.h"
#include "tests/careplot/editor_fixture.h"

using namespace lumera;
using test::EditorFixture;
using test::dayField;
using test::onModal;
using test::typeInto;

namespace {

const QString kCloseQuestion = QStringLiteral("文書は更新されています。保存しますか？");

// The dialog filled as a nurse fills it; OK pressed.
void fill(TFormDateBatch* d, const QDate& base, int day, QRadioButton* labels, bool onlyEmpty = false) {
  d->DTPKijunBi->setDate(base);
  d->EditKijunDay->setText(QString::number(day));
  (onlyEmpty ? d->RadioButtonOnlyEmpty : d->RadioButtonOverwrite)->setChecked(true);
  if (labels) labels->setChecked(true);
  d->BitBtnOK->click();
}

struct CtlResult {
  int code = -1;
  QString out, err;
};

CtlResult ctl(const QStringList& args) {
  QString bin = qEnvironmentVariable("LUMERA_BIN_DIR");
  if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath() + "/../bin";
  QProcess p;
  p.start(bin + "/lumeractl", args);
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// The days of a stored plan: 日番号 → (日付, 日付説明).
QMap<int, QPair<QDate, QString>> storedDays(const db::Location& kango, const QString& id) {
  db::Connection c(kango);
  QMap<int, QPair<QDate, QString>> days;
  const db::Rows r = c.query("SELECT \"日番号\", \"日付\", \"日付説明\" FROM \"D_" + id + "_D\"");
  for (const QVariantList& row : r.data) days.insert(row[0].toInt(), {row[1].toDate(), row[2].toString()});
  return days;
}

}  // namespace

TEST_F(EditorFixture, DateBatchSetsEveryDayAndMovesThemWhenTheOperationMoves) {
  const QString t = test::storePlan("0000101", {{"説明", "胆摘"}, {dayField("日付", 9), QDate(2020, 1, 1)}});
  ASSERT_EQ(open("1", "0000101", t), 0);
  ASSERT_EQ(editor->ChangeCount(), 0);

  // A plan without an operation day or an admission: day 1, today.
  const auto first = onModal<TFormDateBatch>([](TFormDateBatch* d) {
    EXPECT_EQ(d->EditKijunDay->text(), "1");
    EXPECT_EQ(d->DTPKijunBi->date(), QDate::currentDate());
    EXPECT_TRUE(d->RadioButtonOverwrite->isChecked());
    EXPECT_TRUE(d->RadioButtonLabelNone->isChecked());
    EXPECT_EQ(d->ComboKijunLabel->currentText(), "手術日");
    fill(d, QDate(2026, 12, 28), 5, d->RadioButtonLabelSurgery);
  });
  editor->BitBtnDateBatch->click();
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_EQ(editor->ChangeCount(), 1);
  TPlanHeader* h = editor->Header();
  EXPECT_EQ(h->Date(dayField("日付", 1)), QDate(2026, 12, 24));
  EXPECT_EQ(h->Date(dayField("日付", 9)), QDate(2027, 1, 1));
  EXPECT_EQ(h->Date(dayField("日付", 28)), QDate(2027, 1, 20));
  EXPECT_EQ(h->Text(dayField("日付説明", 4)), "術前1日");
  EXPECT_EQ(h->Text(dayField("日付説明", 5)), "手術日");
  EXPECT_EQ(h->Text(dayField("日付説明", 28)), "術後23日目");
  // The shown week is drawn again.
  EXPECT_TRUE(editor->DTP[0]->isChecked());
  EXPECT_EQ(editor->DTP[0]->date(), QDate(2026, 12, 24));
  EXPECT_EQ(editor->DTP[6]->date(), QDate(2026, 12, 30));
  EXPECT_EQ(editor->DBCB[0]->currentText(), "術前4日");
  EXPECT_EQ(editor->DBCB[4]->currentText(), "手術日");

  // Two days later: the dialog starts from the operation day and its date; every date moves.
  ASSERT_EQ(editor->ChangeWeek(2), 0);
  const auto again = onModal<TFormDateBatch>([](TFormDateBatch* d) {
    EXPECT_EQ(d->EditKijunDay->text(), "5");
    EXPECT_EQ(d->DTPKijunBi->date(), QDate(2026, 12, 28));
    fill(d, QDate(2026, 12, 30), 5, nullptr);
  });
  editor->BitBtnDateBatch->click();
  EXPECT_EQ(editor->ChangeCount(), 2);
  EXPECT_EQ(h->Date(dayField("日付", 1)), QDate(2026, 12, 26));
  EXPECT_EQ(h->Date(dayField("日付", 28)), QDate(2027, 1, 22));
  EXPECT_EQ(h->Text(dayField("日付説明", 5)), "手術日");  // labels left as they were
  EXPECT_EQ(editor->DTP[0]->date(), QDate(2027, 1, 2));  // day 8, in the week shown now

  // Like any edit, it is guarded by the close question.
  dialogs.answerNext(ui::Answer::No);
  editor->BitBtnEndClick();
  EXPECT_TRUE(dialogs.texts().contains(kCloseQuestion));
}

TEST_F(EditorFixture, DateBatchOnlyEmptyKeepsWhatIsSetAndWhatIsTyped) {
  const QString t = test::storePlan("0000101", {{"説明", "入院"},
                                                {"入院日", QDate(2028, 2, 27)},
                                                {dayField("日付", 2), QDate(2000, 5, 5)},
                                                {dayField("日付説明", 2), "検査日"}});
  ASSERT_EQ(open("1", "0000101", t), 0);
  // Typed into day 3's explanation and not yet stored: the dialog counts it as set.
  editor->DBCB[2]->setEditText("外泊");
  const auto modal = onModal<TFormDateBatch>([](TFormDateBatch* d) {
    EXPECT_EQ(d->DTPKijunBi->date(), QDate(2028, 2, 27));  // the admission date on day 1
    EXPECT_TRUE(d->RadioButtonOnlyEmpty->text().contains("設定済み 1 日"));
    fill(d, QDate(2028, 2, 27), 1, d->RadioButtonLabelAdmission, true);
  });
  editor->BitBtnDateBatch->click();
  TPlanHeader* h = editor->Header();
  EXPECT_EQ(h->Date(dayField("日付", 2)), QDate(2000, 5, 5));
  EXPECT_EQ(h->Text(dayField("日付説明", 2)), "検査日");
  EXPECT_EQ(h->Date(dayField("日付", 3)), QDate(2028, 2, 29));  // a leap day
  EXPECT_EQ(h->Text(dayField("日付説明", 3)), "外泊");
  EXPECT_EQ(h->Text(dayField("日付説明", 4)), "入院4日目");
  EXPECT_EQ(editor->DBCB[2]->currentText(), "外泊");
}

TEST_F(EditorFixture, DateBatchRefusesWhatItCannotSetAndChangesNothing) {
  const QString t = test::storePlan("0000101", {{"説明", "拒否"}, {dayField("日付", 1), QDate(2026, 3, 1)}});
  ASSERT_EQ(open("1", "0000101", t), 0);
  const struct {
    const char* day;
    QDate base;
    const char* message;
  } cases[] = {
      {"29", QDate(2026, 3, 1), "基準日の列は1～28の数字で指定してください"},
      {"x", QDate(2026, 3, 1), "基準日の列は1～28の数字で指定してください"},
      {"", QDate(2026, 3, 1), "基準日の列は1～28の数字で指定してください"},
      {"1", QDate(1899, 12, 31), "基準日は1900/1/1以降の日付を指定してください（1899/12/31）"},
      {"3", QDate(1900, 1, 1), "第1日が1899/12/30になり、1900/1/1より前になります。基準日か列を見直してください"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    dialogs.clear();
    bool stayed = false;
    const auto modal = onModal<TFormDateBatch>([&](TFormDateBatch* d) {
      d->DTPKijunBi->setDate(c.base);
      d->EditKijunDay->setText(QString::fromUtf8(c.day));
      // The preview says it before OK does.
      EXPECT_EQ(d->LabelPreview->text(), QString::fromUtf8(c.message));
      d->BitBtnOK->click();
      stayed = d->isVisible();
      d->BitBtnCancel->click();
    });
    editor->BitBtnDateBatch->click();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(editor->ChangeCount(), 0);
    EXPECT_EQ(editor->Header()->Date(dayField("日付", 1)), QDate(2026, 3, 1));
    EXPECT_TRUE(editor->Header()->Value(dayField("日付", 2)).isNull());
  }
}

TEST_F(EditorFixture, LumeractlPlanDatesSavesAndRefusesAPlanInUse) {
  const QString t = test::storePlan("0000101", {{"説明", "一括"}, {dayField("日付", 4), QDate(2026, 1, 4)}});
  const QString id = "0000101_1";
  const QStringList dates = {"plan", "dates", id, "--base", "2026-12-28", "--day", "3", "--labels", "surgery"};

  // The plan open in an editor: refused, and the stored plan stays as it was.
  ASSERT_EQ(open("1", "0000101", t), 0);
  CtlResult r = ctl(dates);
  EXPECT_EQ(r.code, 1) << r.out.toStdString();
  EXPECT_EQ(r.err, "エラー: 看護計画 0000101_1 は他のプログラム（看護計画表の編集など）で使用中です。"
                   "看護計画表を閉じてから、もう一度実行してください。\n");
  EXPECT_EQ(storedDays(kango, id).keys(), QList<int>{4});
  // Printing from the command line loads the plan into the same work tables.
  QTemporaryDir pdf;
  r = ctl({"print", "plan", id, "--form", "A4", "--pdf", pdf.filePath("open.pdf")});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("は他のプログラム（看護計画表の編集など）で使用中です。")) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(pdf.filePath("open.pdf")));

  // An editor on another plan holds the work tables the command would load the plan into.
  ASSERT_EQ(open("0", "0000102"), 0);
  r = ctl(dates);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("看護計画の作業テーブル WK_看護計画 を他のプログラム（看護計画表の編集など）が使用中です。"))
      << r.err.toStdString();
  EXPECT_EQ(storedDays(kango, id).keys(), QList<int>{4});
  editor->hide();
  editor.reset();

  // Nobody uses it: set and saved through the plan storage.
  r = ctl(dates);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "0000101_1: 第1日 2026/12/26(土) ～ 第28日 2027/01/22(金)（基準日 第3日 2026/12/28(月)）\n"
                   "日付 28 日、日付説明 28 日を変更して保存しました。\n");
  auto days = storedDays(kango, id);
  ASSERT_EQ(days.size(), 28);
  EXPECT_EQ(days[1], qMakePair(QDate(2026, 12, 26), QString("術前2日")));
  EXPECT_EQ(days[2], qMakePair(QDate(2026, 12, 27), QString("術前1日")));
  EXPECT_EQ(days[3], qMakePair(QDate(2026, 12, 28), QString("手術日")));
  EXPECT_EQ(days[4], qMakePair(QDate(2026, 12, 29), QString("術後1日目")));
  EXPECT_EQ(days[28], qMakePair(QDate(2027, 1, 22), QString("術後25日目")));

  // The operation moves two days: without --day the operation day stays the base column; labels
  // are left as they are.
  r = ctl({"plan", "dates", "D_0000101_1_H", "--base", "2026-12-30"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  days = storedDays(kango, id);
  EXPECT_EQ(days[3], qMakePair(QDate(2026, 12, 30), QString("手術日")));
  EXPECT_EQ(days[28].first, QDate(2027, 1, 24));
  // The same again changes nothing and says so.
  r = ctl({"plan", "dates", id, "--base", "2026-12-30"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.startsWith("0000101_1: 変更はありません。")) << r.out.toStdString();

  // The plan the editor opens now shows the moved dates.
  ASSERT_EQ(open("1", "0000101", t), 0);
  EXPECT_EQ(editor->DTP[2]->date(), QDate(2026, 12, 30));
  EXPECT_EQ(editor->DBCB[2]->currentText(), "手術日");
  editor->hide();
  editor.reset();

  // What cannot be done is refused before anything is touched.
  const struct {
    QStringList args;
    int code;
    const char* err;
  } refused[] = {
      {{"plan", "dates", id, "--base", "1899-12-31", "--day", "1"}, 2,
       "エラー: 基準日は1900/1/1以降の日付を指定してください（1899/12/31）\n"},
      {{"plan", "dates", id, "--base", "2026-12-28", "--day", "29"}, 2,
       "エラー: 基準日の列は1～28の数字で指定してください\n"},
      {{"plan", "dates", id, "--base", "2026/12/28"}, 2, "エラー: --base は 2026-12-28 の形の日付です: 2026/12/28\n"},
      {{"plan", "dates", id, "--base", "2026-12-28", "--labels", "op"}, 2,
       "エラー: --labels は none（変更しない）, surgery（術前n日／手術日／術後n日目）, admission（入院n日目）のどれかです: op\n"},
      {{"plan", "dates", id}, 2, "エラー: --base YYYY-MM-DD を指定してください\n"},
      {{"plan", "dates", "0000101_9", "--base", "2026-12-28"}, 1, "エラー: 看護計画 0000101_9 がありません\n"},
      {{"plan", "dates", "../Data/M_患者情報", "--base", "2026-12-28"}, 2,
       "エラー: 看護計画は 0001001_1 か、一覧の表示どおり D_0001001_1_H の形で指定してください: ../Data/M_患者情報\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    r = ctl(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.err))) << r.err.toStdString();
  }
  EXPECT_EQ(storedDays(kango, id)[3].first, QDate(2026, 12, 30));

  // Only the empty days: a plan with one date keeps it.
  const QString t2 = test::storePlan("0000102", {{"説明", "空欄"}, {dayField("日付", 2), QDate(2026, 6, 1)}});
  r = ctl({"plan", "dates", "0000102_1", "--base", "2026-12-28", "--only-empty", "--labels", "admission"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  days = storedDays(kango, "0000102_1");
  EXPECT_EQ(days[2].first, QDate(2026, 6, 1));
  EXPECT_EQ(days[1], qMakePair(QDate(2026, 12, 28), QString("入院1日目")));
  EXPECT_EQ(days[3], qMakePair(QDate(2026, 12, 30), QString("入院3日目")));
}
