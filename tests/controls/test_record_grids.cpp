// The two record grids: wheel stepping, and the panel grid's binding of a few reused panels to
// many records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/dbctrlgridSC.h"
#include "common/dbgridSC.h"

using lumera::TDBCtrlGridSC;
using lumera::TDBGridSC;

namespace {

// Builds a wheel event at local point (5,5) with a vertical angle delta only. 120 is one notch,
// and a positive value turns away from the user. The event goes directly to the target, not
// through the event queue.
void wheel(QWidget* target, int delta) {
  const QPointF pos(5, 5);
  QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &e);
}

struct WheelCase {
  int start;
  int delta;
  int expected;
};
// Five records; a notch away from the user steps up, zero or towards steps down, and the ends
// stay put.
const WheelCase kWheelCases[] = {
    {0, 120, 0}, {0, 0, 1}, {0, -120, 1}, {2, 120, 1}, {2, -120, 3}, {4, -120, 4}, {4, 0, 4},
};

// Three columns per row: "項目r", then "True" for odd rows and "False" for even ones, then "メモr". So
// row 39 shows a checked box and row 38 an unchecked one. The caller owns the model and the grid
// only points to it.
std::unique_ptr<QStandardItemModel> makeModel(int rows) {
  auto m = std::make_unique<QStandardItemModel>(rows, 3);
  for (int r = 0; r < rows; ++r) {
    m->setItem(r, 0, new QStandardItem(QStringLiteral("項目%1").arg(r)));
    m->setItem(r, 1, new QStandardItem(r % 2 ? QStringLiteral("True") : QStringLiteral("False")));
    m->setItem(r, 2, new QStandardItem(QStringLiteral("メモ%1").arg(r)));
  }
  return m;
}

}  // namespace

// With row selection the current row is what the wheel moves. For example, start 2 with delta 120
// steps up to row 1, while start 4 with -120 stays at the last row.
TEST(DBGridSC, WheelMovesExactlyOneRecordPerNotch) {
  auto model = makeModel(5);
  TDBGridSC grid;
  grid.setModel(model.get());
  grid.setSelectionBehavior(QAbstractItemView::SelectRows);
  grid.resize(300, 300);
  grid.show();
  for (const auto& c : kWheelCases) {
    grid.setCurrentIndex(model->index(c.start, 0));
    wheel(grid.viewport(), c.delta);
    EXPECT_EQ(grid.currentIndex().row(), c.expected) << "start " << c.start << " delta " << c.delta;
  }
}

// 200 rows cannot fit in 200 pixels, so a scrolling wheel would move the scroll bar. Here one
// notch only makes row 1 current, and row 1 is already on screen.
TEST(DBGridSC, WheelDoesNotScrollThePage) {
  auto model = makeModel(200);
  TDBGridSC grid;
  grid.setModel(model.get());
  grid.resize(300, 200);
  grid.show();
  grid.setCurrentIndex(model->index(0, 0));
  wheel(grid.viewport(), -120);
  EXPECT_EQ(grid.currentIndex().row(), 1);
  EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
}

// A panel grid over a small model whose panels carry the kinds of controls the windows use.
class CtrlGrid : public ::testing::Test {
 protected:
  // Default fixture: 40 records shown through 4 reused panels.
  void SetUp() override { build(40, 4); }

