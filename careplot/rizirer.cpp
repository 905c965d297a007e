/*
 * Runs the window that edits one patient's nursing care plan of four weeks with seven days each.
 * The constructor builds a header card, a strip of seven day columns for the shown week, and a
 * grid of row panels. When the plan module LMKK_ can be created, it also makes two models on the
 * module's connection: rows_ for the plan rows and header_ for the plan-wide fields. open() loads
 * a plan as new ("0"), stored ("1") or copied ("2"), then binds week 1. Changing the week first
 * commits what was typed for the old days, then maps the same panel widgets to the new days. Save
 * and close write everything back through SetWKKKtoOrg; a plan saved elsewhere in the meantime
 * goes to resolveStaleSave.
 */
#include "careplot/rizirer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "careplot/CareplotWidgets.h"
#include "careplot/PlanWork.h"
#include "careplot/DateBatch.h"
#include "careplot/UpdateInfoInput.h"
#include "careplot/rizirerShared.h"
#include "careplot/dadaM.h"
#include "common/CommonFunc.h"
#include "common/Install.h"
#include "common/LMKangoRizirer.h"
#include "common/LM_Kanja.h"
#include "common/PlanDates.h"
#include "common/comDir.h"
#include "common/dbctrlgridSC.h"
#include "platform/sys/desktop.h"
#include "platform/text/sjis.h"
#include "platform/ui/CheckDatePicker.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/inputmethod.h"
#include "platform/ui/windows.h"

namespace lumera {

using careplot::TDBMemo;
using namespace careplot::editor;
using ui::Dialogs;

namespace {

// Base colour that bindPanel gives the fields of a protected row, and of every row when the plan
// is open read only.
const QColor kProtectedColor(240, 251, 245);
const QColor kWindowColor(0xE9, 0xF2, 0xF8);

// Tooltip for each of the seven date pickers in the week strip.
const QString kDateHint = QStringLiteral("日付を入力/有効にする時はチェックボックスをチェックします。") +
                          QStringLiteral("\r\n") + QStringLiteral("無効にする時はチェックしないでください。");

// Builds the name of a per-day header field from a base name and a plan day number, e.g. base "日付"
// with d = 9 gives "日付9".
QString dayField(const char* base, int d) { return QString::fromUtf8(base) + QString::number(d); }

// Caption for the header grid, right aligned so it sits against the field to its right.
QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

}  // namespace

// Builds every widget even when a folder or the plan module is missing. A missing folder is
// reported at once. A module error is kept and only shown when a plan is loaded. The models and
// their signal connections exist only when the module was made.
Tkeikaku_form::Tkeikaku_form(TC_DB* Masters, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      masters_(Masters) {
  setObjectName(QStringLiteral("keikaku_form"));
  setWindowTitle(QStringLiteral("Lumera ") + QStringLiteral("看護計画表"));
  setFont(careplot::ProportionalFont());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kWindowColor);
  setPalette(pal);
  setAutoFillBackground(true);

  // Folders first: a missing one is reported, the window is made all the same.
  {
    TLCDir dir;
    // Either folder lookup failing shows dir.ErrMsg. The other folder may then stay empty, which
    // BitBtnHelpClick and the pictures must live with.
    if (dir.GetImageDir(imageDir_) != 0 || dir.GetManualDir(manualDir_) != 0) Dialogs::error(this, dir.ErrMsg);
  }
  try {
    // A db::Error here leaves LMKK_ null, so rows_ and header_ are never made. LoadWeekInfo then
    // shows lmkkError_, and the button handlers return early on the null pointers.
    LMKK_ = std::make_unique<TLMKK>();
  } catch (const db::Error& e) {
    lmkkError_ = e.message();
  }

  // ---- the plan's header: patient, path name, doctor, nurse, and the window's buttons ----
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("PanelHead"));
  card->setFrameShape(QFrame::StyledPanel);
  QPalette cardPal = card->palette();
  cardPal.setColor(QPalette::Window, Qt::white);
  card->setPalette(cardPal);
  card->setAutoFillBackground(true);

  // Widths for the longest texts the fields hold: ten full-width characters for a name.
  KouNO = readOnlyEdit(QStringLiteral("KouNO"), card);
  KouNO->setFixedWidth(96);
  DBEditKanjaName = readOnlyEdit(QStringLiteral("DBEditKanjaName"), card);
  DBEditKanjaName->setFixedWidth(170);
  DBEditSetsumei = new QLineEdit(card);
  DBEditSetsumei->setObjectName(QStringLiteral("DBEditSetsumei"));
  careplot::LimitBytes(DBEditSetsumei, 60);
  DBEditDoctor = new QLineEdit(card);
  DBEditDoctor->setObjectName(QStringLiteral("DBEditDoctor"));
  // Doctor and nurse take 20, the same length that SetKanjaInfo cuts the master's names to with
  // sjisLeft, so loaded and typed values keep one limit.
  careplot::LimitBytes(DBEditDoctor, 20);
  DBEditDoctor->setFixedWidth(132);
  DBEditNurse = new QLineEdit(card);
  DBEditNurse->setObjectName(QStringLiteral("DBEditNurse"));
  careplot::LimitBytes(DBEditNurse, 20);
  DBEditNurse->setFixedWidth(132);
  BitBtnUpdInfo = button(QStringLiteral("BitBtnUpdInfo"), QStringLiteral("入退院/更新情報"), card);
  BitBtnDateBatch = button(QStringLiteral("BitBtnDateBatch"), QStringLiteral("日付一括設定"), card);
  BitBtnDateBatch->setToolTip(QStringLiteral("基準日（入院日・手術日など）から第1日～第28日の日付をまとめて設定します"));
  // With auto-default off, these buttons never take Enter from the header fields; Enter stays with
  // Save, the default button.
  for (QPushButton* b : {BitBtnUpdInfo, BitBtnDateBatch}) b->setAutoDefault(false);

  auto* headGrid = new QGridLayout(card);
  headGrid->setContentsMargins(10, 5, 10, 5);
  headGrid->setHorizontalSpacing(8);
  headGrid->setVerticalSpacing(4);
  headGrid->addWidget(fieldLabel(QStringLiteral("患者番号"), card), 0, 0);
  headGrid->addWidget(KouNO, 0, 1);
  headGrid->addWidget(fieldLabel(QStringLiteral("患者名"), card), 0, 2);
  headGrid->addWidget(DBEditKanjaName, 0, 3);
  headGrid->addWidget(fieldLabel(QStringLiteral("医師"), card), 0, 4);
  headGrid->addWidget(DBEditDoctor, 0, 5);
  headGrid->addWidget(fieldLabel(QStringLiteral("看護師"), card), 0, 6);
  headGrid->addWidget(DBEditNurse, 0, 7);
  headGrid->addWidget(fieldLabel(QStringLiteral("パス名"), card), 1, 0);
  // The path name spans columns 1 to 5, under patient number, name and doctor.
  headGrid->addWidget(DBEditSetsumei, 1, 1, 1, 5);
  auto* headButtons = new QHBoxLayout;
  headButtons->setSpacing(4);
  headButtons->addWidget(BitBtnUpdInfo);
  headButtons->addWidget(BitBtnDateBatch);
  headGrid->addLayout(headButtons, 1, 6, 1, 3);
  // Only column 8 stretches, so extra width goes beyond the buttons instead of widening the
  // fixed-width fields.
  headGrid->setColumnStretch(8, 1);

