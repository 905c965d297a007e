/*
 * Builds and runs the patient program's main window around a TLMCKanjaList: the grid and the
 * navigator share the list's model and selection, and the buttons reload, re-sort or move within
 * it. The first show sets the look for normal or "SEL" selection mode, loads the list and starts
 * watching the ward for patient changes, which followWard applies by reloading. Each reload is
 * followed by reapplySort, which reads the order back from the hidden EditSortBtn, and then by
 * locating the patient the user had, since LoadList leaves the first row current. A chosen patient
 * leaves through the inter-process text channel, which is cleared at start, on end and on cancel,
 * before FormClose returns to the launcher.
 */
#include "rosterly/MainKanjaMaintenance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "common/ConstDef.h"
#include "common/InterProcText.h"
#include "common/LaunchProtocol.h"
#include "common/WardWatch.h"
#include "common/dbgridSC.h"
#include "platform/sys/desktop.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windows.h"
#include "rosterly/KanjaInp.h"
#include "rosterly/LM_KanjaList.h"
#include "rosterly/RosterArt.h"

namespace lumera {

using roster::Glyph;
using ui::Answer;
using ui::Dialogs;

namespace {

// Message prefixes: kException for caught exceptions and kLoadError for a failed LoadList;
// kKanjaCD and kShimei are the field names read from the current row.
const QString kException = QStringLiteral("例外発生：");
const QString kLoadError = QStringLiteral("患者データロードエラー：");
const QString kKanjaCD = QStringLiteral("患者番号");
const QString kShimei = QStringLiteral("氏名");

// The window colour of the selection look.
const QColor kSelectionColor(219, 252, 218);

// The two known exception types give their own message text; any other exception gives what(),
// read as UTF-8.
QString exceptionText(const std::exception& e) {
  if (auto* ipt = dynamic_cast<const EInterProcText*>(&e)) return ipt->message();
  if (auto* dbe = dynamic_cast<const db::Error*>(&e)) return dbe->message();
  return QString::fromUtf8(e.what());
}

// While alive, the grid does not repaint: a reload, re-sort and re-position show as one change.
class FreezeControls {
 public:
  // Repaints stop at once and the destructor turns them back on, so everything done in between
  // appears as one change.
  explicit FreezeControls(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
  ~FreezeControls() {
    if (w_) w_->setUpdatesEnabled(true);
  }

 private:
  // A guarded pointer, so the destructor does nothing when the widget has already been destroyed.
  QPointer<QWidget> w_;
};

// A grid column as the window shows it: the field, its width at the design font, its title.
struct GridColumn {
  QString field;
  // Width in pixels at a 12-pixel full-width character, scaled by setupColumns; 0 hides the
  // column. An empty title keeps the model's own header.
  int width;
  QString title;
};

}  // namespace

// The mode is read here so that selectionMode works before the first show; FormShow reads it again
// from the same arguments.
TK_main::TK_main(const QStringList& arguments, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint | Qt::CustomizeWindowHint),
      arguments_(arguments), mode_(CommandWord(arguments)) {
  // FormCreate.
  setObjectName(QStringLiteral("K_main"));
  sys::makeExecutableFolderCurrent();
  // The list is created before buildWindow, which hands its model and selection to the grid.
  list_ = new TLMCKanjaList(this);
  buildWindow();
}

TK_main::~TK_main() = default;

bool TK_main::selectionMode() const { return mode_ == kWordSEL; }

void TK_main::buildWindow() {
  setFont(roster::windowFont());
  setWindowTitle(QStringLiteral("患者マスタメンテナンス"));
  setWindowIcon(roster::programIcon());

  // Title band.
  const roster::TitleBand tb = roster::makeTitleBand(this, QStringLiteral("患者マスタメンテナンス"), 36);
  band_ = tb.band;
  LabelTitle = tb.title;

  // Every action button gets a 20-pixel glyph and a 120 × 36 minimum. Auto-default is off, so a
  // button that takes focus does not become the dialog's default; FormShow sets the default
  // explicitly.
  auto makeButton = [this](QWidget* parent, const QString& name, const QString& caption, Glyph g) {
    auto* b = new QPushButton(roster::glyphIcon(g), caption, parent);
    b->setObjectName(name);
    b->setIconSize(QSize(20, 20));
    b->setMinimumSize(QSize(120, 36));
    b->setAutoDefault(false);
    return b;
  };

  // Sort buttons.
  GroupBox1 = new QGroupBox(QStringLiteral("並べ替え表示"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  BitBtnSortKanjaNO = makeButton(GroupBox1, QStringLiteral("BitBtnSortKanjaNO"), QStringLiteral("患者番号順"),
                                 Glyph::SortNumber);
  BitBtnSortKana = makeButton(GroupBox1, QStringLiteral("BitBtnSortKana"), QStringLiteral("五十音順"), Glyph::SortKana);
  auto* sortLay = new QHBoxLayout(GroupBox1);
  sortLay->setContentsMargins(10, 6, 10, 10);
  sortLay->setSpacing(8);
  sortLay->addWidget(BitBtnSortKanjaNO);
  sortLay->addWidget(BitBtnSortKana);

  // The printed list comes with the suite's printing; until then its button stays out of sight.
  BitBtnPrint = makeButton(this, QStringLiteral("BitBtnPrint"), QStringLiteral("患者一覧印刷"), Glyph::Print);

  // Patient master.
  GroupBoxKanjaMaster = new QGroupBox(QStringLiteral("患者マスタ"), this);
  GroupBoxKanjaMaster->setObjectName(QStringLiteral("GroupBoxKanjaMaster"));
  BitBtnNew = makeButton(GroupBoxKanjaMaster, QStringLiteral("BitBtnNew"), QStringLiteral("新規"), Glyph::New);
  BitBtnModify =
      makeButton(GroupBoxKanjaMaster, QStringLiteral("BitBtnModify"), QStringLiteral("修正・削除"), Glyph::Modify);
  auto* masterLay = new QHBoxLayout(GroupBoxKanjaMaster);
  masterLay->setContentsMargins(10, 6, 10, 10);
  masterLay->setSpacing(8);
  masterLay->addWidget(BitBtnNew);
  masterLay->addWidget(BitBtnModify);

  BitBtnEnd = makeButton(this, QStringLiteral("BitBtnEnd"), QStringLiteral("終了"), Glyph::End);

  auto* tools = new QHBoxLayout;
  tools->setSpacing(14);
  tools->addWidget(GroupBox1);
  tools->addWidget(GroupBoxKanjaMaster);
  // The lone buttons line up with the buttons inside the group boxes.
  auto* loose = new QHBoxLayout;
  loose->setContentsMargins(0, 0, 0, 10);
  loose->setSpacing(8);
  loose->addWidget(BitBtnPrint, 0, Qt::AlignBottom);
  loose->addStretch();
  loose->addWidget(BitBtnEnd, 0, Qt::AlignBottom);
  tools->addLayout(loose, 1);

  // Selection panel.
  GroupBoxKanjaSelect = new QGroupBox(QStringLiteral("看護計画：対象患者選択"), this);
  GroupBoxKanjaSelect->setObjectName(QStringLiteral("GroupBoxKanjaSelect"));
  BitBtnSelect = makeButton(GroupBoxKanjaSelect, QStringLiteral("BitBtnSelect"), QStringLiteral("患者選択"), Glyph::Select);
  BitBtnSelect->setMinimumSize(QSize(168, 40));
  QFont strong = BitBtnSelect->font();
  strong.setBold(true);
  BitBtnSelect->setFont(strong);
  BitBtnCancel = makeButton(GroupBoxKanjaSelect, QStringLiteral("BitBtnCancel"), QStringLiteral("閉じる"), Glyph::Close);
  BitBtnCancel->setMinimumSize(QSize(120, 40));
  auto* selectLay = new QHBoxLayout(GroupBoxKanjaSelect);
  selectLay->setContentsMargins(10, 6, 10, 10);
  selectLay->setSpacing(8);
  selectLay->addWidget(BitBtnSelect);
  selectLay->addWidget(BitBtnCancel);
  selectLay->addStretch();

  // The list.
  DBGrid1 = new TDBGridSC(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setModel(list_->model());
  // Grid and list share one selection model, so a row set by LocateKanja or SetCurrentRow is the
  // grid's current row, and a click in the grid is the list's current row.
  DBGrid1->setSelectionModel(list_->selection());
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setAlternatingRowColors(true);
  DBGrid1->setWordWrap(false);
  DBGrid1->setTabKeyNavigation(true);
  DBGrid1->verticalHeader()->setVisible(false);
  DBGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
  DBGrid1->horizontalHeader()->setHighlightSections(false);
  DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  DBGrid1->horizontalHeader()->setSectionsMovable(false);
  {
    QPalette pal = DBGrid1->palette();
    pal.setColor(QPalette::AlternateBase, QColor(0xF4, 0xF7, 0xFB));
    pal.setColor(QPalette::Highlight, QColor(0x2F, 0x6F, 0xB3));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xC9, 0xDA, 0xEE));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0x1F, 0x2A, 0x37));
    DBGrid1->setPalette(pal);
  }
  // The window filters the grid's key presses (see eventFilter) to turn Enter into Tab.
  DBGrid1->installEventFilter(this);
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { DBGrid1DblClick(); });
  connect(list_->selection(), &QItemSelectionModel::currentChanged, this, [this] { updateNavigator(); });
  // After a model reset the columns are laid out again and the navigator is refreshed for the new
  // rows.
  connect(list_->model(), &QAbstractItemModel::modelReset, this, [this] {
    setupColumns();
    updateNavigator();
  });

