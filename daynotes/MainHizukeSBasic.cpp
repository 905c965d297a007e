/*
 * Builds the common list window: the title panel, the card Panel1 holding the headings and the
 * grid, and empty layouts for the windows built on it. The grid makes each row panel through the
 * factory and fills it for a record through the binder, both reading the work table of the
 * window's own data module. FormShow runs PrepareData and then LoadData, and binds the grid to the
 * work table's current record the first time only.
 */
#include "daynotes/MainHizukeSBasic.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

#include "common/MasterLook.h"
#include "common/SelectiveBackup.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "daynotes/DaynotesLook.h"
#include "daynotes/LM_HizukeSetsumei.h"
#include "platform/db/db.h"
#include "platform/ui/dialogs.h"

namespace lumera {

using ui::Dialogs;

namespace {

constexpr int kMargin = 6;
// One width for the 選択 heading and each tick box, so the heading sits over the tick column.
constexpr int kTickW = 44;

// A control of a panel that shows its record's value without a background of its own, so that
// the panel's colour (the current record's) shows through.
void seeThrough(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  w->setPalette(pal);
  w->setAutoFillBackground(false);
}

}  // namespace

// The data module is a child of the window, so it is deleted with it; it is created before
// buildWindow, whose lambdas read its work table.
TFormHizukeSMainteBasic::TFormHizukeSMainteBasic(const QStringList& Arguments, bool Ticks, int Rows, int RowHeight,
                                                 QWidget* parent)
    : TMasterWindow(TProgram::Daynotes, Arguments, parent) {
  // FormCreate: the window's own data module.
  dm_ = new TLMCHizukeS(this);
  buildWindow(Ticks, Rows, RowHeight);
}

TFormHizukeSMainteBasic::~TFormHizukeSMainteBasic() = default;

int TFormHizukeSMainteBasic::EntryCount() const { return dm_->WK_HizukeSetsumei()->rowCount(); }

void TFormHizukeSMainteBasic::buildWindow(bool Ticks, int Rows, int RowHeight) {
  look::PaintWindow(this);
  PanelTitle->setColor(look::kNavy);
  SetProgramIcon(daynotes::ProgramIcon());
  SetTitle(QStringLiteral("日付説明マスタメンテナンス"));

  Panel1 = look::Card(QStringLiteral("Panel1"), this);
  Label3 = look::ColumnHeading(QStringLiteral("Label3"), QStringLiteral("名  称"), Panel1);
  auto* heads = new QHBoxLayout;
  heads->setSpacing(0);
  // The same left margin as each row panel's layout, so the headings line up with the tick box and
  // the text below them.
  heads->setContentsMargins(kMargin + 4, 0, 0, 0);
  if (Ticks) {
    LabelSelect = look::ColumnHeading(QStringLiteral("LabelSelect"), QStringLiteral("選択"), Panel1);
    LabelSelect->setFixedWidth(kTickW);
    heads->addWidget(LabelSelect);
  }
  heads->addWidget(Label3, 1);

  DBCtrlGridSC1 = new TDBCtrlGridSC(Panel1);
  DBCtrlGridSC1->setObjectName(QStringLiteral("DBCtrlGridSC1"));
  DBCtrlGridSC1->setRowCount(Rows);
  DBCtrlGridSC1->setPanelHeight(RowHeight);
  DBCtrlGridSC1->setSelectedColor(look::kCurrentRow);
  // Runs once for each row panel of the grid; with Ticks the panel gets a tick box before the name
  // field.
  DBCtrlGridSC1->setPanelFactory([this, Ticks](QWidget* panel) {
    auto* lay = new QHBoxLayout(panel);
    lay->setContentsMargins(kMargin + 4, 0, kMargin, 0);
    lay->setSpacing(0);
    if (Ticks) {
      auto* tick = new TTickBox(panel);
      tick->setObjectName(QStringLiteral("DBCheckBoxSelect"));
      tick->setFixedWidth(kTickW);
      connect(tick, &QCheckBox::clicked, this, [this, tick] {
        const int row = DBCtrlGridSC1->rowOfWidget(tick);
        // A negative row, a panel with no record, is ignored.
        if (row < 0) return;
        // The data source edits at once: the click is the record's new value.
        if (!dm_->WK_HizukeSetsumei()->SetChecked(row, tick->tick())) {
          Dialogs::error(this, QStringLiteral("選択更新エラー") + QStringLiteral("\n") + dm_->WK_HizukeSetsumei()->ErrMsg);
          // The write failed: the box goes back to the stored value so what is shown matches the
          // record.
          tick->setTick(dm_->WK_HizukeSetsumei()->Checked(row));
          return;
        }
        // Reached only after the new value was stored.
        TickClicked(row);
      });
      lay->addWidget(tick);
    }
    auto* e = new QLineEdit(panel);
    e->setObjectName(QStringLiteral("DBEditName"));
    // The field only shows the text: no editing, no focus and an arrow cursor, so the grid keeps
    // the focus; a double click on it still reaches the grid through addDoubleClickChild.
    e->setReadOnly(true);
    e->setFrame(false);
    e->setCursor(Qt::ArrowCursor);
    e->setFocusPolicy(Qt::NoFocus);
    seeThrough(e);
    lay->addWidget(e, 1);
  });
  // Fills a panel for a record: cursor position 0 shows the start of a long text, and the tick is
  // set only where the factory made one (findChild gives null otherwise).
  DBCtrlGridSC1->setPanelBinder([this](QWidget* panel, int row) {
    WorkTableModel* model = dm_->WK_HizukeSetsumei();
    if (auto* e = panel->findChild<QLineEdit*>(QStringLiteral("DBEditName"))) {
      e->setText(model->Value(row, QStringLiteral("説明")).toString());
      e->setCursorPosition(0);
    }
    if (auto* tick = panel->findChild<TTickBox*>(QStringLiteral("DBCheckBoxSelect"))) tick->setTick(model->Checked(row));
  });
  DBCtrlGridSC1->addDoubleClickChild(QStringLiteral("DBEditName"));
  // Exactly Rows panels high; example 15 rows of 29 give 435 plus twice the frame width.
  DBCtrlGridSC1->setFixedHeight(Rows * RowHeight + 2 * DBCtrlGridSC1->frameWidth());

  UnderList = new QHBoxLayout;
  UnderList->setSpacing(8);
  auto* p1 = new QVBoxLayout(Panel1);
  p1->setContentsMargins(10, 8, 10, 10);
  p1->setSpacing(4);
  p1->addLayout(heads);
  p1->addWidget(DBCtrlGridSC1);
  p1->addLayout(UnderList);
  p1->addStretch();

  SideLayout = new QVBoxLayout;
  SideLayout->setSpacing(10);
  BottomButtons = new QHBoxLayout;
  BottomButtons->setSpacing(8);
  BottomButtons->addStretch();
  BottomButtons->addWidget(BitBtnEnd);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(12);
  middle->addWidget(Panel1, 1);
  middle->addLayout(SideLayout);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 10, 12, 12);
  body->setSpacing(10);
  body->addLayout(middle, 1);
  body->addLayout(BottomButtons);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(PanelTitle);
  outer->addLayout(body, 1);
}

void TFormHizukeSMainteBasic::FormShow() {
  LabelDebug->hide();
  // The wait cursor is restored on both the normal and the exception path.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // A nonzero PrepareData becomes a db::Error with the window's ErrMsg, which skips LoadData and
    // the binding; the result of LoadData itself is not checked.
    if (PrepareData() != 0) throw db::Error(ErrMsg);
    setWindowTitle(QStringLiteral("Lumera ") + LabelTitle->text());
    LoadData();
    // bound_ keeps the grid from being bound to the current record again when the window is shown
    // a further time.
    if (!bound_) {
      bound_ = true;
      BindCurrentRecord(DBCtrlGridSC1, dm_->WK_HizukeSetsumei());
    }
    QApplication::restoreOverrideCursor();
  } catch (const std::exception& ex) {
    QApplication::restoreOverrideCursor();
    const auto* dbe = dynamic_cast<const db::Error*>(&ex);
    // A db::Error shows its own message; any other exception shows what() read as UTF-8.
    Dialogs::error(this, dbe ? dbe->message() : QString::fromUtf8(ex.what()));
  }
  // The grid gets the focus whether or not the load succeeded.
  DBCtrlGridSC1->setFocus();
}

}  // namespace lumera