  BitBtnSave = button(QStringLiteral("BitBtnSave"), QStringLiteral("保存"), this);
  BitBtnSave->setDefault(true);
  BitBtnDel = button(QStringLiteral("BitBtnDel"), QStringLiteral("削除"), this);
  BitBtnEnd = button(QStringLiteral("BitBtnEnd"), QStringLiteral("終了"), this);
  BitBtnHelp = button(QStringLiteral("BitBtnHelp"), QStringLiteral(" ヘルプ"), this);
  for (QPushButton* b : {BitBtnSave, BitBtnDel, BitBtnEnd, BitBtnHelp}) b->setMinimumWidth(84);
  careplot::SetCaptionColor(BitBtnSave, QColor(0x0B, 0x5C, 0x2E));
  careplot::SetCaptionColor(BitBtnDel, QColor(0xA0, 0x1E, 0x1E));
  auto* buttons = new QGridLayout;
  buttons->setSpacing(4);
  buttons->addWidget(BitBtnSave, 0, 0);
  buttons->addWidget(BitBtnEnd, 0, 1);
  buttons->addWidget(BitBtnDel, 1, 0);
  buttons->addWidget(BitBtnHelp, 1, 1);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(card, 1);
  top->addLayout(buttons);

  // ---- the week: selector, then dates, date explanations and staff memos of its seven days ----
  weekNO = new QComboBox(this);
  weekNO->setObjectName(QStringLiteral("weekNO"));
  // Editable but NoInsert: a week can be typed, yet typed text never becomes a new item.
  // weekNOChange checks that it is 1 to 4.
  weekNO->setEditable(true);
  weekNO->setInsertPolicy(QComboBox::NoInsert);
  weekNO->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
  weekNO->setFixedWidth(52);
  careplot::RoomyListRows(weekNO);
  BitBtnBefore = button(QStringLiteral("BitBtnBefore"), QStringLiteral("前"), this);
  BitBtnNext = button(QStringLiteral("BitBtnNext"), QStringLiteral("後"), this);
  BitBtnBefore->setAutoDefault(false);
  BitBtnNext->setAutoDefault(false);
  BitBtnBefore->setFixedWidth(44);
  BitBtnNext->setFixedWidth(44);
  auto* weekLabel = new QLabel(QStringLiteral("週目"), this);
  auto* weekBar = new QHBoxLayout;
  weekBar->setSpacing(6);
  weekBar->addWidget(BitBtnBefore);
  weekBar->addWidget(weekNO);
  weekBar->addWidget(weekLabel);
  weekBar->addWidget(BitBtnNext);
  weekBar->addSpacing(16);
  auto* weekNote = new QLabel(QStringLiteral("1週＝7日、全4週（28日）"), this);
  careplot::SetCaptionColor(weekNote, QColor(0x5B, 0x67, 0x75));
  weekBar->addWidget(weekNote);
  weekBar->addStretch();

  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("PanelWeek"));
  // Same width as the item column plus seven day columns of a grid panel, so each day's controls
  // stand above its panel column.
  strip->setFixedSize(kItemW + 7 * kDayW, kStripH);
  // Caption, top and height of the strip's three rows. They match the geometry given below to the
  // pickers (20, 24), the explanation boxes (46, 24) and the staff memos (72, 46).
  const struct {
    const char* text;
    int y;
    int h;
  } rowLabels[] = {{"日付", 20, 24}, {"日付説明", 46, 24}, {"職員向メモ", 72, 46}};
  for (const auto& r : rowLabels) {
    auto* l = new QLabel(QString::fromUtf8(r.text), strip);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setGeometry(0, r.y, kItemW - 8, r.h);
  }
  // The patient memo row is built but hidden. Its memos are still filled by bindHeaderWeek and
  // written back by commitHeaderEdits.
  auto* kanjaMemoLabel = new QLabel(QStringLiteral("患者向メモ"), strip);
  kanjaMemoLabel->setObjectName(QStringLiteral("LabelKanjaMemo"));
  kanjaMemoLabel->hide();
  for (int n = 1; n <= 7; ++n) {
    // Day n of the shown week starts one day width per earlier day after the item column, e.g. n =
    // 3 gives x = kItemW + 2 × kDayW.
    const int x = kItemW + (n - 1) * kDayW;
    auto* day = new QLabel(strip);
    day->setObjectName(QStringLiteral("LabelDay%1").arg(n));
    day->setAlignment(Qt::AlignCenter);
    day->setGeometry(x, 0, kDayW, 18);
    careplot::SetCaptionColor(day, QColor(0x2B, 0x4C, 0x7E));
    LabelDay[n - 1] = day;

    auto* dtp = new ui::CheckDatePicker(strip);
    dtp->setObjectName(QStringLiteral("DTP%1").arg(n));
    dtp->setDisplayFormat(QStringLiteral("yy/M/d"));
    dtp->setToolTip(kDateHint);
    dtp->setChecked(false);
    dtp->setGeometry(x + 2, 20, kDayW - 4, 24);
    DTP[n - 1] = dtp;
    // n is captured by value, so each picker's handlers know their column. A click on the check
    // box goes to DTPClick, a typed date to DTPChange.
    connect(dtp, &ui::CheckDatePicker::clicked, this, [this, n] { DTPClick(n); });
    connect(dtp, &ui::CheckDatePicker::dateEdited, this, [this, n] { DTPChange(n); });

    auto* cb = new QComboBox(strip);
    cb->setObjectName(QStringLiteral("DBCB%1").arg(n));
    cb->setEditable(true);
    cb->setInsertPolicy(QComboBox::NoInsert);
    careplot::LimitBytes(cb->lineEdit(), 20);
    careplot::RoomyListRows(cb);
    cb->setGeometry(x + 2, 46, kDayW - 4, 24);
    DBCB[n - 1] = cb;
    // Choosing or finishing an explanation commits every header edit of the shown week, not only
    // this box.
    connect(cb, &QComboBox::activated, this, [this] { commitHeaderEdits(); });
    connect(cb->lineEdit(), &QLineEdit::editingFinished, this, [this] { commitHeaderEdits(); });

    auto* sm = new TDBMemo(strip);
    sm->setObjectName(QStringLiteral("DBShokuinMemo%1").arg(n));
    sm->setMaxChars(100);
    sm->setGeometry(x + 2, 72, kDayW - 4, 46);
    DBShokuinMemo[n - 1] = sm;
    connect(sm, &TDBMemo::editingFinished, this, [this] { commitHeaderEdits(); });

    auto* km = new TDBMemo(strip);
    km->setObjectName(QStringLiteral("DBKanjaMemo%1").arg(n));
    km->hide();
    DBKanjaMemo[n - 1] = km;
  }

  // ---- the rows: one panel per plan row ----
  DBCtrlGrid1 = new TDBCtrlGridSC(this);
  DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
  DBCtrlGrid1->setFrameShape(QFrame::NoFrame);
  // The factory fills a panel with widgets once. The binder refreshes its colours, read-only state
  // and pictures each time the panel shows a row.
  DBCtrlGrid1->setPanelFactory([this](QWidget* panel) { buildPanel(panel); });
  DBCtrlGrid1->setPanelBinder([this](QWidget* panel, int row) { bindPanel(panel, row); });
  // Three panels per page while details are shown; BitBtnShosaiChangeVisible switches to 18 when
  // they are hidden.
  DBCtrlGrid1->setRowCount(3);
  DBCtrlGrid1->setSelectedColor(QColor(0xFF, 0xE9, 0xA8, 150));
  {
    QPalette gp = palette();
    // Each colour group's text colour is copied from the window explicitly, so the grid keeps the
    // window's text colour. Rows get a white base and a light alternate base.
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      gp.setColor(g, QPalette::WindowText, palette().color(g, QPalette::WindowText));
    gp.setColor(QPalette::Base, Qt::white);
    gp.setColor(QPalette::AlternateBase, QColor(0xF6, 0xF9, 0xFC));
    DBCtrlGrid1->setPalette(gp);
  }
  auto* gridFrame = new QFrame(this);
  gridFrame->setObjectName(QStringLiteral("PanelGrid"));
  gridFrame->setFrameShape(QFrame::Box);
  {
    // The box is drawn in the text colour: a soft one for the frame, which the grid inside
    // does not inherit (it takes the window's palette below).
    QPalette fp = gridFrame->palette();
    fp.setColor(QPalette::WindowText, QColor(0x9A, 0xAE, 0xC2));
    gridFrame->setPalette(fp);
  }
  auto* gridLay = new QVBoxLayout(gridFrame);
  gridLay->setContentsMargins(1, 1, 1, 1);
  gridLay->addWidget(DBCtrlGrid1);
  // The rows take the height the window has: the detail memos grow with their panels.
  DBCtrlGrid1->setMinimumHeight(kGridMinH);
  DBCtrlGrid1->setPanelHeight(kGridH / 3);
  DBCtrlGrid1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  // Fixed to the strip's width plus the vertical scroll bar, so the panel columns line up with the
  // strip above them.
  DBCtrlGrid1->setFixedWidth(kItemW + 7 * kDayW + DBCtrlGrid1->verticalScrollBar()->sizeHint().width());

  BitBtnShowShosaiEdit = button(QStringLiteral("BitBtnShowShosaiEdit"), QStringLiteral("詳細表示"), this);
  BitBtnHideShosaiEdit = button(QStringLiteral("BitBtnHideShosaiEdit"), QStringLiteral("詳細非表示"), this);
  for (QPushButton* b : {BitBtnShowShosaiEdit, BitBtnHideShosaiEdit}) b->setAutoDefault(false);

  // The plan column: header, week, strip, grid, column marks and operations share the plan's
  // width, the strip, grid and marks their left edge inside the grid's one-pixel frame. The
  // item choice and the print buttons stand on the right. Only the grid grows with the window,
  // so that a 1366 × 768 screen shows every control, and a 1280 pixels wide one too.
  auto* planArea = new QVBoxLayout;
  planArea->setSpacing(4);
  planArea->addLayout(top);
  planArea->addSpacing(2);
  planArea->addLayout(weekBar);
  auto* stripRow = new QHBoxLayout;
  stripRow->setContentsMargins(1, 0, 0, 0);
  stripRow->addWidget(strip);
  stripRow->addStretch();
  planArea->addLayout(stripRow);
  planArea->addWidget(gridFrame, 1, Qt::AlignLeft);
  planArea->addLayout(buildOperationBar());

  auto* side = new QVBoxLayout;
  side->setSpacing(6);
  side->addWidget(buildPrintBox());
  side->addWidget(buildItemPanel(), 1);

  // On a screen smaller than the window's least size the content scrolls inside the window
  // instead of running off the screen.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("PanelContent"));
  auto* outer = new QHBoxLayout(content);
  outer->setContentsMargins(8, 6, 8, 6);
  outer->setSpacing(8);
  outer->addLayout(planArea);
  // Stretch 1 on the side column sends spare width to the item panel, since the plan column has
  // fixed widths.
  outer->addLayout(side, 1);
  ScrollContent = new QScrollArea(this);
  ScrollContent->setObjectName(QStringLiteral("ScrollContent"));
  ScrollContent->setFrameShape(QFrame::NoFrame);
  ScrollContent->setWidgetResizable(true);
  ScrollContent->setWidget(content);
  ScrollContent->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(ScrollContent);
  // Sized before it is shown: the window is placed from the size it has then.
  fitToScreen();

  // ---- behaviour ----
  if (LMKK_) {
    // Both models share the module's connection, so they see the work tables it prepares.
    rows_ = new TPlanRowsModel(LMKK_->Connection(), this);
    header_ = new TPlanHeader(LMKK_->Connection(), this);
    DBCtrlGrid1->setModel(rows_);
    // Every store counts as a change once the window is on screen.
    auto count = [this] {
      if (shownOnce_) ++changeCount_;
    };
    connect(rows_, &TPlanRowsModel::stored, this, count);
    connect(header_, &TPlanHeader::stored, this, count);
    connect(rows_, &TPlanRowsModel::storeFailed, this, [this](const QString& m) {
      // The detail window reports its own failures.
      if (!detailWindowOpen_) Dialogs::error(this, m);
    });
    connect(header_, &TPlanHeader::storeFailed, this, [this](const QString& m) { Dialogs::error(this, m); });
    // Undo writes what it remembers into the current row at the remembered day: once the rows
    // have been read again or removed, that place may hold other content.
    auto undoOff = [this] {
      if (shownOnce_) SetUndoEnabled(false);
    };
    connect(rows_, &QAbstractItemModel::modelReset, this, undoOff);
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, undoOff);
  }
  // Picking from the list and typing both go to weekNOChange, which guards itself against being
  // entered twice.
  connect(weekNO, &QComboBox::activated, this, [this] { weekNOChange(); });
  connect(weekNO->lineEdit(), &QLineEdit::editingFinished, this, [this] { weekNOChange(); });
  connect(BitBtnNext, &QPushButton::clicked, this, [this] { BitBtnNextClick(); });
  connect(BitBtnBefore, &QPushButton::clicked, this, [this] { BitBtnBeforeClick(); });
  for (QLineEdit* e : {DBEditSetsumei, DBEditDoctor, DBEditNurse})
    connect(e, &QLineEdit::editingFinished, this, [this] { commitHeaderEdits(); });
  connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
  connect(BitBtnEnd, &QPushButton::clicked, this, [this] { BitBtnEndClick(); });
  connect(BitBtnDel, &QPushButton::clicked, this, [this] { BitBtnDelClick(); });
  connect(BitBtnUpdInfo, &QPushButton::clicked, this, [this] { BitBtnUpdInfoClick(); });
  connect(BitBtnDateBatch, &QPushButton::clicked, this, [this] { BitBtnDateBatchClick(); });
  connect(BitBtnHelp, &QPushButton::clicked, this, [this] { BitBtnHelpClick(); });
  connect(DBCtrlGrid1, &TDBCtrlGridSC::currentRowChanged, this, [this] {
    // Moving to another row disables undo, as its remembered place belongs to the previous row.
    if (shownOnce_) SetUndoEnabled(false);
  });
  // A double click on a panel opens the row editor.
  connect(DBCtrlGrid1, &TDBCtrlGridSC::doubleClicked, this, [this] { BitBtnEditGyoClick(); });
  connect(BitBtnShowShosaiEdit, &QPushButton::clicked, this, [this] { BitBtnShosaiChangeVisible(true); });
  connect(BitBtnHideShosaiEdit, &QPushButton::clicked, this, [this] { BitBtnShosaiChangeVisible(false); });

  // Tab moves path name → doctor → nurse, whatever the order they were made in.
  setTabOrder(DBEditSetsumei, DBEditDoctor);
  setTabOrder(DBEditDoctor, DBEditNurse);
}