  // Record navigation.
  DBNavigator1 = new QWidget(this);
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
  auto* navLay = new QHBoxLayout(DBNavigator1);
  navLay->setContentsMargins(0, 0, 0, 0);
  navLay->setSpacing(4);
  QFont small = font();
  small.setPointSizeF(font().pointSizeF() * 0.85);
  // Each navigator entry is a tool button over a small caption. 'how' picks the move in
  // moveRecord: 0 first, 1 prior, 2 next, 3 last. The buttons take no focus, so the grid keeps it.
  auto navButton = [&](const QString& name, Glyph g, const QString& label, int how) {
    auto* cell = new QWidget(DBNavigator1);
    auto* v = new QVBoxLayout(cell);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* b = new QToolButton(cell);
    b->setObjectName(name);
    b->setIcon(roster::glyphIcon(g, 18));
    b->setIconSize(QSize(18, 18));
    b->setMinimumSize(QSize(76, 30));
    b->setToolTip(label);
    b->setFocusPolicy(Qt::NoFocus);
    auto* l = new QLabel(label, cell);
    l->setFont(small);
    l->setAlignment(Qt::AlignHCenter);
    roster::setTextColor(l, QColor(0x4A, 0x55, 0x63));
    v->addWidget(b, 0, Qt::AlignHCenter);
    v->addWidget(l, 0, Qt::AlignHCenter);
    navLay->addWidget(cell);
    connect(b, &QToolButton::clicked, this, [this, how] { moveRecord(how); });
    return b;
  };
  navFirst_ = navButton(QStringLiteral("DBNavigator1First"), Glyph::First, QStringLiteral("最初のﾚｺｰﾄﾞ"), 0);
  navPrior_ = navButton(QStringLiteral("DBNavigator1Prior"), Glyph::Prior, QStringLiteral("前のﾚｺｰﾄﾞ"), 1);
  navNext_ = navButton(QStringLiteral("DBNavigator1Next"), Glyph::Next, QStringLiteral("次のﾚｺｰﾄﾞ"), 2);
  navLast_ = navButton(QStringLiteral("DBNavigator1Last"), Glyph::Last, QStringLiteral("最後のﾚｺｰﾄﾞ"), 3);

