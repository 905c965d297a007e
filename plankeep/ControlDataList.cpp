/*
 * Builds the shared body of the plan list windows and runs their common flow. The constructor lays
 * out a title band, an upper panel that subclasses extend through PanelLayout(), a fixed-height
 * grid whose row panels come from a factory and are filled by a binder reading the model, and the
 * tick and end buttons. On the first show, InitDataList and then ReloadDataList of the subclass
 * run. ReopenGrid creates the model once and reopens it on later calls. Execute counts and
 * confirms the ticked plans before calling ExecuteDataList, which may wrap its work in
 * WithProgress.
 */
#include "plankeep/ControlDataList.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "common/ConstDef.h"
#include "common/DirDialog.h"
#include "common/FuncGetPath.h"
#include "common/MasterWindow.h"
#include "common/WorkTableModel.h"
#include "common/dbctrlgridSC.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windows.h"

namespace lumera::plankeep {

using ui::Answer;
using ui::Dialogs;

namespace {

const QString kListTable = QStringLiteral("WK_看護計画一覧");
// The row count and row height fix the grid's height, as the constructor sets it.
constexpr int kRows = 13;
constexpr int kRowH = 22;
// Widths of the list's columns: tick, id, path name, patient name, patient code.
constexpr int kW[] = {44, 160, 380, 220, 110};

// A null value becomes an empty string before conversion, so a missing column shows as a blank
// cell.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A read-only, frameless, transparent cell that never takes focus, so a row reads like a line of
// text. The binder finds the cell again by its object name.
QLineEdit* cell(QWidget* panel, const char* name, int width) {
  auto* e = new QLineEdit(panel);
  e->setObjectName(QString::fromUtf8(name));
  e->setReadOnly(true);
  e->setFrame(false);
  e->setFixedWidth(width);
  e->setCursor(Qt::ArrowCursor);
  e->setFocusPolicy(Qt::NoFocus);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, Qt::transparent);
  e->setPalette(p);
  return e;
}

// While a plan operation runs the cursor says so, however the flow leaves.
struct BusyCursor {
  // The destructor restores the cursor, so every early return in showEvent and Execute still
  // restores it.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TFormControlDataList::TFormControlDataList(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      list_(std::make_unique<TLMKKList>()) {
  setFont(MasterWindowFont());
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  const TitleBand tb = MakeTitleBand(this, QString());
  tb.band->setColor(QColor(0x3F, 0x5A, 0xB8));
  LabelTitle = tb.title;
  outer->addWidget(tb.band);

  body_ = new QWidget(this);
  outer->addWidget(body_, 1);
  auto* lay = new QVBoxLayout(body_);
  lay->setContentsMargins(14, 8, 14, 10);
  lay->setSpacing(6);

  PanelBackup = new QFrame(body_);
  PanelBackup->setObjectName(QStringLiteral("PanelBackup"));
  PanelBackup->setFrameShape(QFrame::StyledPanel);
  auto* pl = new QVBoxLayout(PanelBackup);
  pl->setContentsMargins(12, 8, 12, 8);
  pl->setSpacing(6);
  LabelExp = new QLabel(PanelBackup);
  LabelExp->setObjectName(QStringLiteral("LabelExp"));
  pl->addWidget(LabelExp);
  auto* sys = new QHBoxLayout;
  auto* sysLabel = new QLabel(QStringLiteral("本システム"), PanelBackup);
  sysLabel->setFixedWidth(96);
  sys->addWidget(sysLabel);
  EditSystemDir = new QLineEdit(PanelBackup);
  EditSystemDir->setObjectName(QStringLiteral("EditSystemDir"));
  EditSystemDir->setReadOnly(true);
  // Shown for reading: the first key press belongs to the window's own fields.
  EditSystemDir->setFocusPolicy(Qt::ClickFocus);
  sys->addWidget(EditSystemDir, 1);
  pl->addLayout(sys);
  panelLayout_ = new QVBoxLayout;
  panelLayout_->setSpacing(6);
  pl->addLayout(panelLayout_);
  lay->addWidget(PanelBackup);