  void build(int rows, int panels) {
    // The grid is destroyed before the model is replaced, because assigning a new model deletes
    // the old one, which the old grid still points to.
    grid.reset();
    model = makeModel(rows);
    grid = std::make_unique<TDBCtrlGridSC>();
    // The count of panels on screen, not of records.
    grid->setRowCount(panels);
    // The factory fills each new panel. Its children are found later only by object name, so these
    // names must match the mappings and the child() lookups.
    grid->setPanelFactory([](QWidget* p) {
      auto* lay = new QVBoxLayout(p);
      lay->setContentsMargins(4, 2, 4, 2);
      auto* label = new QLabel(p);
      label->setObjectName(QStringLiteral("LabelNo"));
      auto* name = new QLineEdit(p);
      name->setObjectName(QStringLiteral("EditName"));
      auto* flag = new QCheckBox(QStringLiteral("入力保護"), p);
      flag->setObjectName(QStringLiteral("CheckFlag"));
      auto* memo = new QPlainTextEdit(p);
      memo->setObjectName(QStringLiteral("MemoText"));
      for (QWidget* w : std::initializer_list<QWidget*>{label, name, flag, memo}) lay->addWidget(w);
    });
    // Each mapping ties a child's object name to a model column: name to 0, flag to 1, memo to 2.
    grid->addMapping(QStringLiteral("EditName"), 0);
    grid->addMapping(QStringLiteral("CheckFlag"), 1);
    grid->addMapping(QStringLiteral("MemoText"), 2);
    // Runs each time a panel is bound to a row. It writes the row number into the label and counts
    // the calls, which the data-change and frozen-grid tests compare.
    grid->setPanelBinder([this](QWidget* p, int row) {
      p->findChild<QLabel*>(QStringLiteral("LabelNo"))->setText(QString::number(row));
      ++binds;
    });
    grid->setModel(model.get());
    // 90 pixels per panel, so the height holds exactly the requested number of panels.
    grid->resize(400, panels * 90);
    grid->show();
    grid->activateWindow();
    // Key clicks and focus checks in the tests need the window active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
  }

  // Clicks the box itself: a check box only reacts on its indicator and caption.
  void clickCheck(int row) {
    auto* cb = child<QCheckBox>(row, "CheckFlag");
    // x = 6 at half the height lands on the indicator, the part of the box that reacts to a click.
    QTest::mouseClick(cb, Qt::LeftButton, Qt::NoModifier, QPoint(6, cb->height() / 2));
  }

  template <class W>
  W* child(int row, const char* name) {
    // panelForRow gives null for a row not on screen, and the lookup then yields null as well.
    QWidget* p = grid->panelForRow(row);
    return p ? p->findChild<W*>(QLatin1String(name)) : nullptr;
  }
  QString shownName(int row) {
    auto* e = child<QLineEdit>(row, "EditName");
    // Returns a marker instead of dereferencing null, so a row that is not shown fails the
    // comparison readably.
    return e ? e->text() : QStringLiteral("<not shown>");
  }
  QString modelText(int row, int col) { return model->index(row, col).data().toString(); }

  // Declared before the grid, so the model is destroyed after it: members go in reverse order.
  std::unique_ptr<QStandardItemModel> model;
  std::unique_ptr<TDBCtrlGridSC> grid;
  int binds = 0;
};

TEST_F(CtrlGrid, WheelOnGridOrOnAPanelControlMovesOneRecord) {
  // Five records with four panels, matching the five records kWheelCases assumes.
  build(5, 4);
  grid->setCurrentRow(0);
  QSignalSpy moved(grid.get(), &TDBCtrlGridSC::currentRowChanged);
  wheel(grid->viewport(), 120);
  EXPECT_EQ(grid->currentRow(), 0);
  EXPECT_EQ(moved.count(), 0) << "a notch up on the first record changes nothing";

  for (const auto& c : kWheelCases) {
    grid->setCurrentRow(c.start);
    // Over a control of the current panel, not just the empty grid area.
    wheel(child<QLineEdit>(c.start, "EditName"), c.delta);
    // The event goes to a line edit inside the current panel. It still has to move the record, not
    // scroll or be swallowed by the edit.
    EXPECT_EQ(grid->currentRow(), c.expected) << "start " << c.start << " delta " << c.delta;
  }
}