  // The last sort button pressed, by name.
  EditSortBtn = new QLineEdit(QStringLiteral("BitBtnSortKanjaNO"), this);
  EditSortBtn->setObjectName(QStringLiteral("EditSortBtn"));
  EditSortBtn->setVisible(false);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(18, 12, 18, 14);
  body->setSpacing(12);
  body->addLayout(tools);
  body->addWidget(GroupBoxKanjaSelect);
  body->addWidget(DBGrid1, 1);
  body->addWidget(DBNavigator1, 0, Qt::AlignLeft);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(band_);
  outer->addLayout(body, 1);

  connect(BitBtnSortKanjaNO, &QPushButton::clicked, this, &TK_main::BitBtnSortKanjaNOClick);
  connect(BitBtnSortKana, &QPushButton::clicked, this, &TK_main::BitBtnSortKanaClick);
  connect(BitBtnNew, &QPushButton::clicked, this, &TK_main::BitBtnNewClick);
  connect(BitBtnModify, &QPushButton::clicked, this, &TK_main::BitBtn1Click);
  connect(BitBtnEnd, &QPushButton::clicked, this, &TK_main::BitBtnEndClick);
  connect(BitBtnPrint, &QPushButton::clicked, this, &TK_main::BitBtnPrintClick);
  connect(BitBtnSelect, &QPushButton::clicked, this, &TK_main::BitBtnSelectClick);
  connect(BitBtnCancel, &QPushButton::clicked, this, &TK_main::BitBtnCancelClick);