// Deleting the grid removes it from the dialog's children, so the QWidget base does not delete it
// a second time.
Tkeikaku_form::~Tkeikaku_form() {
  // The panels hold edits for the model: they go before the model and the plan module.
  delete DBCtrlGrid1;
  DBCtrlGrid1 = nullptr;
}

// ---- panels -------------------------------------------------------------------------------------

void Tkeikaku_form::buildPanel(QWidget* panel) {
  // Read-only item name. Its "tag" property holds the column, 0 for the item and n for day n, for
  // the event filter that takes its clicks.
  auto* komoku = new QLineEdit(panel);
  komoku->setObjectName(QStringLiteral("DBEditKomoku"));
  komoku->setReadOnly(true);
  komoku->setGeometry(4, 1, kItemW - 8, kLineH - 2);
  QFont bold = komoku->font();
  bold.setBold(true);
  komoku->setFont(bold);
  komoku->setProperty("tag", 0);
  komoku->installEventFilter(this);
  komoku->setCursor(Qt::PointingHandCursor);

  // Sits below the item line; shown only together with the details.
  auto* protect = new QCheckBox(QStringLiteral("入力保護"), panel);
  protect->setObjectName(QStringLiteral("DBCheckBoxProtectInput"));
  protect->setGeometry(4, kLineH + 3, kItemW - 8, 22);

  auto* lk = new QLabel(QStringLiteral("患者向け") + QLatin1Char('\n') + QStringLiteral("詳細"), panel);
  lk->setObjectName(QStringLiteral("LabelShosaiKanjaMuke"));
  lk->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* ls = new QLabel(QStringLiteral("職員向け") + QLatin1Char('\n') + QStringLiteral("詳細"), panel);
  ls->setObjectName(QStringLiteral("LabelShosaiShokuinMuke"));
  ls->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* l : {lk, ls}) careplot::SetCaptionColor(l, QColor(0x4A, 0x5A, 0x6A));

  for (int n = 1; n <= 7; ++n) {
    const int x = kItemW + (n - 1) * kDayW;
    auto* label = new QLineEdit(panel);
    label->setObjectName(QStringLiteral("DBEdit%1").arg(n));
    label->setReadOnly(true);
    label->setGeometry(x + 2, 1, kDayW - 4, kLineH - 2);
    label->setProperty("tag", n);
    label->installEventFilter(this);
    label->setCursor(Qt::PointingHandCursor);

    // 30 × 30, the size picture() scales every image to.
    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("DBImage%1").arg(n));
    image->setGeometry(x + 2, kLineH + 3, 30, 30);
    image->setAlignment(Qt::AlignCenter);

    auto* km = new TDBMemo(panel);
    km->setObjectName(QStringLiteral("DBMemoK%1").arg(n));
    // Both detail memos of a day hold at most 160.
    km->setMaxBytes(160);
    auto* sm = new TDBMemo(panel);
    sm->setObjectName(QStringLiteral("DBMemoS%1").arg(n));
    sm->setMaxBytes(160);
    for (TDBMemo* m : {km, sm}) {
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      // A panel made after the details were hidden takes the current state, not the state of the
      // time the grid was built.
      m->setVisible(detailsShown_);
    }
  }
  for (QLabel* l : {lk, ls}) l->setVisible(detailsShown_);
  protect->setVisible(detailsShown_);
  panel->setProperty("planPanel", true);
  panel->installEventFilter(this);
  // Places the memos and their labels from the panel's current height; the same call serves later
  // size changes.
  layoutPanel(panel);
}

