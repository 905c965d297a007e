// The detail input window: the week's seven cells of one plan row, their texts and pictures, and
// what closing the window writes into the row.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "careplot/CareplotWidgets.h"
#include "careplot/InputShosai.h"
#include "careplot/PlanWork.h"
#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/PictureReader.h"
#include "platform/text/sjis.h"
#include "platform/ui/dialogs.h"
#include "tests/careplot/careplot_testing.h"

using namespace lumera;
using test::typeInto;
using ui::Answer;

namespace {

const QString kPatient = QStringLiteral("0009001");
const QString kCloseQuestion = QStringLiteral("このまま閉じますか？");

QString dayField(const char* base, int d) { return QString::fromUtf8(base) + QString::number(d); }

void writeBmp(const QString& path, QSize size = {40, 40}) {
  QImage img(size, QImage::Format_RGB888);
  img.fill(Qt::darkCyan);
  ASSERT_TRUE(img.save(path, "BMP")) << path.toStdString();
}

struct ShosaiFixture : ::testing::Test {
  test::TempInstall inst{true};
  ui::ScriptedDialogs dialogs;
  std::unique_ptr<TLMKK> kk;
  std::unique_ptr<TPlanRowsModel> rows;
  std::unique_ptr<TFormInputShosai> form;
  int stores = 0;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    test::addPatients(inst, {{"0009001", "詳細 太郎", "医師", "看護師"}});
  }
  void TearDown() override {
    if (form) form->hide();
    form.reset();
    rows.reset();
    kk.reset();
  }
  QString imageDir() const { return inst.root() + "/ImageData/"; }