  setTabOrder(DBGrid1, BitBtnSelect);
  setTabOrder(BitBtnSelect, BitBtnCancel);
  setTabOrder(BitBtnCancel, BitBtnSortKanjaNO);
  setTabOrder(BitBtnSortKanjaNO, BitBtnSortKana);
  setTabOrder(BitBtnSortKana, BitBtnNew);
  setTabOrder(BitBtnNew, BitBtnModify);
  setTabOrder(BitBtnModify, BitBtnEnd);

  resize(900, 680);
  // Lays out the columns and the navigator for the model before any load; modelReset repeats this
  // once rows arrive.
  setupColumns();
  updateNavigator();
}

void TK_main::setupColumns() {
  // The shown fields in left-to-right order, with their widths and any titles of their own.
  static const QList<GridColumn> columns{
      {QStringLiteral("患者番号"), 90, {}},
      {QStringLiteral("氏名"), 200, {}},
      {QStringLiteral("カナ氏名"), 150, {}},
      {QStringLiteral("性別"), 0, {}},
      {QStringLiteral("生年月日_和暦"), 100, QStringLiteral("生年月日")},
      {QStringLiteral("担当医師"), 100, {}},
      {QStringLiteral("担当看護師"), 100, {}},
  };
  TKanjaListModel* m = list_->model();
  QHeaderView* h = DBGrid1->horizontalHeader();
  // The widths were laid out for a 12-pixel full-width character.
  const qreal scale = qMax(1.0, fontMetrics().horizontalAdvance(QStringLiteral("患")) / 12.0);
  QList<int> shown;
  int visual = 0;
  for (const GridColumn& c : columns) {
    // A field the list lacks is skipped, and the next shown field takes its visual place.
    const int col = m->fieldColumn(c.field);
    if (col < 0) continue;
    shown << col;
    // Puts the field's section in the next visual slot, so the grid follows the table's order
    // whatever the model's column order is.
    h->moveSection(h->visualIndex(col), visual++);
    if (!c.title.isEmpty()) m->setHeaderData(col, Qt::Horizontal, c.title);
    if (c.width == 0) {
      DBGrid1->setColumnHidden(col, true);
    } else {
      DBGrid1->setColumnHidden(col, false);
      DBGrid1->setColumnWidth(col, qRound(c.width * scale));
    }
  }
  // Fields the list carries but does not show (the birthday as a date).
  for (int col = 0; col < m->columnCount(); ++col)
    if (!shown.contains(col)) DBGrid1->setColumnHidden(col, true);
}

// shown_ limits centring and FormShow to the first show; later shows, for example after a restore,
// change nothing.
void TK_main::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  ui::CenterOnScreen(this);
  FormShow();
}

void TK_main::FormShow() {
  try {
    // The channel is cleared first so that no earlier text is read as this run's selection.
    channel_ = new TInterProcText(this);
    writeChannel(QString());

    // The normal look.
    LabelTitle->setText(QStringLiteral("患者マスタメンテナンス"));
    setWindowTitle(QStringLiteral("Lumera 患者マスタメンテナンス"));
    BitBtnSelect->setVisible(false);
    BitBtnSelect->setDefault(false);
    BitBtnCancel->setVisible(false);
    BitBtnModify->setDefault(true);
    BitBtnEnd->setVisible(true);
    GroupBoxKanjaSelect->setVisible(false);
    roster::setWindowColor(this, QApplication::palette().color(QPalette::ToolTipBase));
    band_->setColor(QColor(0xD9, 0x6C, 0x1F));

    mode_ = CommandWord(arguments_);
    if (mode_ == kWordSEL) {
      LabelTitle->setText(QStringLiteral("看護計画作成 患者選択"));
      setWindowTitle(QStringLiteral("Lumera 看護計画作成 患者選択"));
      BitBtnModify->setDefault(false);
      BitBtnSelect->setVisible(true);
      BitBtnSelect->setDefault(true);
      BitBtnCancel->setVisible(true);
      BitBtnEnd->setVisible(false);
      GroupBoxKanjaSelect->setVisible(true);
      roster::setWindowColor(this, kSelectionColor);
      band_->setColor(QColor(0x2E, 0x8B, 0x57));
    }

    // On a failed load the method returns before UpdateButtons and before the ward watch is
    // created, so the window then does not follow changes made on other workstations.
    if (list_->LoadList() != 0) {
      Dialogs::error(this, kLoadError + list_->ErrMsg);
      return;
    }
    UpdateButtons();
    DBGrid1->setFocus();
    // Patients added, changed or deleted on other workstations of the ward.
    auto* ward = new TWardWatch(
        ConstDef::kAliasLumera,
        [](const QString& t) { return t.compare(QStringLiteral("M_患者情報"), Qt::CaseInsensitive) == 0; }, this);
    connect(ward, &TWardWatch::changed, this, [this] { followWard(); });
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + exceptionText(e));
  }
}