void Tkeikaku_form::layoutPanel(QWidget* panel) {
  // The two memos of a day share the panel's height below its first line.
  const int top = kLineH + 1;
  // Each memo gets half of what is left below the first line after a 5-pixel allowance, never
  // under 20. If top were 25 on a 200-pixel panel: (200 − 25 − 5) / 2 = 85.
  const int h = std::max(20, (panel->height() - top - 5) / 2);
  for (int n = 1; n <= 7; ++n) {
    const int x = kItemW + (n - 1) * kDayW;
    if (auto* km = panel->findChild<TDBMemo*>(QStringLiteral("DBMemoK%1").arg(n)))
      km->setGeometry(x + 35, top, kDayW - 37, h);
    if (auto* sm = panel->findChild<TDBMemo*>(QStringLiteral("DBMemoS%1").arg(n)))
      sm->setGeometry(x + 35, top + h + 3, kDayW - 37, h);
  }
  if (auto* lk = panel->findChild<QLabel*>(QStringLiteral("LabelShosaiKanjaMuke")))
    lk->setGeometry(kItemW - 62, top + std::max(26, (h - 30) / 2), 56, 30);
  if (auto* ls = panel->findChild<QLabel*>(QStringLiteral("LabelShosaiShokuinMuke")))
    ls->setGeometry(kItemW - 62, top + h + 3 + (h - 30) / 2, 56, 30);
}

void Tkeikaku_form::bindPanel(QWidget* panel, int row) {
  if (!rows_) return;
  // Uses the week the mappings were made for, not the combo text, which may hold a week not yet
  // accepted.
  const int w = boundWeek_;
  // Read only, every row is as a protected one: shown greyed, taking no input.
  const bool isProtected = readOnly_ || rows_->IsProtected(row);
  const QColor base = isProtected ? kProtectedColor : QColor(Qt::white);
  auto tint = [&](QWidget* wd) {
    if (!wd) return;
    QPalette p = wd->palette();
    // An equal palette is not set again, so rebinding the same row does not reapply a palette to
    // each widget.
    if (p.color(QPalette::Base) == base) return;
    p.setColor(QPalette::Base, base);
    wd->setPalette(p);
  };
  tint(panel->findChild<QLineEdit*>(QStringLiteral("DBEditKomoku")));
  // Only a read-only plan disables the box. A protected row keeps it enabled, so its protection
  // can be removed.
  if (auto* protect = panel->findChild<QCheckBox*>(QStringLiteral("DBCheckBoxProtectInput"))) protect->setEnabled(!readOnly_);
  for (int n = 1; n <= 7; ++n) {
    const int d = DayOf(w, n);
    tint(panel->findChild<QLineEdit*>(QStringLiteral("DBEdit%1").arg(n)));
    for (const QString& name : {QStringLiteral("DBMemoK%1").arg(n), QStringLiteral("DBMemoS%1").arg(n)}) {
      auto* m = panel->findChild<TDBMemo*>(name);
      if (!m) continue;
      // Protected memos take no input and lose their frame, which with the tint marks them greyed.
      m->setReadOnly(isProtected);
      m->setFrameShape(isProtected ? QFrame::NoFrame : QFrame::StyledPanel);
      tint(m);
    }
    if (auto* image = panel->findChild<QLabel*>(QStringLiteral("DBImage%1").arg(n))) {
      // The day's picture file name comes from its GazoNo column. An empty name or a picture that
      // does not load clears the label, and the tooltip shows the name, empty included.
      const QString file = rows_->Value(row, PlanCol::Day(d, PlanCol::GazoNo)).toString();
      const QPixmap pm = file.isEmpty() ? QPixmap() : picture(file);
      if (pm.isNull())
        image->clear();
      else
        image->setPixmap(pm);
      image->setToolTip(file);
    }
  }
}