TEST_F(CtrlGrid, OnlyTheVisiblePanelsExistAndFollowTheScroll) {
  // 40 records, yet only one panel per visible slot exists.
  ASSERT_EQ(grid->panels().size(), 4);
  EXPECT_EQ(shownName(3), QStringLiteral("項目3"));
  EXPECT_EQ(grid->panelForRow(4), nullptr);

  grid->setCurrentRow(39);
  EXPECT_EQ(grid->panels().size(), 4);
  // The last record is brought to the bottom slot: top = 39 − 4 + 1 = 36, and the scroll bar value
  // equals the top row.
  EXPECT_EQ(grid->topRow(), 36);
  EXPECT_EQ(grid->verticalScrollBar()->value(), 36);
  EXPECT_EQ(shownName(39), QStringLiteral("項目39"));
  EXPECT_EQ(child<QPlainTextEdit>(39, "MemoText")->toPlainText(), QStringLiteral("メモ39"));
  // Row 39 is odd, so its flag column holds "True" and the mapped box shows checked.
  EXPECT_TRUE(child<QCheckBox>(39, "CheckFlag")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(38, "CheckFlag")->isChecked());
  EXPECT_EQ(child<QLabel>(37, "LabelNo")->text(), QStringLiteral("37")) << "binder ran for the row";
  EXPECT_EQ(grid->panelForRow(0), nullptr);

  // Dragging the scroll bar away from the current record takes the nearest shown one along.
  grid->verticalScrollBar()->setValue(10);
  // With the scroll bar at 10, rows 10 to 13 are shown. The current row 39 is off screen, so the
  // nearest shown row, 13, becomes current.
  EXPECT_EQ(grid->topRow(), 10);
  EXPECT_EQ(grid->currentRow(), 13);
  EXPECT_EQ(shownName(10), QStringLiteral("項目10"));
}

TEST_F(CtrlGrid, KeysMoveTheCurrentRecord) {
  struct KeyCase {
    int start;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int expected;
  };
  // Page keys move by the panel count, 4: from 5 to 9, or from 5 to 1. Near the ends they stop at
  // 0 or 39 instead of leaving the range.
  const KeyCase cases[] = {
      {5, Qt::Key_Down, Qt::NoModifier, 6},      {5, Qt::Key_Up, Qt::NoModifier, 4},
      {0, Qt::Key_Up, Qt::NoModifier, 0},        {39, Qt::Key_Down, Qt::NoModifier, 39},
      {5, Qt::Key_PageDown, Qt::NoModifier, 9},  {5, Qt::Key_PageUp, Qt::NoModifier, 1},
      {2, Qt::Key_PageUp, Qt::NoModifier, 0},    {37, Qt::Key_PageDown, Qt::NoModifier, 39},
      {5, Qt::Key_End, Qt::ControlModifier, 39}, {20, Qt::Key_Home, Qt::ControlModifier, 0},
  };
  for (const auto& c : cases) {
    grid->setCurrentRow(c.start);
    QTest::keyClick(grid.get(), c.key, c.mods);
    EXPECT_EQ(grid->currentRow(), c.expected) << "start " << c.start << " key " << c.key;
    // Every key move also scrolls so the new current record has a panel.
    EXPECT_NE(grid->panelForRow(c.expected), nullptr) << "current record is on screen";
  }
}

TEST_F(CtrlGrid, ClickMakesAPanelCurrentAndDoubleClicksReachTheGrid) {
  // Registers the memo by object name, so its double clicks go to the grid; an unregistered edit
  // keeps its own.
  grid->addDoubleClickChild(QStringLiteral("MemoText"));
  QSignalSpy moved(grid.get(), &TDBCtrlGridSC::currentRowChanged);
  QSignalSpy dbl(grid.get(), &TDBCtrlGridSC::doubleClicked);

  clickCheck(2);
  EXPECT_EQ(grid->currentRow(), 2);
  ASSERT_EQ(moved.count(), 1);
  // The signal carries the new row first, then the old one. The old one is 0 here because nothing
  // had been made current before the click.
  EXPECT_EQ(moved.at(0).at(0).toInt(), 2);
  EXPECT_EQ(moved.at(0).at(1).toInt(), 0);

  struct DblCase {
    int row;
    const char* child;  // nullptr: the panel itself
    bool counts;
  };
  const DblCase cases[] = {
      {1, "LabelNo", true},    // labels are part of the panel's face
      {3, nullptr, true},      // the panel background
      {1, "EditName", false},  // an edit keeps its double click (word selection)
      {3, "MemoText", true},   // registered by the window
  };
  for (const auto& c : cases) {
    dbl.clear();
    QWidget* target = c.child ? grid->panelForRow(c.row)->findChild<QWidget*>(QLatin1String(c.child))
                              : grid->panelForRow(c.row);
    // A plain text edit receives mouse events on its viewport, so the double click is sent there.
    if (auto* pe = qobject_cast<QPlainTextEdit*>(target)) target = pe->viewport();
    QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(grid->currentRow(), c.row) << (c.child ? c.child : "panel");
    // An assertion, so the later at(0) is never read on an empty spy.
    ASSERT_EQ(dbl.count(), c.counts ? 1 : 0) << (c.child ? c.child : "panel");
    if (c.counts) {
      EXPECT_EQ(dbl.at(0).at(0).toInt(), c.row);
    }
  }
}