  // Loads a stored plan with one row holding the given fields into the work tables, as the editor
  // does, and counts every store from then on.
  void loadRow(const QVariantMap& row) {
    const QString t = test::storePlan(kPatient, {{"説明", "詳細入力"}}, row);
    kk = std::make_unique<TLMKK>();
    ASSERT_EQ(kk->OpenOrgtoWKKK(TableIDFromName(t)), 0) << kk->ErrMsg.toStdString();
    rows = std::make_unique<TPlanRowsModel>(kk->Connection());
    ASSERT_EQ(rows->Load(), 0) << rows->ErrMsg.toStdString();
    ASSERT_EQ(rows->rowCount(), 1);
    QObject::connect(rows.get(), &TPlanRowsModel::stored, [this] { ++stores; });
  }
  // The window as the editor makes it: SetWeek, then shown (here without a modal loop).
  void openWeek(int w) {
    form = std::make_unique<TFormInputShosai>(rows.get(), 0);
    ASSERT_EQ(form->SetWeek(w), 0) << dialogs.lastText().toStdString();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  // What the work table holds (not the model's copy).
  QString inTable(const QString& field) {
    return kk->Connection()
        .query(QStringLiteral("SELECT \"%1\" FROM \"WK_看護計画\"").arg(field))
        .value(0, 0)
        .toString();
  }
  // Chooses an entry of picture list n the way the user does: open the list, pick the entry.
  void choose(int n, const QString& file) {
    TComboBoxExGazo* combo = form->ComboBoxExGazo[n - 1];
    const int i = combo->findText(file);
    ASSERT_GE(i, 0) << file.toStdString();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible());
    view->setCurrentIndex(view->model()->index(i, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_FALSE(view->isVisible());
  }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
};

}  // namespace

TEST_F(ShosaiFixture, WeekTwoColumnOneEditsTheTextsOfDayEight) {
  QVariantMap row{{"項目１", "清潔"}};
  for (int d : {1, 7, 8, 9}) {
    row.insert(dayField("画面名称", d), QStringLiteral("名称%1").arg(d));
    row.insert(dayField("患者向", d), QStringLiteral("患者%1").arg(d));
    row.insert(dayField("職員向", d), QStringLiteral("職員%1").arg(d));
  }
  loadRow(row);
  openWeek(2);
  EXPECT_EQ(form->windowTitle(), "Lumera 看護計画表  項目詳細入力");
  auto* title = form->findChild<QLabel*>("LabelTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "看護計画表  項目詳細入力");
  EXPECT_TRUE(title->isVisible());
  EXPECT_EQ(form->Week(), 2);
  EXPECT_EQ(form->DBEditKomoku->text(), "清潔");
  EXPECT_EQ(form->LabelDay[0]->text(), "第8日");
  EXPECT_EQ(form->LabelDay[6]->text(), "第14日");
  EXPECT_EQ(form->DBEdit[0]->text(), "名称8");
  EXPECT_TRUE(form->DBEdit[0]->isReadOnly());
  EXPECT_EQ(form->DBMemoK[0]->toPlainText(), "患者8");
  EXPECT_EQ(form->DBMemoS[0]->toPlainText(), "職員8");
  EXPECT_EQ(form->DBMemoK[1]->toPlainText(), "患者9");
  EXPECT_EQ(form->findChild<QWidget*>("DBMemoK1"), form->DBMemoK[0]);
  EXPECT_EQ(form->DBMemoK[0]->size(), QSize(129, 141));

  // A finished edit of the memo is stored at once; the staff text when the window closes.
  form->DBMemoK[0]->moveCursor(QTextCursor::End);
  typeInto(form->DBMemoK[0], "（食前）");
  form->DBMemoS[0]->moveCursor(QTextCursor::End);
  typeInto(form->DBMemoS[0], "（夜間）");
  EXPECT_EQ(inTable("患者向8"), "患者8（食前）");
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(inTable("職員向8"), "職員8");
  form->BitBtnEndClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(inTable("職員向8"), "職員8（夜間）");
  EXPECT_EQ(stores, 2);
  for (const char* f : {"患者向1", "患者向7", "職員向7"})
    EXPECT_EQ(inTable(f), row.value(f).toString()) << f;
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
}

TEST_F(ShosaiFixture, MemosHoldWhatTheFieldHolds) {
  loadRow({});
  openWeek(1);
  // 100 full-width characters are 200 bytes; the field holds 160.
  typeInto(form->DBMemoK[3], QString(100, QChar(0x770B)));
  form->DBMemoS[3]->setFocus();
  EXPECT_EQ(text::sjisLength(form->DBMemoK[3]->toPlainText()), 160);
  EXPECT_EQ(inTable("患者向4"), QString(80, QChar(0x770B)));
}

TEST_F(ShosaiFixture, SetWeekRefusesWeeksWithoutDays) {
  loadRow({{"患者向1", "一日目"}});
  form = std::make_unique<TFormInputShosai>(rows.get(), 0);
  const struct {
    int week;
    const char* field;  // the first field the week would name
  } cases[] = {{0, "画面名称-6"}, {5, "画面名称29"}};
  for (const auto& c : cases) {
    dialogs.clear();
    EXPECT_EQ(form->SetWeek(c.week), -1) << c.week;
    ASSERT_EQ(dialogs.shown().size(), 1) << c.week;
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
    EXPECT_TRUE(dialogs.lastText().contains(QString::fromUtf8(c.field))) << dialogs.lastText().toStdString();
    EXPECT_EQ(form->Week(), 1) << c.week;
  }
  EXPECT_EQ(form->SetWeek(1), 0);
  EXPECT_EQ(form->DBMemoK[0]->toPlainText(), "一日目");

  // A row that is not there is no row to edit.
  TFormInputShosai none(rows.get(), 3);
  dialogs.clear();
  EXPECT_EQ(none.SetWeek(1), -1);
  EXPECT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(stores, 0);
}

TEST_F(ShosaiFixture, PictureListOffersTheBitmapsTheCellCanName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString p = dir.path() + "/";
  const QStringList offered = {"a.bmp", "abcdefghijklmnop.bmp", "B.BMP", "c.Bmp", "写真写真写真写真.bmp"};
  const QStringList refused = {"abcdefghijklmnopq.bmp",  // 21 characters
                               "写真写真写真写真写.bmp",  // 13 characters, but 22 bytes
                               ".hidden.bmp", "notes.txt", "x.bmp.txt", "bmp"};
  for (const QString& f : offered + refused) writeBmp(p + f);
  ASSERT_TRUE(QDir(p).mkdir("dir.bmp"));
  EXPECT_EQ(PictureReader(p).PictureNames(), offered);
  EXPECT_TRUE(PictureReader(p + "missing/").PictureNames().isEmpty());

  // The window's seven lists hold the image folder's pictures, a picture of another size too.
  writeBmp(imageDir() + "abcdefghijklmnop.bmp", {80, 20});
  writeBmp(imageDir() + "abcdefghijklmnopq.bmp");
  loadRow({});
  openWeek(1);
  const QStringList files = PictureReader(imageDir()).PictureNames();
  ASSERT_EQ(files.size(), 17);
  EXPECT_TRUE(files.contains("abcdefghijklmnop.bmp"));
  for (TComboBoxExGazo* combo : form->ComboBoxExGazo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
      items << combo->itemText(i);
      EXPECT_FALSE(combo->itemIcon(i).isNull()) << combo->itemText(i).toStdString();
    }
    EXPECT_EQ(items, files) << combo->objectName().toStdString();
    EXPECT_EQ(combo->iconSize(), QSize(40, 40));
    EXPECT_EQ(combo->maxVisibleItems(), 12);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(combo->isEnabled());  // "なし" at first
  }
  const int wide = form->ComboBoxExGazo[0]->findText("abcdefghijklmnop.bmp");
  EXPECT_EQ(form->ComboBoxExGazo[0]->itemIcon(wide).availableSizes().value(0), QSize(40, 40));
  // The longest names the field holds are shown whole under the list.
  QLineEdit* no = form->DBEditGazoNo[0];
  for (const char* name : {"wwwwwwwwwwwwwwww.bmp", "写真写真写真写真.bmp"})
    EXPECT_LE(no->fontMetrics().horizontalAdvance(QString::fromUtf8(name)), no->contentsRect().width() - 4) << name;
}

TEST_F(ShosaiFixture, StoredNumbersOpenTheirColumns) {
  writeBmp(imageDir() + "gone.bmp");
  loadRow({{"画像番号8", "kensa.bmp"}, {"画像番号9", "gone.bmp"}, {"画像番号10", "KANSATSU.BMP"}});
  ASSERT_TRUE(QFile::remove(imageDir() + "gone.bmp"));
  openWeek(2);

  const struct {
    int n;
    bool ari;
    const char* selected;  // nullptr: no selection
    bool warning;
  } cases[] = {{1, true, "kensa.bmp", false},
               {2, true, nullptr, true},  // the file was deleted
               {3, true, "kansatsu.bmp", false},
               {4, false, nullptr, false}};
  for (const auto& c : cases) {
    const int i = c.n - 1;
    EXPECT_EQ(form->RadioButtonAri[i]->isChecked(), c.ari) << c.n;
    EXPECT_EQ(form->RadioButtonNashi[i]->isChecked(), !c.ari) << c.n;
    EXPECT_EQ(form->ComboBoxExGazo[i]->isEnabled(), c.ari) << c.n;
    EXPECT_EQ(form->DBEditGazoNo[i]->isEnabled(), c.ari) << c.n;
    EXPECT_EQ(form->ComboBoxExGazo[i]->currentText(), c.selected ? QString::fromUtf8(c.selected) : QString()) << c.n;
    EXPECT_EQ(form->ComboBoxExGazo[i]->currentIndex() < 0, c.selected == nullptr) << c.n;
    EXPECT_EQ(form->LabelGazoError[i]->isVisible(), c.warning) << c.n;
  }
  EXPECT_EQ(form->LabelGazoError[1]->text(), "画像ファイルなし");
  EXPECT_EQ(form->DBEditGazoNo[1]->text(), "gone.bmp");

  // Looking is not changing: closing stores nothing and keeps every number.
  form->BitBtnEndClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(stores, 0);
  EXPECT_EQ(inTable("画像番号9"), "gone.bmp");
  EXPECT_EQ(inTable("画像番号10"), "KANSATSU.BMP");
}

TEST_F(ShosaiFixture, NashiEmptiesTheNumberWhenTheWindowCloses) {
  // Column 2 of week 1 starts with a picture, column 5 without.
  const struct {
    const char* what;
    int n;
    std::vector<const char*> steps;  // "なし", "あり" or a file to choose
    const char* beforeClose;
    const char* afterClose;
  } cases[] = {
      {"switched off", 2, {"なし"}, "kensa.bmp", ""},
      {"on, chosen, off again", 5, {"あり", "anse.bmp", "なし"}, "anse.bmp", ""},
      {"off and on again", 2, {"なし", "あり"}, "kensa.bmp", "kensa.bmp"},
      {"on without a choice", 5, {"あり"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    rows.reset();
    kk.reset();
    loadRow({{"画像番号2", "kensa.bmp"}});
    openWeek(1);
    const int i = c.n - 1;
    for (const char* s : c.steps) {
      const QString step = QString::fromUtf8(s);
      if (step == "なし")
        click(form->RadioButtonNashi[i]);
      else if (step == "あり")
        click(form->RadioButtonAri[i]);
      else
        choose(c.n, step);
    }
    const bool off = form->RadioButtonNashi[i]->isChecked();
    EXPECT_EQ(form->ComboBoxExGazo[i]->isEnabled(), !off);
    EXPECT_EQ(form->DBEditGazoNo[i]->isEnabled(), !off);
    EXPECT_FALSE(form->LabelGazoError[i]->isVisible());
    EXPECT_EQ(inTable(dayField("画像番号", c.n)), QString::fromUtf8(c.beforeClose));
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(inTable(dayField("画像番号", c.n)), QString::fromUtf8(c.afterClose));
    EXPECT_EQ(rows->Value(0, PlanCol::Day(c.n, PlanCol::GazoNo)).toString(), QString::fromUtf8(c.afterClose));
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  }
}

TEST_F(ShosaiFixture, ChoosingAPictureStoresItsNameAtOnce) {
  writeBmp(imageDir() + "gone.bmp");
  loadRow({{"画像番号3", "gone.bmp"}});
  ASSERT_TRUE(QFile::remove(imageDir() + "gone.bmp"));
  openWeek(1);
  TComboBoxExGazo* combo = form->ComboBoxExGazo[2];
  ASSERT_TRUE(form->LabelGazoError[2]->isVisible());
  const int normal = form->NormalGazoWidth();
  EXPECT_EQ(normal, combo->width());

  // The open list is wider than the column; choosing narrows it again.
  combo->showPopup();
  EXPECT_EQ(combo->view()->window()->width(), normal + 100);
  combo->hidePopup();
  EXPECT_EQ(combo->droppedWidth(), normal);
  EXPECT_EQ(stores, 0);

  choose(3, "tenteki.bmp");
  EXPECT_EQ(combo->droppedWidth(), normal);
  EXPECT_EQ(inTable("画像番号3"), "tenteki.bmp");
  EXPECT_EQ(form->DBEditGazoNo[2]->text(), "tenteki.bmp");
  EXPECT_FALSE(form->LabelGazoError[2]->isVisible());
  EXPECT_EQ(stores, 1);
  // The same choice again is no change.
  choose(3, "tenteki.bmp");
  EXPECT_EQ(stores, 1);
  form->BitBtnEndClick();
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(inTable("画像番号3"), "tenteki.bmp");
}

TEST_F(ShosaiFixture, AFailedStoreAsksBeforeClosing) {
  loadRow({{"画像番号1", "kensa.bmp"}});
  openWeek(1);
  click(form->RadioButtonNashi[0]);
  // The work table's file goes away under the window (the program holds the table, so the
  // engine itself would refuse to delete it): every store is refused.
  ASSERT_TRUE(QFile::remove(inst.kangoDir() + QStringLiteral("/WK_看護計画.db")));

  const struct {
    const char* how;
    bool typed;  // a memo holds an edit that cannot be stored either
    Answer answer;
    bool closed;
  } cases[] = {{"button", false, Answer::No, false},
               {"Esc", false, Answer::No, false},
               {"close box", true, Answer::Yes, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.typed) typeInto(form->DBMemoK[0], "追記");
    dialogs.clear();
    dialogs.answerNext(c.answer);
    const QString how = QString::fromUtf8(c.how);
    if (how == "button")
      QTest::mouseClick(form->BitBtnEnd, Qt::LeftButton);
    else if (how == "Esc")
      QTest::keyClick(form.get(), Qt::Key_Escape);
    else
      form->close();
    ASSERT_EQ(dialogs.shown().size(), 2) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
    EXPECT_FALSE(dialogs.shown()[0].text.isEmpty());
    EXPECT_EQ(dialogs.shown()[0].text, rows->ErrMsg);
    EXPECT_EQ(dialogs.shown()[1].kind, ui::MsgKind::Confirmation);
    EXPECT_EQ(dialogs.shown()[1].text, kCloseQuestion);
    EXPECT_EQ(form->isVisible(), !c.closed);
  }
  // Closed as it was: no further box when the memo loses the focus with the window.
  dialogs.clear();
  QApplication::processEvents();
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
  EXPECT_EQ(stores, 0);
}

TEST_F(ShosaiFixture, WithoutTheImageFolderTheCellsKeepTheirPictures) {
  loadRow({{"画像番号1", "kensa.bmp"}, {"患者向2", "二日目"}});
  QString err;
  // The alias goes: the folders of the installation can no longer be found.
  ASSERT_EQ(SetAliasPath(ConstDef::kAliasLumera, inst.root() + "/nowhere", err), 0) << err.toStdString();
  openWeek(1);
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].kind, ui::MsgKind::Error);
  EXPECT_TRUE(form->ImageDir().isEmpty());
  EXPECT_EQ(form->ComboBoxExGazo[0]->count(), 0);
  EXPECT_TRUE(form->RadioButtonAri[0]->isChecked());
  EXPECT_TRUE(form->LabelGazoError[0]->isVisible());
  EXPECT_EQ(form->DBMemoK[1]->toPlainText(), "二日目");
  form->BitBtnEndClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(inTable("画像番号1"), "kensa.bmp");
  EXPECT_EQ(stores, 0);
}