// Pictures are cached by file name, and a failed load is cached as a null pixmap too, so a bad
// name is fetched only once. LoadWeekInfo empties the cache for each plan.
QPixmap Tkeikaku_form::picture(const QString& fileName) {
  auto it = pictures_.constFind(fileName);
  if (it != pictures_.constEnd()) return *it;
  QPixmap pm;
  if (LMKK_) {
    const QByteArray bytes = LMKK_->Picture(fileName);
    if (!bytes.isEmpty() && pm.loadFromData(bytes))
      pm = pm.scaled(30, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
      pm = QPixmap();
  }
  pictures_.insert(fileName, pm);
  return pm;
}

// Maps panel widgets by object name to model columns. Only the day columns depend on w, so after
// ChangeWeek the same widgets show days DayOf(w, 1…7).
void Tkeikaku_form::addGridMappings(int w) {
  DBCtrlGrid1->addMapping(QStringLiteral("DBEditKomoku"), PlanCol::Komoku);
  DBCtrlGrid1->addMapping(QStringLiteral("DBCheckBoxProtectInput"), PlanCol::Protect, "checked");
  for (int n = 1; n <= 7; ++n) {
    const int d = DayOf(w, n);
    DBCtrlGrid1->addMapping(QStringLiteral("DBEdit%1").arg(n), PlanCol::Day(d, PlanCol::GamenMeisho), "text");
    DBCtrlGrid1->addMapping(QStringLiteral("DBMemoK%1").arg(n), PlanCol::Day(d, PlanCol::KanjaMuke));
    DBCtrlGrid1->addMapping(QStringLiteral("DBMemoS%1").arg(n), PlanCol::Day(d, PlanCol::ShokuinMuke));
  }
}

// ---- opening ------------------------------------------------------------------------------------

int Tkeikaku_form::OpenNewPlan(const QString& KanjaCD) { return open(QStringLiteral("0"), KanjaCD, QString()); }

// readOnly_ is set before open(), so OpenOrgtoWKKK receives it and bindPanel greys every row.
int Tkeikaku_form::OpenPlan(const QString& KanjaCD, const QString& TableName, bool ReadOnly) {
  readOnly_ = ReadOnly;
  const int rc = open(QStringLiteral("1"), KanjaCD, TableName);
  // The window is switched to read only only when the plan loaded.
  if (rc == 0 && readOnly_) showReadOnly();
  return rc;
}

void Tkeikaku_form::showReadOnly() {
  setWindowTitle(windowTitle() + QStringLiteral("（読み取り専用）"));
  // Everything that changes the plan is disabled. Pointers that are null are skipped.
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtnSave, BitBtnDel, BitBtnUpdInfo, BitBtnDateBatch, B99, BitBtnUndo, BitBtnEditGyo,
                                                   BitBtnRowAdd, BitBtnRowAddUP, BitBtnRowDel, BitBtnRowDelAll, BitBtnRowMoveUp,
                                                   BitBtnRowMoveDown, BitBtnColAdd, BitBtnColDel})
    if (w) w->setEnabled(false);
  for (QPushButton* b : B)
    if (b) b->setEnabled(false);
  // What only changes the plan goes out of sight: its buttons' colours would look usable.
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtnSave, BitBtnDel, BitBtnRowDel, BitBtnRowDelAll, B99})
    if (w) w->hide();
  for (QPushButton* b : B)
    if (b) b->hide();

  // The day controls of the header strip are disabled and the header texts made read only, so
  // their text can still be selected.
  for (auto* w : DTP) w->setEnabled(false);
  for (auto* w : DBCB) w->setEnabled(false);
  for (auto* w : DBShokuinMemo) w->setEnabled(false);
  for (auto* w : DBKanjaMemo) w->setEnabled(false);
  for (QLineEdit* e : {DBEditSetsumei, DBEditDoctor, DBEditNurse}) e->setReadOnly(true);
}

// Returns whether the caller may go on. For a close that means closing; for a save, the return
// value is not used. Yes saves the edits as a new plan. No either closes without saving or reloads
// the stored plan, dropping the edits. Cancel keeps editing.
bool Tkeikaku_form::resolveStaleSave(bool closing) {
  const QString text =
      QStringLiteral("この看護計画は、開いた後に他の端末またはプログラムで保存されています。") + QStringLiteral("\r\r") +
      QStringLiteral("はい：入力した内容を新しい看護計画として保存します") + QLatin1Char('\r') +
      (closing ? QStringLiteral("いいえ：入力した内容を保存せずに閉じます")
               : QStringLiteral("いいえ：保存されている内容を読み直します（入力した内容は失われます）")) +
      QLatin1Char('\r') + QStringLiteral("キャンセル：保存せずに編集を続けます");
  const ui::Answer a = Dialogs::confirmWithCancel(this, text);
  if (a == ui::Answer::Cancel) return false;
  if (a == ui::Answer::No) {
    if (closing) return true;
    // The table name is taken before the reload, which opens the stored plan again by that name as
    // mode "1".
    const QString table = GetPlanTableName();
    planMode_ = QStringLiteral("1");
    if (LoadWeekInfo(table) != 0) return false;
    changeCount_ = 0;
    return true;
  }
  if (LMKK_->SaveAsNewPlan() != 0) {
    Dialogs::error(this, QStringLiteral("テーブル更新でエラー発生(SetWKKKtoOrg)：") + LMKK_->ErrMsg);
    return false;
  }
  planMode_ = QStringLiteral("1");
  changeCount_ = 0;
  // The plan now exists as a stored one, so it may be deleted.
  BitBtnDel->show();
  Dialogs::information(this, QStringLiteral("新しい看護計画 %1 として保存しました。").arg(LMKK_->TableID()));
  return true;
}

int Tkeikaku_form::OpenCopyPlan(const QString& KanjaCD, const QString& TableName) {
  return open(QStringLiteral("2"), KanjaCD, TableName);
}

QString Tkeikaku_form::GetPlanTableName() const { return LMKK_ ? LMKK_->GetHeaderTableName() : QString(); }

int Tkeikaku_form::open(const QString& Mode, const QString& KanjaCD, const QString& TableName) {
  kanjaCD_ = KanjaCD;
  planMode_ = Mode;
  // A stored plan starts unchanged. A new or copied one starts at 1, so closing always offers to
  // save it.
  changeCount_ = Mode == QLatin1String("1") ? 0 : 1;
  try {
    // Order matters: the explanation lists are filled before LoadWeekInfo binds week 1 into the
    // boxes. SetKanjaInfo needs the loaded header it writes into. The first item button's tag then
    // selects the item shown.
    resetDisplay();
    KouNO->setText(KanjaCD);
    // Deleting is offered only for a stored plan.
    BitBtnDel->setVisible(Mode == QLatin1String("1"));
    SetHizukeSetsumeiList();
    if (LoadWeekInfo(TableName) != 0) return -1;
    SetKanjaInfo();
    SetKomokuButtons();
    serviceDISP(B[0]->property("tag").toInt());
    return 0;
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
    return -1;
  }
}