TEST_F(CtrlGrid, AClickKeepsTheFocusWhereTheControlTakesIt) {
  grid->show();
  // The memo's viewport takes no focus itself but hands it to the memo; a label takes none.
  auto* memo = child<QPlainTextEdit>(2, "MemoText");
  // Clicking the viewport makes the panel's record current, and the focus ends on the memo itself.
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(grid->currentRow(), 2);
  EXPECT_TRUE(memo->hasFocus());
  QTest::mouseClick(child<QWidget>(1, "LabelNo"), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(grid->currentRow(), 1);
  // A label accepts no focus, so the grid itself keeps it after the click.
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(CtrlGrid, EditsInAPanelReachTheRecordItShows) {
  grid->setCurrentRow(1);
  // A check box writes at once.
  clickCheck(1);
  // Row 1 is odd and starts as "True". The click toggles it, and the model reads false at once,
  // without leaving the box.
  EXPECT_FALSE(model->index(1, 1).data().toBool());
  EXPECT_EQ(grid->currentRow(), 1);

  // Text is written when the field is left.
  auto* name = child<QLineEdit>(2, "EditName");
  // Typing happens with row 2's field focused. The model keeps "項目2" until the focus moves to row
  // 3's field, which then writes "Renamed".
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Renamed");
  EXPECT_EQ(grid->currentRow(), 2) << "entering a panel's field makes its record current";
  EXPECT_EQ(modelText(2, 0), QStringLiteral("項目2"));
  child<QLineEdit>(3, "EditName")->setFocus();
  EXPECT_EQ(modelText(2, 0), QStringLiteral("Renamed"));
  EXPECT_EQ(modelText(3, 0), QStringLiteral("項目3"));

  // Text still being typed when the panels scroll goes to its own record, not the next one.
  auto* memo = child<QPlainTextEdit>(3, "MemoText");
  // The memo's text is set while it has the focus. The wheel then moves to row 4, writing the text
  // to row 3 first; row 4's panel shows its own "メモ4".
  memo->setFocus();
  memo->setPlainText(QStringLiteral("観察する"));
  wheel(memo->viewport(), -120);
  EXPECT_EQ(grid->currentRow(), 4);
  EXPECT_EQ(modelText(3, 2), QStringLiteral("観察する"));
  EXPECT_EQ(modelText(4, 2), QStringLiteral("メモ4"));
  EXPECT_EQ(child<QPlainTextEdit>(4, "MemoText")->toPlainText(), QStringLiteral("メモ4"));
  EXPECT_TRUE(child<QPlainTextEdit>(4, "MemoText")->hasFocus()) << "focus follows the record";

  // Rows arriving above while text is being typed: the text stays with its record.
  child<QPlainTextEdit>(4, "MemoText")->setPlainText(QStringLiteral("歩行練習"));
  // Inserting two rows at the top shifts record 4 to row 6. The typed "歩行練習" is written to row 6,
  // while row 4 now holds the old row 2's "メモ2".
  model->insertRows(0, 2);
  EXPECT_EQ(modelText(6, 2), QStringLiteral("歩行練習"));
  EXPECT_EQ(modelText(4, 2), QStringLiteral("メモ2"));
  EXPECT_EQ(grid->currentRow(), 6);
  EXPECT_EQ(child<QPlainTextEdit>(6, "MemoText")->toPlainText(), QStringLiteral("歩行練習"));
}

TEST_F(CtrlGrid, ShowsDataChangedBehindItsBack) {
  // Row 2 is on screen (rows 0 to 3) and row 30 is not. So the two changes cause exactly one new
  // bind.
  const int before = binds;
  model->setData(model->index(2, 0), QStringLiteral("外から"));
  model->setData(model->index(30, 0), QStringLiteral("見えない"));
  EXPECT_EQ(shownName(2), QStringLiteral("外から"));
  EXPECT_EQ(binds, before + 1) << "only the panel showing the changed row is bound again";
}

TEST_F(CtrlGrid, FollowsRowsInsertedRemovedAndMoved) {
  grid->setCurrentRow(5);
  QSignalSpy moved(grid.get(), &TDBCtrlGridSC::currentRowChanged);

  struct Step {
    const char* what;
    std::function<void(QStandardItemModel&)> op;
    QString currentName;
  };
  // Trace from current row 5 ("項目5"). An insert at 0 moves it to row 6, and an insert at 30
  // changes nothing. Removing row 6 drops "項目5", so "項目6", now at row 6, becomes current. Removing
  // rows 0 to 2 moves that record to row 3.
  const Step steps[] = {
      {"insert above keeps the record", [](auto& m) { m.insertRow(0, new QStandardItem(QStringLiteral("新"))); },
       QStringLiteral("項目5")},
      {"insert below keeps the record", [](auto& m) { m.insertRow(30); }, QStringLiteral("項目5")},
      {"remove the current record: the next one follows", [](auto& m) { m.removeRow(6); },
       QStringLiteral("項目6")},
      {"remove a block above", [](auto& m) { m.removeRows(0, 3); }, QStringLiteral("項目6")},
  };
  for (const auto& s : steps) {
    s.op(*model);
    const int cur = grid->currentRow();
    ASSERT_GE(cur, 0) << s.what;
    EXPECT_EQ(modelText(cur, 0), s.currentName) << s.what;
    EXPECT_EQ(shownName(cur), s.currentName) << s.what;
  }
  // At least once, since the row number changed on the first insert even though the record stayed.
  EXPECT_GE(moved.count(), 1);

  // Removing the last record while it is current: the one before takes over.
  grid->setCurrentRow(model->rowCount() - 1);
  const QString beforeLast = modelText(model->rowCount() - 2, 0);
  // Removing the current last row makes the one before it current, and its panel shows that
  // record's text.
  model->removeRow(model->rowCount() - 1);
  EXPECT_EQ(grid->currentRow(), model->rowCount() - 1);
  EXPECT_EQ(shownName(grid->currentRow()), beforeLast);
}

TEST(CtrlGridReset, ModelResetAnnouncesTheCurrentRecordAgain) {
  // A string list model re-reads like a query: every new list is a reset.
  QStringListModel model({"a", "b", "c", "d", "e"});
  TDBCtrlGridSC grid;
  grid.setRowCount(3);
  grid.setPanelFactory([](QWidget* p) {
    auto* e = new QLineEdit(p);
    e->setObjectName(QStringLiteral("EditName"));
  });
  grid.addMapping(QStringLiteral("EditName"), 0);
  grid.setModel(&model);
  grid.resize(200, 120);
  grid.show();
  const auto shown = [&](int row) {
    QWidget* p = grid.panelForRow(row);
    return p ? p->findChild<QLineEdit*>(QStringLiteral("EditName"))->text() : QStringLiteral("<not shown>");
  };
  grid.setCurrentRow(3);
  QSignalSpy moved(&grid, &TDBCtrlGridSC::currentRowChanged);

  // Five new strings keep row 3 valid, yet the signal fires once, because after a reset the row
  // may hold another record.
  model.setStringList({"v", "w", "x", "y", "z"});
  ASSERT_EQ(moved.count(), 1) << "same row number, but it may be another record now";
  EXPECT_EQ(grid.currentRow(), 3);
  EXPECT_EQ(shown(3), QStringLiteral("y"));

  // Fewer records than before: the position is clamped, every panel shows the new data.
  model.setStringList({"甲", "乙"});
  // Two records: row 3 is clamped to 1 and the top to 0. The third panel is hidden, and the scroll
  // bar has no range since all records fit.
  EXPECT_EQ(grid.currentRow(), 1);
  EXPECT_EQ(grid.topRow(), 0);
  EXPECT_EQ(shown(0), QStringLiteral("甲"));
  EXPECT_EQ(shown(1), QStringLiteral("乙"));
  EXPECT_FALSE(grid.panels().at(2)->isVisible());
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
}

TEST_F(CtrlGrid, EmptyModelShowsNoPanelsAndIgnoresInput) {
  grid->setCurrentRow(3);
  QSignalSpy moved(grid.get(), &TDBCtrlGridSC::currentRowChanged);
  QSignalSpy dbl(grid.get(), &TDBCtrlGridSC::doubleClicked);
  // clear() also drops the columns. The current row becomes −1 with a single change signal.
  model->clear();
  EXPECT_EQ(grid->currentRow(), -1);
  ASSERT_EQ(moved.count(), 1);
  EXPECT_EQ(moved.at(0).at(0).toInt(), -1);
  for (QWidget* p : grid->panels()) EXPECT_FALSE(p->isVisible());

  wheel(grid->viewport(), -120);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  grid->setCurrentRow(0);
  // On an empty model the wheel, the down key and even setCurrentRow(0) all leave the row at −1.
  EXPECT_EQ(grid->currentRow(), -1);
  // Windows tell "double click on an empty list" (new entry) from a double click on an entry.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  // The double click over the empty area is still reported, with row −1.
  ASSERT_EQ(dbl.count(), 1);
  EXPECT_EQ(dbl.at(0).at(0).toInt(), -1);

  // The first record arriving becomes current.
  model->setColumnCount(3);
  // Columns come back first, because clear() removed them and the mappings read columns 0 to 2.
  // The first appended row then becomes current on its own.
  model->appendRow({new QStandardItem(QStringLiteral("最初")), new QStandardItem, new QStandardItem});
  EXPECT_EQ(grid->currentRow(), 0);
  EXPECT_EQ(shownName(0), QStringLiteral("最初"));
}

TEST_F(CtrlGrid, FrozenGridShowsOnlyTheFinalState) {
  // While frozen, neither the 40 data changes nor the move bind any panel. endUpdate binds once to
  // the final data and the current row.
  grid->beginUpdate();
  const int before = binds;
  for (int r = 0; r < 40; ++r) model->setData(model->index(r, 0), QStringLiteral("行%1").arg(r));
  grid->setCurrentRow(20);
  EXPECT_EQ(binds, before);
  grid->endUpdate();
  EXPECT_EQ(grid->currentRow(), 20);
  EXPECT_EQ(shownName(20), QStringLiteral("行20"));
}

TEST_F(CtrlGrid, RowCountChangeKeepsTheGridHeight) {
  const int h = grid->viewport()->height();
  // The viewport height is kept and split over two panels, each h/2 high. Making row 10 current
  // then gives top = 10 − 2 + 1 = 9.
  grid->setRowCount(2);
  EXPECT_EQ(grid->panels().size(), 2);
  EXPECT_EQ(grid->currentPanelHeight(), h / 2);
  grid->setCurrentRow(10);
  EXPECT_EQ(grid->topRow(), 9);
  EXPECT_EQ(shownName(9), QStringLiteral("項目9"));
}

TEST(CtrlGridMoves, CurrentRecordFollowsMovedRows) {
  QStringListModel model({"a", "b", "c", "d", "e", "f"});
  TDBCtrlGridSC grid;
  grid.setRowCount(3);
  grid.setPanelFactory([](QWidget* p) {
    auto* e = new QLineEdit(p);
    e->setObjectName(QStringLiteral("EditName"));
  });
  grid.addMapping(QStringLiteral("EditName"), 0);
  grid.setModel(&model);
  grid.resize(200, 120);
  grid.show();
  grid.setCurrentRow(4);  // "e"
  // "e" moved from row 4 to row 0 stays current, so the current row follows it to 0.
  ASSERT_TRUE(model.moveRows(QModelIndex(), 4, 1, QModelIndex(), 0));
  EXPECT_EQ(grid.currentRow(), 0);
  EXPECT_EQ(grid.topRow(), 0);
  auto* shown = grid.currentPanel()->findChild<QLineEdit*>(QStringLiteral("EditName"));
  EXPECT_EQ(shown->text(), QStringLiteral("e"));
  // Rows 1 and 2 ("a", "b") go to the end, giving e, c, d, f, a, b. Row 0 is still "e" and
  // current, and row 1 now shows "c".
  ASSERT_TRUE(model.moveRows(QModelIndex(), 1, 2, QModelIndex(), 6));  // "a","b" to the end
  EXPECT_EQ(grid.currentRow(), 0);
  EXPECT_EQ(grid.panelForRow(1)->findChild<QLineEdit*>(QStringLiteral("EditName"))->text(),
            QStringLiteral("c"));
}