void TK_main::followWard() {
  // While the window is hidden, or another modal dialog is on top, the reload waits and a timer
  // checks again every 500 ms. A reload that runs clears wardPending_, so timers still queued from
  // earlier changes do nothing.
  QWidget* modal = QApplication::activeModalWidget();
  if (!isVisible() || (modal && modal != this)) {
    wardPending_ = true;
    QTimer::singleShot(500, this, [this] {
      if (wardPending_) followWard();
    });
    return;
  }
  wardPending_ = false;
  // The patient number, the order and the scroll position are taken before the reload, because
  // LoadList moves to the first row.
  const QString cd = list_->RecordCount() > 0 ? list_->CurrentText(kKanjaCD) : QString();
  const int scroll = DBGrid1->verticalScrollBar()->value();
  FreezeControls freeze(DBGrid1);
  if (list_->LoadList() != 0) return;  // told at the user's next action
  reapplySort();
  UpdateButtons();
  // A patient deleted elsewhere is not found, and the first row stays current.
  if (!cd.isEmpty()) list_->LocateKanja(cd);
  // The scroll value is restored last, so the view stays where it was even when locating the
  // patient moved the current row.
  DBGrid1->verticalScrollBar()->setValue(scroll);
}

void TK_main::writeChannel(const QString& text) {
  // Created here if FormShow has not yet run, so ending before the first show still writes.
  if (!channel_) channel_ = new TInterProcText(this);
  channel_->SetText(text);
}

void TK_main::BitBtnSortKanjaNOClick() {
  if (list_->SortByKanjaNO() != 0) {
    Dialogs::error(this, list_->ErrMsg);
    return;
  }
  // The name is recorded only after a sort succeeds, so a failed sort keeps the earlier order for
  // later reloads.
  EditSortBtn->setText(QStringLiteral("BitBtnSortKanjaNO"));
}

void TK_main::BitBtnSortKanaClick() {
  if (list_->SortByKana() != 0) {
    Dialogs::error(this, list_->ErrMsg);
    return;
  }
  EditSortBtn->setText(QStringLiteral("BitBtnSortKana"));
}

void TK_main::reapplySort() {
  // Errors here are left alone: the list is shown in the order the reload gave it.
  if (EditSortBtn->text() == QLatin1String("BitBtnSortKana"))
    list_->SortByKana();
  else if (EditSortBtn->text() == QLatin1String("BitBtnSortKanjaNO"))
    list_->SortByKanjaNO();
}

void TK_main::BitBtnNewClick() {
  try {
    QString saved;
    {
      // The input dialog lives in its own scope, so it is closed and destroyed before the list is
      // read again; its KanjaCD is read before that.
      TFormKanjaInput input(this);
      input.exec();
      saved = input.KanjaCD();
    }
    FreezeControls freeze(DBGrid1);
    if (list_->LoadList() != 0) {
      Dialogs::error(this, kLoadError + list_->ErrMsg);
      return;
    }
    reapplySort();
    // Moves to the patient just entered; with no number the list stays on its first row.
    if (!saved.isEmpty()) list_->LocateKanja(saved);
    UpdateButtons();
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + exceptionText(e));
  }
}

void TK_main::BitBtn1Click() {
  try {
    if (list_->RecordCount() == 0) return;
    // The number is taken before the dialog because the reload moves to the first row. If the
    // patient was deleted, LocateKanja does not find it and the first row stays current.
    const QString cd = list_->CurrentText(kKanjaCD);
    {
      TFormKanjaInput input(this, cd);
      input.exec();
    }
    FreezeControls freeze(DBGrid1);
    if (list_->LoadList() != 0) {
      Dialogs::error(this, kLoadError + list_->ErrMsg);
      return;
    }
    reapplySort();
    UpdateButtons();
    list_->LocateKanja(cd);
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + exceptionText(e));
  }
}