// Puts the week controls back to week 1 with unchecked pickers, and the detail buttons to the
// state in which details are shown.
void Tkeikaku_form::resetDisplay() {
  const QDate today = QDate::currentDate();
  for (ui::CheckDatePicker* p : DTP) {
    p->setDate(today);
    p->setChecked(false);
  }
  weekNO->setCurrentIndex(0);
  weekNO->setEditText(QStringLiteral("1"));
  setWeekButtons(1);
  BitBtnShowShosaiEdit->hide();
  BitBtnHideShosaiEdit->show();
}

void Tkeikaku_form::SetHizukeSetsumeiList() {
  for (QComboBox* cb : DBCB) cb->clear();
  if (!masters_) return;
  db::Rows r;
  if (masters_->Q_HizukeSetsumei(r) != 0) {
    Dialogs::plain(this, QStringLiteral("例外発生：") + masters_->ErrMsg);
    return;
  }
  // A missing "説明" column gives an empty item per master row instead of failing.
  const int c = r.column(QStringLiteral("説明"));
  QStringList items;
  for (int i = 0; i < r.size(); ++i) items << (c < 0 ? QString() : r.value(i, c).toString());
  for (QComboBox* cb : DBCB) {
    cb->addItems(items);
    // No explanation is preselected: index −1 and empty text leave each day blank until
    // bindHeaderWeek fills it.
    cb->setCurrentIndex(-1);
    cb->setEditText(QString());
  }
}

int Tkeikaku_form::LoadWeekInfo(const QString& TableName) {
  const QString prefix = QStringLiteral("週間情報表示エラー：") + QLatin1Char('\n');
  if (!LMKK_) {
    Dialogs::error(this, prefix + lmkkError_);
    return -1;
  }
  try {
    int rc;
    // New plans start from the patient code; copies and stored plans are found by the table ID
    // taken from the name.
    if (planMode_ == QLatin1String("0"))
      rc = LMKK_->NewWKKK(kanjaCD_);
    else if (planMode_ == QLatin1String("2"))
      rc = LMKK_->CopyOrgtoWKKK(kanjaCD_, TableIDFromName(TableName));
    else
      rc = LMKK_->OpenOrgtoWKKK(TableIDFromName(TableName), readOnly_);
    if (rc != 0) {
      Dialogs::error(this, prefix + LMKK_->ErrMsg);
      return -1;
    }
    // Rows and header are read only after the module has made the work tables they come from.
    if (rows_->Load() != 0) {
      Dialogs::error(this, prefix + rows_->ErrMsg);
      return -1;
    }
    if (header_->Load() != 0) {
      Dialogs::error(this, prefix + header_->ErrMsg);
      return -1;
    }
    // Both picture caches are emptied, as the new plan's file names may point to other images.
    pictures_.clear();
    LMKK_->ClearPictures();
    showHeaderFields();
    boundWeek_ = 0;  // nothing bound yet: the first binding commits nothing
    if (ChangeWeek(1) != 0) return -1;
    return 0;
  } catch (const std::exception& e) {
    Dialogs::plain(this, QStringLiteral("例外発生：") + exceptionText(e));
    return -1;
  }
}

void Tkeikaku_form::SetKanjaInfo() {
  std::unique_ptr<TLMCKanja> kanja;
  QString err;
  try {
    kanja = std::make_unique<TLMCKanja>();
  } catch (const db::Error& e) {
    err = e.message();
  }
  // Two failure causes share one message: the patient object could not be made (err from the
  // exception), or the patient was not found (err from its ErrMsg).
  if (!kanja || kanja->FindKanja(kanjaCD_) != 0) {
    if (kanja) err = kanja->ErrMsg;
    Dialogs::error(this, QStringLiteral("該当する患者データがありません") + QStringLiteral("\r\r") + err);
    return;
  }
  if (LMKK_->SetKanjaName(kanja->GetShimei()) != 0) Dialogs::error(this, LMKK_->ErrMsg);
  // Only a new or copied plan takes doctor and nurse from the patient master; a stored plan keeps
  // its own.
  if (planMode_ != QLatin1String("1")) {
    // The patient master allows longer names than the plan header holds.
    header_->SetValues({{QStringLiteral("医師名"), text::sjisLeft(kanja->GetDoctor(), 20)},
                        {QStringLiteral("ＮＳ名"), text::sjisLeft(kanja->GetNurse(), 20)}});
  }
  // Read again so the name the module stored shows in the header fields.
  if (header_->Load() != 0) Dialogs::error(this, header_->ErrMsg);
  showHeaderFields();
}

void Tkeikaku_form::showHeaderFields() {
  DBEditKanjaName->setText(header_->KanjaName());
  DBEditSetsumei->setText(header_->Text(QStringLiteral("説明")));
  DBEditDoctor->setText(header_->Text(QStringLiteral("医師名")));
  DBEditNurse->setText(header_->Text(QStringLiteral("ＮＳ名")));
  // Cursor at 0 shows the beginning of texts longer than their field.
  for (QLineEdit* e : {DBEditSetsumei, DBEditDoctor, DBEditNurse}) e->setCursorPosition(0);
}

// ---- weeks --------------------------------------------------------------------------------------

bool Tkeikaku_form::shownWeek(int* w) const {
  bool ok = false;
  *w = weekNO->currentText().trimmed().toInt(&ok);
  return ok;
}

void Tkeikaku_form::setWeekButtons(int w) {
  // Week 1 disables "前", week 4 disables "後".
  BitBtnNext->setEnabled(w < 4);
  BitBtnBefore->setEnabled(w > 1);
}

int Tkeikaku_form::ChangeWeek(int w) {
  // Out-of-range weeks and a window without models are refused, which leaves the week shown
  // unchanged.
  if (w < 1 || w > 4 || !rows_) return -1;
  try {
    // What was typed for the days now shown belongs to them, not to the days that come.
    if (boundWeek_ >= 1) commitHeaderEdits();
    DBCtrlGrid1->beginUpdate();
    DBCtrlGrid1->clearMappings();
    // Set before the mappings are added, so the binder, which reads boundWeek_, colours and fills
    // the panels for the new week.
    boundWeek_ = w;
    addGridMappings(w);
    DBCtrlGrid1->endUpdate();
    bindHeaderWeek(w);
    ShowWeekDates();
    return 0;
  } catch (const std::exception& e) {
    // The grid is unfrozen even when remapping throws, or it would stay without repaints.
    DBCtrlGrid1->endUpdate();
    Dialogs::error(this, exceptionText(e));
    return -1;
  }
}

void Tkeikaku_form::bindHeaderWeek(int w) {
  for (int n = 1; n <= 7; ++n) {
    const int d = DayOf(w, n);
    // The column captions show the plan day, e.g. week 2, column 1 is "第8日" if DayOf counts on
    // from week 1.
    LabelDay[n - 1]->setText(QStringLiteral("第%1日").arg(d));
    QComboBox* cb = DBCB[n - 1];
    // Index −1 first, so the text comes from the header field rather than from the selected list
    // item.
    cb->setCurrentIndex(-1);
    cb->setEditText(header_->Text(dayField("日付説明", d)));
    DBShokuinMemo[n - 1]->setText(header_->Text(dayField("職員向メモ", d)));
    DBKanjaMemo[n - 1]->setText(header_->Text(dayField("患者向メモ", d)));
  }
}