  // Headings over the list, aligned with the panels' fields.
  auto* heads = new QHBoxLayout;
  heads->setContentsMargins(6, 0, 6, 0);
  heads->setSpacing(4);
  const char* titles[] = {"選択", "パスＩＤ", "パス名", "患者名", "患者コード"};
  for (int i = 0; i < 5; ++i) {
    auto* h = new QLabel(QString::fromUtf8(titles[i]), body_);
    h->setFixedWidth(kW[i]);
    h->setAlignment(i == 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    heads->addWidget(h);
  }
  heads->addStretch();
  lay->addLayout(heads);

  DBCtrlGridOrg = new TDBCtrlGridSC(body_);
  DBCtrlGridOrg->setObjectName(QStringLiteral("DBCtrlGridOrg"));
  DBCtrlGridOrg->setRowCount(kRows);
  DBCtrlGridOrg->setPanelHeight(kRowH);
  DBCtrlGridOrg->setSelectedColor(QColor(0xDD, 0xE6, 0xFA));
  // The height fits exactly kRows panels plus the top and bottom frame. With a one-pixel frame: 13
  // × 22 + 2 × 1 = 288.
  DBCtrlGridOrg->setFixedHeight(kRows * kRowH + 2 * DBCtrlGridOrg->frameWidth());
  // The factory builds a tick box and four cells in the headings' widths. It sets no values; the
  // binder fills them for the row shown.
  DBCtrlGridOrg->setPanelFactory([this](QWidget* panel) {
    auto* pl = new QHBoxLayout(panel);
    pl->setContentsMargins(6, 0, 6, 0);
    pl->setSpacing(4);
    auto* box = new QWidget(panel);
    box->setFixedWidth(kW[0]);
    auto* bl = new QHBoxLayout(box);
    bl->setContentsMargins(0, 0, 0, 0);
    auto* check = new QCheckBox(box);
    check->setObjectName(QStringLiteral("DBCheckBoxSelect"));
    bl->addWidget(check, 0, Qt::AlignCenter);
    pl->addWidget(box);
    pl->addWidget(cell(panel, "DBEditID", kW[1]));
    pl->addWidget(cell(panel, "DBEditPath", kW[2]));
    pl->addWidget(cell(panel, "DBEditKanjaName", kW[3]));
    pl->addWidget(cell(panel, "DBEditKanjaCD", kW[4]));
    pl->addStretch();
    // A tick is stored in the list table the moment it is set.
    connect(check, &QCheckBox::clicked, this, [this, check](bool on) {
      // The panel does not store its row, so the grid maps the check box back to one. A negative
      // row, or no model yet, leaves the click unrecorded.
      const int row = DBCtrlGridOrg->rowOfWidget(check);
      if (row >= 0 && model_) model_->SetChecked(row, on);
    });
  });
  // Before ReopenGrid has created the model, panels stay as the factory made them.
  DBCtrlGridOrg->setPanelBinder([this](QWidget* panel, int row) {
    if (!model_) return;
    if (auto* c = panel->findChild<QCheckBox*>(QStringLiteral("DBCheckBoxSelect")))
      c->setChecked(model_->Checked(row).toBool());
    const std::pair<const char*, const char*> fields[] = {
        {"DBEditID", "TableName"}, {"DBEditPath", "Path"}, {"DBEditKanjaName", "KanjaName"}, {"DBEditKanjaCD", "KanjaCD"}};
    for (const auto& [name, field] : fields)
      if (auto* e = panel->findChild<QLineEdit*>(QString::fromUtf8(name))) {
        e->setText(text(model_->Value(row, QString::fromUtf8(field))));
        // The cursor goes back to the start so a long name shows its beginning. The tooltip keeps
        // the full text that the fixed width may cut off.
        e->setCursorPosition(0);
        e->setToolTip(e->text());
      }
  });
  lay->addWidget(DBCtrlGridOrg);

  auto* bottom = new QHBoxLayout;
  BitBtnAllSel = new QPushButton(QStringLiteral("全てを選択"), body_);
  BitBtnAllSel->setObjectName(QStringLiteral("BitBtnAllSel"));
  BitBtnAllSelKaijo = new QPushButton(QStringLiteral("全てを選択解除"), body_);
  BitBtnAllSelKaijo->setObjectName(QStringLiteral("BitBtnAllSelKaijo"));
  BitBtnEnd = new QPushButton(QStringLiteral("  終了"), body_);
  BitBtnEnd->setObjectName(QStringLiteral("BitBtnEnd"));
  BitBtnEnd->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  for (QPushButton* b : {BitBtnAllSel, BitBtnAllSelKaijo, BitBtnEnd}) {
    b->setAutoDefault(false);
    b->setMinimumSize(QSize(130, 32));
  }
  bottom->addWidget(BitBtnAllSel);
  bottom->addWidget(BitBtnAllSelKaijo);
  bottom->addStretch();
  bottom->addWidget(BitBtnEnd);
  lay->addLayout(bottom);

  // Wide enough for every column of the list and the restore window's explanations on one line.
  setMinimumWidth(1100);

  DirDialog1 = new TDirDialog(this);
  DirDialog1->setObjectName(QStringLiteral("DirDialog1"));

  connect(BitBtnAllSel, &QPushButton::clicked, this, [this] { BitBtnSelectCtrl(true); });
  connect(BitBtnAllSelKaijo, &QPushButton::clicked, this, [this] { BitBtnSelectCtrl(false); });
  connect(BitBtnEnd, &QPushButton::clicked, this, &QDialog::reject);
}

TFormControlDataList::~TFormControlDataList() {
  // The model reads through the list's connection: it goes first.
  if (DBCtrlGridOrg) DBCtrlGridOrg->setModel(nullptr);
  delete model_;
  model_ = nullptr;
}

// If the alias lookup fails or gives an empty folder, the field shows the error in parentheses
// instead of a path. When the lookup gives no message, a default one is used.
int TFormControlDataList::Prepare() {
  QString dir, err;
  if (GetAliasPath(ConstDef::kAliasLumera, dir, err) != 0 || dir.isEmpty())
    EditSystemDir->setText(QLatin1Char('(') + (err.isEmpty() ? QStringLiteral("エリアス LUMERA がありません") : err) +
                           QLatin1Char(')'));
  else
    EditSystemDir->setText(dir);
  return 0;
}

void TFormControlDataList::SetTitle(const QString& Title) { LabelTitle->setText(Title); }

// Setup runs only on the first show. The title bar is set after InitDataList because SetTitle
// fills LabelTitle there. An Init failure is reported, but the reload still runs.
void TFormControlDataList::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  ui::CenterOnScreen(this);
  BusyCursor busy;
  if (InitDataList() != 0) Dialogs::error(this, ErrMsg);
  setWindowTitle(QStringLiteral("Lumera ") + LabelTitle->text());
  if (ReloadDataList() != 0 && !ErrMsg.isEmpty()) Dialogs::error(this, ErrMsg);
}

// The model is created and bound to the grid on the first call only; later calls just reopen it. A
// db::Error thrown while creating it becomes ErrMsg and -1.
int TFormControlDataList::ReopenGrid() {
  try {
    if (!model_) {
      model_ = new WorkTableModel(list_->ListConnection(), kListTable);
      model_->SetCheckField(QStringLiteral("SelectCheck"));
      // The order the list shows everywhere: by path name as users of the original saw it.
      model_->SetQuery(QString(), QStringLiteral("\"Path\" COLLATE CP932, rowid"));
      BindCurrentRecord(DBCtrlGridOrg, model_);
    }
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  // Open returns the row count, or a negative value on failure. Both tick buttons are enabled only
  // when the count is above zero.
  const int n = model_->Open();
  BitBtnAllSel->setEnabled(n > 0);
  BitBtnAllSelKaijo->setEnabled(n > 0);
  if (n < 0) {
    ErrMsg = model_->ErrMsg;
    return -1;
  }
  return 0;
}

// Writes every tick through the list and then reopens the model so the grid shows the new values.
// A failed write is reported, but the grid is still reopened and the current row moves back to the
// first.
void TFormControlDataList::BitBtnSelectCtrl(bool Flag) {
  if (!model_) return;
  DBCtrlGridOrg->beginUpdate();
  if (List().SetAllSelectChecks(Flag) != 0) Dialogs::error(this, List().ErrMsg);
  model_->Open();
  DBCtrlGridOrg->endUpdate();
  model_->First();
}

// The checks run in order: any rows at all, then the ticked count (negative means the list
// failed), then confirmation with that count, for example 3 ticked gives a question starting with
// 3件.
void TFormControlDataList::Execute(QPushButton* Button) {
  DBCtrlGridOrg->submit();
  if (!model_ || model_->rowCount() == 0) {
    Dialogs::information(this, QStringLiteral("対象データがありません。処理を終了します。"));
    return;
  }
  BusyCursor busy;
  // The Restore object's destructor ends the grid update and re-enables the body on every return
  // below.
  body_->setEnabled(false);
  DBCtrlGridOrg->beginUpdate();
  struct Restore {
    TFormControlDataList* w;
    ~Restore() {
      w->DBCtrlGridOrg->endUpdate();
      w->body_->setEnabled(true);
    }
  } restore{this};
  const int n = List().CountSelectedPlans(true);
  if (n < 0) {
    Dialogs::error(this, List().ErrMsg);
    return;
  }
  if (n == 0) {
    Dialogs::information(this, QStringLiteral("データが1件も選択されていません。処理を終了します。"));
    return;
  }
  if (Dialogs::confirm(this, QString::number(n) + QStringLiteral("件の処理を開始します。よろしいですか？")) != Answer::Yes) {
    Dialogs::information(this, QStringLiteral("処理を中止しました。"));
    return;
  }
  // A subclass that has already shown its own error returns 0 or leaves ErrMsg empty, so nothing
  // is shown twice.
  if (ExecuteDataList(Button) != 0 && !ErrMsg.isEmpty()) Dialogs::error(this, ErrMsg);
}

// With auto-close and auto-reset off, the dialog stays up through the whole Work, even when the
// count reaches Total. The base is reset to zero for each call.
int TFormControlDataList::WithProgress(const QString& Caption, int Total, const std::function<int()>& Work) {
  QProgressDialog progress(Caption, QStringLiteral("中止"), 0, Total, this);
  progress.setObjectName(QStringLiteral("ProgressDialog"));
  progress.setWindowTitle(QStringLiteral("Lumera ") + LabelTitle->text());
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  progressBase_ = 0;
  // The list calls this after each plan. The base is added to its count (base 3 and done 1 shows
  // 4), and the bar value is capped at Total. Processing events lets the cancel button be pressed;
  // returning false stops the list.
  List().Progress = [this, &progress, Caption, Total](int done, int) {
    done += progressBase_;
    progress.setLabelText(QStringLiteral("%1\n%2件中 %3件 処理しました").arg(Caption).arg(Total).arg(done));
    progress.setValue(std::min(done, Total));
    QCoreApplication::processEvents();
    return !progress.wasCanceled();
  };
  const int rc = Work();
  // The callback is cleared so the list keeps nothing that refers to this local dialog.
  List().Progress = {};
  return rc;
}

}  // namespace lumera::plankeep