void TK_main::UpdateButtons() {
  try {
    // Modify and Select need a current patient, so both are enabled only when the list has rows.
    const bool any = list_->RecordCount() > 0;
    BitBtnModify->setEnabled(any);
    BitBtnSelect->setEnabled(any);
    updateNavigator();
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
  }
}

void TK_main::updateNavigator() {
  const int n = list_->RecordCount();
  const int row = list_->CurrentRow();
  // First and prior need a row above the current one; next and last need one below. With 3 rows
  // and row 2 current, only first and prior are on. With no current row (-1), first and prior are
  // off.
  navFirst_->setEnabled(n > 0 && row > 0);
  navPrior_->setEnabled(n > 0 && row > 0);
  navNext_->setEnabled(n > 0 && row < n - 1);
  navLast_->setEnabled(n > 0 && row < n - 1);
}

void TK_main::moveRecord(int how) {
  const int n = list_->RecordCount();
  if (n == 0) return;
  // A missing current row counts as row 0, so next from nothing lands on row 1 and prior lands on
  // row 0.
  const int row = qMax(0, list_->CurrentRow());
  switch (how) {
    case 0: list_->SetCurrentRow(0); break;
    case 1: list_->SetCurrentRow(qMax(0, row - 1)); break;
    case 2: list_->SetCurrentRow(qMin(n - 1, row + 1)); break;
    default: list_->SetCurrentRow(n - 1); break;
  }
  // Scrolls the grid so that the new current row is visible.
  DBGrid1->scrollTo(DBGrid1->currentIndex());
}

void TK_main::BitBtnEndClick() {
  try {
    // The channel is cleared so that ending carries no patient; the window closes even if writing
    // fails.
    writeChannel(QString());
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + exceptionText(e));
  }
  close();
}

void TK_main::BitBtnPrintClick() {
  if (list_->PrintList(this) != 0)
    ui::Dialogs::error(this, QStringLiteral("患者データ印刷エラー：") + list_->ErrMsg);
}

void TK_main::BitBtnSelectClick() {
  try {
    if (list_->RecordCount() == 0) return;
    const QString cd = list_->CurrentText(kKanjaCD);
    const QString name = list_->CurrentText(kShimei);
    // The question shows the number and name in brackets after two carriage returns. Only Yes
    // writes the number to the channel and closes the window.
    const QString question = QStringLiteral("下記の患者を選択しました。よろしいですか？") + QStringLiteral("\r\r") +
                             QStringLiteral("【") + cd + QStringLiteral(":") + name + QStringLiteral("】");
    if (Dialogs::confirm(this, question) != Answer::Yes) return;
    writeChannel(cd);
    close();
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + exceptionText(e));
  }
}

void TK_main::BitBtnCancelClick() {
  try {
    writeChannel(QString());
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + exceptionText(e));
  }
  close();
}

void TK_main::DBGrid1DblClick() {
  if (list_->RecordCount() == 0) return;
  // A double-click selects the patient in selection mode and opens it for change otherwise.
  if (selectionMode())
    BitBtnSelectClick();
  else
    BitBtn1Click();
}

bool TK_main::DBGrid1KeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // A synthetic Tab is sent to the grid; because tab key navigation is on, it moves to the next
  // cell.
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(DBGrid1, &tab);
  return true;
}

bool TK_main::eventFilter(QObject* watched, QEvent* e) {
  // Enter and Return in the grid are consumed here; all other events take the usual path.
  if (watched == DBGrid1 && e->type() == QEvent::KeyPress && DBGrid1KeyDown(static_cast<QKeyEvent*>(e)->key()))
    return true;
  return QDialog::eventFilter(watched, e);
}

void TK_main::reject() {
  // Escape acts only through the end button. That button is hidden in selection mode, so there
  // Escape does nothing and Select or Close must be used.
  if (BitBtnEnd->isVisible() && BitBtnEnd->isEnabled()) BitBtnEnd->click();
}

void TK_main::closeEvent(QCloseEvent* e) {
  // The close is always accepted; FormClose then runs the return to the launcher.
  e->accept();
  FormClose();
}

void TK_main::FormClose() {
  // closed_ makes the return to the launcher run once, even if the window receives more than one
  // close.
  if (closed_) return;
  closed_ = true;
  // In selection mode the plan program is waiting for this program to end and stays.
  try {
    ReturnToLauncher(TProgram::Rosterly, mode_);
  } catch (const std::exception& e) {
    Dialogs::error(this, kException + exceptionText(e));
  }
}

}  // namespace lumera
