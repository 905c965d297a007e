/*
 * Builds the shared window of the care item screens: an item panel list on the left, a detail
 * panel list on the right, a heading row of buttons over each and a bottom row ending in the end
 * button. With Ticks, it uses fewer, smaller panels with a tick box before each, and a tick click
 * goes through OnTick to TickClicked with its row. FormShow runs PrepareData and then LoadData. It
 * then ties each change of the current item to KomokuDataChange, which reopens the detail query
 * for that item and passes the detail count to UpdateButtons. FreezeGrids and ReleaseGrids bracket
 * bulk changes.
 */
#include "itemwell/MainKomokuBasic.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

#include "common/SelectiveBackup.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "itemwell/ItemwellLook.h"
#include "itemwell/LM_Komoku.h"
#include "platform/db/db.h"
#include "platform/ui/dialogs.h"

namespace lumera {

using ui::Dialogs;

namespace {

// The maintenance layout has 16 item panels of 30 pixels and 9 detail panels of 53; gridHeight
// turns these into fixed grid heights, e.g. 16 × 30 = 480 plus both frames.
constexpr int kKomokuRows = 16;
constexpr int kKomokuRowH = 30;
constexpr int kShosaiRows = 9;
constexpr int kShosaiRowH = 53;
// The selection windows: fewer panels with a tick before each, so that the folder panel above
// them fits a 768-pixel screen.
constexpr int kSelectKomokuRows = 13;
constexpr int kSelectKomokuRowH = 31;
constexpr int kSelectShosaiRows = 8;
constexpr int kSelectShosaiRowH = 50;
// The tick column and its 選択 heading share this width, so the headings stay over the boxes.
constexpr int kTickW = 40;
// The detail panel's columns: name, picture, patient text, staff text.
constexpr int kMargin = 6;
// Spacing between detail columns; the grid width below counts four of these gaps.
constexpr int kGap = 4;
constexpr int kNameW = 132;
constexpr int kImageW = 48;
constexpr int kTextW = 180;

// A null field shows as an empty text.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A control of a panel that shows its record's value without a frame or a background of its
// own, so that the panel's colour (the current record's) shows through.
void seeThrough(QWidget* w) {
  // A transparent Base colour lets the panel's own colour, the highlight of the current record,
  // show behind the text.
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  w->setPalette(pal);
  w->setAutoFillBackground(false);
}

// A read-only memo with no frame, no scroll bars and no document margin fills its fixed width. The
// arrow cursor keeps it from looking editable inside a list.
QPlainTextEdit* panelMemo(const QString& name, int width, QWidget* panel) {
  auto* m = new QPlainTextEdit(panel);
  m->setObjectName(name);
  m->setReadOnly(true);
  m->setFrameShape(QFrame::NoFrame);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m->setFixedWidth(width);
  m->document()->setDocumentMargin(0);
  m->viewport()->setCursor(Qt::ArrowCursor);
  QFont f = m->font();
  f.setPointSizeF(9);
  m->setFont(f);
  seeThrough(m);
  seeThrough(m->viewport());
  return m;
}

// setPlainText is called only when the text differs, so rebinding an unchanged row leaves the
// document alone. The tooltip shows the full text where the memo clips it. A missing child is
// skipped.
void setMemo(QWidget* panel, const char* name, const QString& value) {
  if (auto* m = panel->findChild<QPlainTextEdit*>(QString::fromUtf8(name))) {
    if (m->toPlainText() != value) m->setPlainText(value);
    m->setToolTip(value);
  }
}

// A tick before a panel's texts; a click goes to the window.
void addTick(QHBoxLayout* lay, QWidget* panel, const QString& name, TFormKomokuBasic* owner, bool shosai) {
  // The row is not captured here: OnTick asks the grid for the panel's row at click time, since
  // the binder gives a panel its row each time it binds.
  auto* tick = new TTickBox(panel);
  tick->setObjectName(name);
  tick->setFixedWidth(kTickW);
  QObject::connect(tick, &QCheckBox::clicked, owner, [owner, tick, shosai] { owner->OnTick(shosai, tick); });
  lay->addWidget(tick);
}

void bindTick(QWidget* panel, const char* name, WorkTableModel* model, int row) {
  // Panels without a tick, the maintenance layout, are skipped; otherwise the box follows the
  // model's Checked flag for the row.
  if (auto* tick = panel->findChild<TTickBox*>(QString::fromUtf8(name))) tick->setTick(model->Checked(row));
}

// The detail panels: name, picture, the two texts, and the hidden numbers; with an owner, a tick
// before them.
void setupShosaiGrid(TDBCtrlGridSC* grid, WorkTableModel* model, int rows, int rowH, TFormKomokuBasic* owner) {
  // The detail model is captured once by the binder, so this grid always shows the data module's
  // detail query.
  grid->setRowCount(rows);
  grid->setPanelHeight(rowH);
  grid->setSelectedColor(itemwell::kCurrentRow);
  grid->setPanelFactory([owner](QWidget* panel) {
    auto* lay = new QHBoxLayout(panel);
    lay->setContentsMargins(kMargin, 0, kMargin, 0);
    lay->setSpacing(kGap);
    if (owner) addTick(lay, panel, QStringLiteral("DBCheckBoxShosaiSelect"), owner, true);
    lay->addWidget(panelMemo(QStringLiteral("DBMemoMeisho"), kNameW, panel));
    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("DBImage1"));
    image->setFixedWidth(kImageW);
    image->setAlignment(Qt::AlignCenter);
    lay->addWidget(image);
    lay->addWidget(panelMemo(QStringLiteral("DBMemoKanja"), kTextW, panel));
    lay->addWidget(panelMemo(QStringLiteral("DBMemoShokuin"), kTextW, panel));
    lay->addStretch();
    // The detail number and display order ride along in each panel but are never shown.
    for (const char* hidden : {"DBEditShosaiNO", "DBEditDispNO"}) {
      auto* e = new QLineEdit(panel);
      e->setObjectName(QString::fromUtf8(hidden));
      e->setReadOnly(true);
      e->hide();
    }
  });
  grid->setPanelBinder([model, rowH](QWidget* panel, int row) {
    bindTick(panel, "DBCheckBoxShosaiSelect", model, row);
    setMemo(panel, "DBMemoMeisho", text(model->Value(row, QStringLiteral("詳細名称"))));
    setMemo(panel, "DBMemoKanja", text(model->Value(row, QStringLiteral("患者向"))));
    setMemo(panel, "DBMemoShokuin", text(model->Value(row, QStringLiteral("職員向"))));
    if (auto* e = panel->findChild<QLineEdit*>(QStringLiteral("DBEditShosaiNO")))
      e->setText(text(model->Value(row, QStringLiteral("詳細番号"))));
    if (auto* e = panel->findChild<QLineEdit*>(QStringLiteral("DBEditDispNO")))
      e->setText(text(model->Value(row, QStringLiteral("表示順"))));
    if (auto* image = panel->findChild<QLabel*>(QStringLiteral("DBImage1"))) {
      QPixmap pm;
      const QByteArray bytes = model->Value(row, QStringLiteral("GazoWK2")).toByteArray();
      // A picture is scaled down only when it is wider than 48 or taller than the panel less 4,
      // e.g. 49 pixels in a 53-pixel panel. Smaller ones keep their size, and unreadable or empty
      // bytes give an empty pixmap that clears the label.
      if (!bytes.isEmpty() && pm.loadFromData(bytes) && (pm.width() > kImageW || pm.height() > rowH - 4))
        pm = pm.scaled(kImageW, rowH - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      image->setPixmap(pm);
      image->setToolTip(text(model->Value(row, QStringLiteral("画像番号1"))));
    }
  });
  // Double clicks on these visible children count as double clicks on the grid; the hidden number
  // edits are not listed.
  for (const char* child : {"DBMemoMeisho", "DBImage1", "DBMemoKanja", "DBMemoShokuin"})
    grid->addDoubleClickChild(QString::fromUtf8(child));
}

// For example, 9 detail panels of 53 pixels give 477 plus the frame on both sides.
int gridHeight(TDBCtrlGridSC* grid, int rows, int rowH) { return rows * rowH + 2 * grid->frameWidth(); }

// A panel's heading with a row of buttons under it and a place to its right as high as both.
QGridLayout* headingRow(QLabel* heading, QHBoxLayout* buttons, QHBoxLayout* side) {
  auto* g = new QGridLayout;
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(6);
  g->setVerticalSpacing(2);
  buttons->setSpacing(6);
  side->setSpacing(6);
  g->addWidget(heading, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
  g->addLayout(buttons, 1, 0);
  g->addLayout(side, 0, 1, 2, 1);
  g->setColumnStretch(0, 1);
  return g;
}

}  // namespace

void TFormKomokuBasic::SetupKomokuGrid(TDBCtrlGridSC* Grid, int Rows, int RowHeight, TFormKomokuBasic* Owner) {
  Grid->setRowCount(Rows);
  Grid->setPanelHeight(RowHeight);
  Grid->setSelectedColor(itemwell::kCurrentRow);
  Grid->setPanelFactory([Owner](QWidget* panel) {
    auto* lay = new QHBoxLayout(panel);
    lay->setContentsMargins(kMargin + 2, 0, kMargin, 0);
    lay->setSpacing(0);
    if (Owner) addTick(lay, panel, QStringLiteral("DBCheckBoxKamokuSelect"), Owner, false);
    auto* e = new QLineEdit(panel);
    e->setObjectName(QStringLiteral("DBEditKomokuName"));
    e->setReadOnly(true);
    e->setFrame(false);
    e->setCursor(Qt::ArrowCursor);
    seeThrough(e);
    lay->addWidget(e);
  });
  // The model is read from the grid at each bind, so the item grid shows whatever model is set on
  // it later. Without one, nothing is filled in.
  Grid->setPanelBinder([Grid](QWidget* panel, int row) {
    auto* model = qobject_cast<WorkTableModel*>(Grid->model());
    if (model) bindTick(panel, "DBCheckBoxKamokuSelect", model, row);
    if (auto* e = panel->findChild<QLineEdit*>(QStringLiteral("DBEditKomokuName")); e && model) {
      e->setText(text(model->Value(row, QStringLiteral("項目名称"))));
      // Long item names are shown from their start rather than their end.
      e->setCursorPosition(0);
    }
  });
  Grid->addDoubleClickChild(QStringLiteral("DBEditKomokuName"));
  Grid->setFixedHeight(gridHeight(Grid, Rows, RowHeight));
}

// A click from anything but a tick box, or from a widget the grid holds in no row, is ignored.
void TFormKomokuBasic::OnTick(bool Shosai, QWidget* Box) {
  auto* tick = qobject_cast<TTickBox*>(Box);
  TDBCtrlGridSC* grid = Shosai ? DBCtrlGridShosai : DBCtrlGridSCKomoku;
  const int row = grid->rowOfWidget(Box);
  if (!tick || row < 0) return;
  TickClicked(Shosai, row, tick->tick());
}

TFormKomokuBasic::TFormKomokuBasic(const QStringList& Arguments, QWidget* parent, bool Ticks)
    : TMasterWindow(TProgram::Itemwell, Arguments, parent) {
  // FormCreate: the window's own data module.
  dm_ = new TLMCKomoku(this);
  buildWindow(Ticks);
}

TFormKomokuBasic::~TFormKomokuBasic() = default;

void TFormKomokuBasic::buildWindow(bool Ticks) {
  itemwell::PaintWindow(this);
  PanelTitle->setColor(itemwell::kNavy);
  SetProgramIcon(itemwell::ProgramIcon());

  // ---- items ----
  Panel1 = itemwell::Card(QStringLiteral("Panel1"), this);
  Label1 = new QLabel(QStringLiteral("項目"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont heading = Label1->font();
  heading.setBold(true);
  // Both panel headings use this bold font at 1.2 times the normal size.
  heading.setPointSizeF(heading.pointSizeF() * 1.2);
  Label1->setFont(heading);
  Label3 = itemwell::ColumnHeading(QStringLiteral("Label3"), QStringLiteral("名  称"), Panel1);
  Label3->setContentsMargins(kMargin + 4, 0, 0, 0);
  DBCtrlGridSCKomoku = new TDBCtrlGridSC(Panel1);
  DBCtrlGridSCKomoku->setObjectName(QStringLiteral("DBCtrlGridSCKomoku"));
  SetupKomokuGrid(DBCtrlGridSCKomoku, Ticks ? kSelectKomokuRows : kKomokuRows,
                  Ticks ? kSelectKomokuRowH : kKomokuRowH, Ticks ? this : nullptr);
  KomokuButtons = new QHBoxLayout;
  KomokuSide = new QHBoxLayout;
  auto* p1 = new QVBoxLayout(Panel1);
  p1->setContentsMargins(10, 8, 10, 10);
  p1->setSpacing(4);
  p1->addLayout(headingRow(Label1, KomokuButtons, KomokuSide));
  p1->addSpacing(4);
  if (Ticks) {
    LabelBackpu1 = itemwell::ColumnHeading(QStringLiteral("LabelBackpu1"), QStringLiteral("選択"), Panel1);
    LabelBackpu1->setFixedWidth(kTickW);
    // In the tick layout the indent moves from Label3 to the heading row, so the 選択 heading leads.
    Label3->setContentsMargins(0, 0, 0, 0);
    auto* heads1 = new QHBoxLayout;
    heads1->setContentsMargins(kMargin + 4, 0, 0, 0);
    heads1->setSpacing(0);
    heads1->addWidget(LabelBackpu1);
    heads1->addWidget(Label3, 1);
    p1->addLayout(heads1);
  } else {
    p1->addWidget(Label3);
  }
  p1->addWidget(DBCtrlGridSCKomoku);

  // ---- details ----
  Panel2 = itemwell::Card(QStringLiteral("Panel2"), this);
  Label2 = new QLabel(QStringLiteral("詳細"), Panel2);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(heading);
  Label5 = itemwell::ColumnHeading(QStringLiteral("Label5"), QStringLiteral("名称"), Panel2);
  Label6 = itemwell::ColumnHeading(QStringLiteral("Label6"), QStringLiteral("画像"), Panel2);
  Label7 = itemwell::ColumnHeading(QStringLiteral("Label7"), QStringLiteral("患者向け"), Panel2);
  Label8 = itemwell::ColumnHeading(QStringLiteral("Label8"), QStringLiteral("職員向け"), Panel2);
  Label5->setFixedWidth(kNameW);
  Label6->setFixedWidth(kImageW);
  Label6->setAlignment(Qt::AlignCenter);
  Label7->setFixedWidth(kTextW);
  Label8->setFixedWidth(kTextW);
  DBCtrlGridShosai = new TDBCtrlGridSC(Panel2);
  DBCtrlGridShosai->setObjectName(QStringLiteral("DBCtrlGridShosai"));
  const int shosaiRows = Ticks ? kSelectShosaiRows : kShosaiRows;
  const int shosaiRowH = Ticks ? kSelectShosaiRowH : kShosaiRowH;
  setupShosaiGrid(DBCtrlGridShosai, dm_->Q_KShosai(), shosaiRows, shosaiRowH, Ticks ? this : nullptr);
  DBCtrlGridShosai->setFixedHeight(gridHeight(DBCtrlGridShosai, shosaiRows, shosaiRowH));
  // Without ticks the panel content is 12 + 132 + 48 + 360 + 16 = 568 pixels; ticks add 44. The
  // scroll bar and both frames come on top.
  DBCtrlGridShosai->setFixedWidth((Ticks ? kTickW + kGap : 0) + kMargin * 2 + kNameW + kImageW + 2 * kTextW + 4 * kGap +
                                  DBCtrlGridShosai->verticalScrollBar()->sizeHint().width() +
                                  2 * DBCtrlGridShosai->frameWidth());
  ShosaiButtons = new QHBoxLayout;
  ShosaiSide = new QHBoxLayout;
  auto* heads = new QHBoxLayout;
  // The frame width is added so the column headings line up with the columns inside the grid's
  // frame.
  heads->setContentsMargins(kMargin + DBCtrlGridShosai->frameWidth(), 0, 0, 0);
  heads->setSpacing(kGap);
  if (Ticks) {
    LabelBackpu2 = itemwell::ColumnHeading(QStringLiteral("LabelBackpu2"), QStringLiteral("選択"), Panel2);
    LabelBackpu2->setFixedWidth(kTickW);
    heads->addWidget(LabelBackpu2);
  }
  for (QLabel* l : {Label5, Label6, Label7, Label8}) heads->addWidget(l);
  heads->addStretch();
  auto* p2 = new QVBoxLayout(Panel2);
  p2->setContentsMargins(10, 8, 10, 10);
  p2->setSpacing(4);
  p2->addLayout(headingRow(Label2, ShosaiButtons, ShosaiSide));
  p2->addSpacing(4);
  p2->addLayout(heads);
  p2->addWidget(DBCtrlGridShosai);

  // ---- the window ----
  BottomButtons = new QHBoxLayout;
  BottomButtons->setSpacing(8);
  BottomButtons->addStretch();
  BottomButtons->addWidget(BitBtnEnd);

  auto* panels = new QHBoxLayout;
  panels->setSpacing(12);
  // The item panel takes any spare width; the detail panel keeps its fixed width.
  panels->addWidget(Panel1, 1);
  panels->addWidget(Panel2, 0);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 10, 12, 12);
  body->setSpacing(10);
  body->addLayout(panels, 1);
  body->addLayout(BottomButtons);
  Body = body;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(PanelTitle);
  outer->addLayout(body, 1);
  setFixedSize(994, 727);
}

void TFormKomokuBasic::FormShow() {
  LabelDebug->hide();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // A failed PrepareData becomes a db::Error carrying ErrMsg, handled by the catch below like
    // any other exception.
    if (PrepareData() != 0) throw db::Error(ErrMsg);
    setWindowTitle(QStringLiteral("Lumera ") + LabelTitle->text());
    LoadData();
    AttachKomokuDataChange();
    // bound_ makes the current-record binding happen once, however often the window is shown.
    if (!bound_) {
      bound_ = true;
      BindCurrentRecord(DBCtrlGridShosai, dm_->Q_KShosai());
      BindCurrentRecord(DBCtrlGridSCKomoku, dm_->WK_Komoku());
    }
    QApplication::restoreOverrideCursor();
  } catch (const std::exception& ex) {
    // The wait cursor is restored on both paths before any error dialog opens. A db::Error shows
    // its message, other exceptions their what() text.
    QApplication::restoreOverrideCursor();
    const auto* dbe = dynamic_cast<const db::Error*>(&ex);
    Dialogs::error(this, dbe ? dbe->message() : QString::fromUtf8(ex.what()));
  }
  // Focus goes to the item list even after an error.
  DBCtrlGridSCKomoku->setFocus();
}

void TFormKomokuBasic::AttachKomokuDataChange() {
  // The stored connection keeps repeated calls from connecting twice. Detach clears it so a later
  // attach connects again.
  if (afterScroll_) return;
  afterScroll_ = connect(dm_->WK_Komoku(), &WorkTableModel::currentRowChanged, this, [this] { KomokuDataChange(); });
}

void TFormKomokuBasic::DetachKomokuDataChange() {
  disconnect(afterScroll_);
  afterScroll_ = {};
}

void TFormKomokuBasic::KomokuDataChange() {
  try {
    if (!dm_->WK_Komoku()->IsOpen() || !dm_->Q_KShosai()->IsOpen()) return;
    // Pending edits in the detail grid are submitted before its query is reopened for another
    // item.
    DBCtrlGridShosai->submit();
    const int item = CurrentKomokuNO();
    // An empty or missing item number reads as 0, so no detail query is opened.
    if (item <= 0) return;
    // OpenShosaiOf gives the detail count or a negative value on failure, e.g. 3 details lead to
    // UpdateButtons(1, 3); an item is current here, hence the item count of 1.
    const int n = dm_->OpenShosaiOf(item);
    if (n < 0) {
      Dialogs::error(this, dm_->ErrMsg);
      return;
    }
    UpdateButtons(1, n);
  } catch (const std::exception& ex) {
    Dialogs::error(this, QString::fromUtf8(ex.what()));
  }
}

int TFormKomokuBasic::CurrentKomokuNO() const {
  return dm_->WK_Komoku()->CurrentValue(QStringLiteral("項目番号")).toInt();
}

int TFormKomokuBasic::CurrentShosaiNO() const {
  return dm_->Q_KShosai()->CurrentValue(QStringLiteral("詳細番号")).toInt();
}

void TFormKomokuBasic::FreezeGrids() {
  // Each FreezeGrids needs a matching ReleaseGrids, which ends the updates in reverse order.
  DBCtrlGridSCKomoku->beginUpdate();
  DBCtrlGridShosai->beginUpdate();
}

void TFormKomokuBasic::ReleaseGrids() {
  DBCtrlGridShosai->endUpdate();
  DBCtrlGridSCKomoku->endUpdate();
}

}  // namespace lumera