void Tkeikaku_form::ShowWeekDates() {
  if (!header_ || boundWeek_ < 1) return;
  try {
    for (int n = 1; n <= 7; ++n) {
      const QString f = dayField("日付", DayOf(boundWeek_, n));
      ui::CheckDatePicker* p = DTP[n - 1];
      // A null date means the day has none: the picker shows today, unchecked, until the user
      // checks it.
      if (header_->Value(f).isNull()) {
        p->setDate(QDate::currentDate());
        p->setChecked(false);
      } else {
        const QDate d = header_->Date(f);
        // A stored date that cannot be read shows as day zero of the date system.
        p->setDate(d.isValid() ? d : db::ZeroDate());
        p->setChecked(true);
      }
    }
  } catch (const std::exception& e) {
    Dialogs::plain(this, QStringLiteral("例外発生：") + exceptionText(e));
  }
}

void Tkeikaku_form::weekNOChange() {
  // A reentry guard: the error dialog and the focus change can finish editing again and call back
  // here.
  if (checkingWeek_) return;
  checkingWeek_ = true;
  int w = 0;
  const bool ok = shownWeek(&w);
  // An invalid week leaves the combo text as typed and the bound week as it was.
  if (!ok || w < 1 || w > 4) {
    Dialogs::error(this, QStringLiteral("週数指定が不正です。1～4の数字を入力してください"));
    weekNO->setFocus();
    checkingWeek_ = false;
    return;
  }
  setWeekButtons(w);
  // Typing the week already shown does not rebind the grid.
  if (w != boundWeek_) ChangeWeek(w);
  SetUndoEnabled(false);
  checkingWeek_ = false;
}

void Tkeikaku_form::BitBtnNextClick() {
  int w = 0;
  if (!shownWeek(&w)) {
    Dialogs::error(this, kWeekError);
    return;
  }
  // The enabled state of the buttons keeps w within 2 to 4 here. If ChangeWeek still fails, the
  // combo keeps its old week.
  ++w;
  setWeekButtons(w);
  if (ChangeWeek(w) == 0) {
    weekNO->setCurrentIndex(w - 1);
    weekNO->setEditText(QString::number(w));
    SetUndoEnabled(false);
  }
}

void Tkeikaku_form::BitBtnBeforeClick() {
  int w = 0;
  if (!shownWeek(&w)) {
    Dialogs::error(this, kWeekError);
    return;
  }
  // As in BitBtnNextClick, but one week back; "前" is disabled on week 1.
  --w;
  setWeekButtons(w);
  if (ChangeWeek(w) == 0) {
    weekNO->setCurrentIndex(w - 1);
    weekNO->setEditText(QString::number(w));
    SetUndoEnabled(false);
  }
}

void Tkeikaku_form::DTPClick(int n) {
  int w = 0;
  if (!shownWeek(&w) || w < 1 || w > 4) {
    Dialogs::error(this, kWeekError);
    return;
  }
  ui::CheckDatePicker* p = DTP[n - 1];
  // A checked picker stores its date. An unchecked one stores a null value, which ShowWeekDates
  // reads as no date.
  header_->SetValue(dayField("日付", DayOf(w, n)), p->isChecked() ? QVariant(p->date()) : QVariant());
}

void Tkeikaku_form::DTPChange(int n) {
  int w = 0;
  if (!shownWeek(&w) || w < 1 || w > 4) {
    Dialogs::error(this, kWeekError);
    return;
  }
  // A typed date is stored for the day of the week in the combo.
  header_->SetValue(dayField("日付", DayOf(w, n)), DTP[n - 1]->date());
}

// ---- details --------------------------------------------------------------------------------------

void Tkeikaku_form::BitBtnShosaiChangeVisible(bool Show) {
  detailsShown_ = Show;
  DBCtrlGrid1->beginUpdate();
  // Hiding the details makes the panels lower, so 18 rows fit where 3 did.
  DBCtrlGrid1->setRowCount(Show ? 3 : 18);
  // Only panels that already exist are changed here; later ones follow detailsShown_ in
  // buildPanel.
  for (QWidget* panel : DBCtrlGrid1->panels()) {
    for (int n = 1; n <= 7; ++n)
      for (const QString& name : {QStringLiteral("DBMemoK%1").arg(n), QStringLiteral("DBMemoS%1").arg(n)})
        if (auto* m = panel->findChild<TDBMemo*>(name)) m->setVisible(Show);
    for (const char* name : {"LabelShosaiKanjaMuke", "LabelShosaiShokuinMuke", "DBCheckBoxProtectInput"})
      if (auto* w = panel->findChild<QWidget*>(QString::fromUtf8(name))) w->setVisible(Show);
  }
  DBCtrlGrid1->endUpdate();
  BitBtnShowShosaiEdit->setVisible(!Show);
  BitBtnHideShosaiEdit->setVisible(Show);
}

// ---- header edits ---------------------------------------------------------------------------------

bool Tkeikaku_form::commitHeaderEdits() {
  // Nothing is bound before the first ChangeWeek, so there is nothing to commit and the call
  // succeeds.
  if (!header_ || boundWeek_ < 1) return true;
  // One SetValues for the three header texts and the 21 day fields of the shown week (7 days × 3),
  // so they are stored together.
  QVariantMap m;
  m.insert(QStringLiteral("説明"), DBEditSetsumei->text());
  m.insert(QStringLiteral("医師名"), DBEditDoctor->text());
  m.insert(QStringLiteral("ＮＳ名"), DBEditNurse->text());
  for (int n = 1; n <= 7; ++n) {
    const int d = DayOf(boundWeek_, n);
    m.insert(dayField("日付説明", d), DBCB[n - 1]->currentText());
    m.insert(dayField("職員向メモ", d), DBShokuinMemo[n - 1]->toPlainText());
    m.insert(dayField("患者向メモ", d), DBKanjaMemo[n - 1]->toPlainText());
  }
  return header_->SetValues(m);
}

bool Tkeikaku_form::storePendingEdits() {
  if (!rows_) return false;
  bool failed = false;
  // The temporary connection notes a row store failure during the grid's submit. It is
  // disconnected before returning, since the lambda refers to a local.
  auto c = connect(rows_, &TPlanRowsModel::storeFailed, this, [&failed] { failed = true; });
  DBCtrlGrid1->submit();
  disconnect(c);
  if (!commitHeaderEdits()) failed = true;
  return !failed;
}

// ---- save, close, delete, update information -------------------------------------------------------

int Tkeikaku_form::CheckPathName() {
  try {
    // Stores first, so the check reads the stored path name and not only the field.
    if (!storePendingEdits()) return -1;
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
    return -1;
  }
  // A path name made only of spaces counts as empty.
  if (header_->Text(QStringLiteral("説明")).trimmed().isEmpty()) {
    Dialogs::error(this, QStringLiteral("パス名を入力してください"));
    DBEditSetsumei->setFocus();
    return -1;
  }
  return 0;
}

void Tkeikaku_form::BitBtnSaveClick() {
  if (!LMKK_) return;
  // The grid stays still while the plan is written, and shows it again before any message.
  bool frozen = true;
  DBCtrlGrid1->beginUpdate();
  auto resume = [&] {
    if (frozen) DBCtrlGrid1->endUpdate();
    frozen = false;
  };
  try {
    if (CheckPathName() != 0) {
      resume();
      return;
    }
    resume();
    // The grid is already unfrozen before the question, so a No simply returns.
    if (Dialogs::confirm(this, QStringLiteral("画面の内容で保存します。よろしいですか？")) != ui::Answer::Yes) return;
    // The save passes over every row.
    SetUndoEnabled(false);
    int w = 0;
    if (!shownWeek(&w)) {
      Dialogs::error(this, kWeekError);
      return;
    }
    DBCtrlGrid1->beginUpdate();
    frozen = true;
    const int rc = LMKK_->SetWKKKtoOrg();
    resume();
    // A failure because of a save made elsewhere goes to resolveStaleSave instead of the error
    // message.
    if (rc != 0 && LMKK_->StaleSave()) {
      resolveStaleSave(false);
      return;
    }
    if (rc != 0) {
      Dialogs::error(this, QStringLiteral("テーブル更新でエラー発生(SetWKKKtoOrg)：") + LMKK_->ErrMsg);
    } else {
      Dialogs::information(this, QStringLiteral("看護計画を更新しました。"));
      changeCount_ = 0;
      BitBtnDel->show();
    }
    planMode_ = QStringLiteral("1");
  } catch (const std::exception& e) {
    resume();
    Dialogs::error(this, exceptionText(e));
  }
}

// close() on a dialog goes through its close event to reject(), where FormClose decides whether to
// save.
void Tkeikaku_form::BitBtnEndClick() { close(); }

// Returns whether the window may close. Without module or models, or read only, it closes at once.
// Otherwise an unchanged plan closes without a question.
bool Tkeikaku_form::FormClose() {
  if (!LMKK_ || !rows_ || readOnly_) return true;
  try {
    storePendingEdits();
    if (changeCount_ <= 0) return true;
    const ui::Answer a =
        Dialogs::confirmWithCancel(this, QStringLiteral("文書は更新されています。保存しますか？"));
    // Cancel keeps the window open; No closes and drops the changes.
    if (a == ui::Answer::Cancel) return false;
    if (a == ui::Answer::No) return true;
    if (CheckPathName() != 0) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DBCtrlGrid1->beginUpdate();
    // Ends the grid freeze and the wait cursor together, before any message is shown.
    auto restore = [this] {
      DBCtrlGrid1->endUpdate();
      QApplication::restoreOverrideCursor();
    };
    int w = 0;
    if (!shownWeek(&w)) {
      restore();
      Dialogs::error(this, kWeekError);
      return false;
    }
    if (LMKK_->SetWKKKtoOrg() != 0) {
      restore();
      if (LMKK_->StaleSave()) return resolveStaleSave(true);
      Dialogs::error(this, LMKK_->ErrMsg);
      return false;
    }
    planMode_ = QStringLiteral("1");
    restore();
    return true;
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
    // After an exception the window is still allowed to close.
    return true;
  }
}

void Tkeikaku_form::reject() {
  // Guards against a second close request while FormClose's questions are open.
  if (closing_) return;
  closing_ = true;
  // What the nurse still composes in a field is what she sees there: it belongs to the save.
  ui::CommitOpenComposition();
  const bool mayClose = FormClose();
  closing_ = false;
  if (mayClose) QDialog::reject();
}

void Tkeikaku_form::BitBtnDelClick() {
  if (!LMKK_) return;
  if (Dialogs::confirm(this, QStringLiteral("看護計画表を削除します。よろしいですか？")) != ui::Answer::Yes) return;
  try {
    if (LMKK_->DeleteOrg() != 0) {
      Dialogs::error(this, QStringLiteral("看護計画表 削除エラー:") + LMKK_->ErrMsg);
      return;
    }
    Dialogs::information(this, QStringLiteral("看護計画を削除しました"));
    // Reset before closing, so FormClose does not offer to save the deleted plan.
    changeCount_ = 0;
    close();
  } catch (const std::exception& e) {
    Dialogs::error(this, QStringLiteral("例外発生：") + exceptionText(e));
  }
}

void Tkeikaku_form::BitBtnUpdInfoClick() {
  if (!header_) return;
  TFormUpdateInfoInput dialog(this);
  // The dialog starts from the plan mode and the update, creation, admission and discharge fields
  // of the header; on acceptance its values are stored in one call.
  TUpdateInfo info;
  info.PlanMode = planMode_;
  info.KoshinSha = header_->Text(QStringLiteral("更新者名"));
  info.KoshinBi = header_->Date(QStringLiteral("更新日"));
  info.SakuseiSha = header_->Text(QStringLiteral("作成者名"));
  info.SakuseiBi = header_->Date(QStringLiteral("作成日"));
  info.NyuinBi = header_->Date(QStringLiteral("入院日"));
  info.TaiinYoteiBi = header_->Date(QStringLiteral("退院予定日"));
  info.TaiinBi = header_->Date(QStringLiteral("退院日"));
  dialog.SetInfo(info);
  if (dialog.exec() != QDialog::Accepted) return;
  header_->SetValues(dialog.HeaderValues());
}

void Tkeikaku_form::BitBtnDateBatchClick() {
  if (!header_ || boundWeek_ < 1) return;
  // What is typed for the days shown is part of the plan the dialog starts from.
  if (!commitHeaderEdits()) return;
  TFormDateBatch dialog(this);
  // The explanation lists hold the master's texts, as the day columns offer them.
  QStringList explanations;
  // All seven boxes hold the same master list, so the first one's items serve.
  for (int i = 0; i < DBCB[0]->count(); ++i) explanations << DBCB[0]->itemText(i);
  dialog.SetPlan(header_->Values(), explanations);
  if (dialog.exec() != QDialog::Accepted) return;
  // One store: the days move together and count as one change.
  if (!header_->SetValues(PlanDateValues(dialog.Setting(), header_->Values()))) return;
  // The days may have changed for the shown week too, so its texts and dates are shown again.
  bindHeaderWeek(boundWeek_);
  ShowWeekDates();
}

void Tkeikaku_form::BitBtnHelpClick() {
  // The desktop says nothing useful when it cannot open the page, and neither do we. An
  // installation made before the manual was part of the programs has none in its Manual folder;
  // the copy shipped with the programs serves until the next set-up puts one there.
  QString page = manualDir_ + QStringLiteral("index.html");
  // The manual in the Manual folder comes first; the copy shipped with the programs is used only
  // when that page does not exist.
  if (!QFileInfo::exists(page) && !ShippedManualDir().isEmpty()) page = ShippedManualDir() + QStringLiteral("/index.html");
  sys::openWithDesktop(page);
}

void Tkeikaku_form::fitToScreen() {
  QSize size = ScrollContent->widget()->sizeHint();
  if (const QScreen* sc = screen()) {
    // The frame of the window takes some of the free area too.
    const QSize avail = sc->availableGeometry().size() - QSize(8, 36);
    size = size.boundedTo(avail);
  }
  resize(size);
}

void Tkeikaku_form::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show does this; a later show keeps the place and state the user left.
  if (shownOnce_) return;
  shownOnce_ = true;
  ui::CenterOnScreen(this);
  // The pickers show the plan's dates and the details are shown; from now on every store counts.
  ShowWeekDates();
  BitBtnShosaiChangeVisible(true);
  DBEditSetsumei->setFocus();
}

}  // namespace lumera
