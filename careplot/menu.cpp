/*
 * Builds the plan list window: a header with print and end buttons, a search panel whose radio
 * buttons pick the field for the fuzzy search, three picture buttons that lead into the editor,
 * and a grid fed by TPlanListModel. The list module list_ is created on the first show, and every
 * search, refresh and print goes through it, while the model only shows the rows its Select()
 * returns. After the first show, a ward watcher and a three-second timer keep the rows and the
 * in-use marks current, and both hold back while the window is hidden, disabled or under a modal
 * dialog. Editor actions hide the window, run Tkeikaku_form modally, then rebuild the list and
 * select the plan again.
 */
#include "careplot/menu.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "careplot/CareplotWidgets.h"
#include "careplot/PlanListModel.h"
#include "careplot/print/LM_KKListPrint.h"
#include "careplot/rizirer.h"
#include "common/InterProcText.h"
#include "common/LMKangoRizirer.h"
#include "common/LMKangoRizirerList.h"
#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LaunchProtocol.h"
#include "common/WardWatch.h"
#include "common/dbgridSC.h"
#include "platform/sys/desktop.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windows.h"

namespace lumera {

using careplot::PlanArt;
using careplot::TPictureButton;
using ui::Dialogs;

namespace {

const QColor kBackground(219, 252, 218);
const QString kAll = QStringLiteral("全件");

// The search items of RadioGroup1, in their order (the id of each radio button is its index).
const char* const kSearchItems[] = {"パス名", "患者名", "作成者", "医師名", "看護師名"};

// Takes the message of the two exception types that carry their own text, testing the
// inter-process type first, and falls back to what() read as UTF-8 for any other std::exception.
QString exceptionText(const std::exception& e) {
  if (auto* ipt = dynamic_cast<const EInterProcText*>(&e)) return ipt->message();
  if (auto* dbe = dynamic_cast<const db::Error*>(&e)) return dbe->message();
  return QString::fromUtf8(e.what());
}

}  // namespace

// The constructor only builds widgets and connections and reads no list: list_ stays null until
// the first showEvent, so search, show-all, print and refresh calls made before that return at
// once.
Tmenu_form::Tmenu_form(TC_DB* Masters, QWidget* parent) : QWidget(parent), masters_(Masters) {
  // FormCreate.
  setObjectName(QStringLiteral("menu_form"));
  // Channel carries the chosen patient's number back from the patient program in ChoosePatient; it
  // is parented to the window, which deletes it.
  Channel = new TInterProcText(this);
  setWindowTitle(QStringLiteral("Lumera ") + QStringLiteral("看護計画表 作成 ・ 削除"));
  sys::makeExecutableFolderCurrent();
  setFont(careplot::ProportionalFont());
  resize(1004, 684);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kBackground);
  setPalette(pal);
  setAutoFillBackground(true);

  // The banner and the end button.
  QLabel* banner = careplot::TitleBanner(QStringLiteral("看護計画表"), this);
  banner->setFixedSize(801, 41);

  LabelDebug = new QLabel(QStringLiteral("DEBUG!!"), this);
  LabelDebug->setObjectName(QStringLiteral("LabelDebug"));
  careplot::SetCaptionColor(LabelDebug, Qt::red);

  BitBtnEnd = new QPushButton(QStringLiteral("終了"), this);
  BitBtnEnd->setObjectName(QStringLiteral("BitBtnEnd"));
  BitBtnEnd->setMinimumSize(96, 34);
  // Escape goes the same way as the end button, through close(), so closeEvent and the return to
  // the launcher run for both.
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this, [this] { BitBtnEndClick(); });

  BitBtnPrint = new QPushButton(QStringLiteral("一覧印刷"), this);
  BitBtnPrint->setObjectName(QStringLiteral("BitBtnPrint"));
  BitBtnPrint->setMinimumSize(96, 34);

  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(banner);
  head->addWidget(LabelDebug);
  head->addStretch();
  head->addWidget(BitBtnPrint);
  head->addWidget(BitBtnEnd);

  // The search panel: which field, which words.
  auto* searchPanel = new QFrame(this);
  searchPanel->setObjectName(QStringLiteral("PanelSearch"));
  searchPanel->setFrameShape(QFrame::StyledPanel);
  searchPanel->setAutoFillBackground(true);
  QPalette sp = searchPanel->palette();
  sp.setColor(QPalette::Window, QColor(0xEE, 0xFD, 0xEC));
  searchPanel->setPalette(sp);

  RadioGroup1 = new QGroupBox(QStringLiteral("あいまい検索"), searchPanel);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1Buttons = new QButtonGroup(RadioGroup1);
  auto* rg = new QGridLayout(RadioGroup1);
  rg->setContentsMargins(10, 6, 10, 6);
  rg->setHorizontalSpacing(24);
  rg->setVerticalSpacing(4);
  // Five buttons are laid out two per row, so index 4 lands at row 2, column 0. The id given to
  // addButton is the index into kSearchItems, which BitBtnSearchClick uses both to pick the search
  // and to name the field in the condition text.
  for (int i = 0; i < 5; ++i) {
    auto* rb = new QRadioButton(QString::fromUtf8(kSearchItems[i]), RadioGroup1);
    rb->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
    RadioGroup1Buttons->addButton(rb, i);
    rg->addWidget(rb, i / 2, i % 2);
  }
  // With the first button checked, checkedId() has a valid id from the start.
  RadioGroup1Buttons->button(0)->setChecked(true);

  EditKeyWord = new QLineEdit(searchPanel);
  EditKeyWord->setObjectName(QStringLiteral("EditKeyWord"));
  EditKeyWord->setMinimumWidth(220);
  BitBtnSearch = new QPushButton(QStringLiteral("検索"), searchPanel);
  BitBtnSearch->setObjectName(QStringLiteral("BitBtnSearch"));
  BitBtnAll = new QPushButton(QStringLiteral("全件表示"), searchPanel);
  BitBtnAll->setObjectName(QStringLiteral("BitBtnAll"));
  for (QPushButton* b : {BitBtnSearch, BitBtnAll}) b->setMinimumSize(88, 30);
  careplot::SetCaptionColor(BitBtnAll, Qt::red);
  // The hidden edit holds the text of the current condition. It starts as kAll, each search or
  // show-all rewrites it, and BitBtnPrintClick hands it to SetPrintInfo.
  EditKensakuJoken = new QLineEdit(kAll, this);
  EditKensakuJoken->setObjectName(QStringLiteral("EditKensakuJoken"));
  EditKensakuJoken->hide();

  auto* keyRow = new QHBoxLayout;
  keyRow->setSpacing(6);
  keyRow->addWidget(new QLabel(QStringLiteral("に"), searchPanel));
  keyRow->addWidget(EditKeyWord, 1);
  keyRow->addWidget(new QLabel(QStringLiteral("を含む"), searchPanel));
  keyRow->addSpacing(8);
  keyRow->addWidget(BitBtnSearch);
  keyRow->addWidget(BitBtnAll);
  auto* searchLay = new QHBoxLayout(searchPanel);
  searchLay->setContentsMargins(10, 8, 10, 8);
  searchLay->setSpacing(14);
  searchLay->addWidget(RadioGroup1);
  searchLay->addLayout(keyRow, 1);

  // The three picture buttons.
  ImageMakePlan = new TPictureButton(PlanArt::NewPlan, QStringLiteral("新規作成"), this);
  ImageMakePlan->setObjectName(QStringLiteral("ImageMakePlan"));
  ImageMakePlan->setToolTip(QStringLiteral("患者を選んで新しい看護計画表を作成します"));
  ImageCopy = new TPictureButton(PlanArt::CopyPlan, QStringLiteral("複製作成"), this);
  ImageCopy->setObjectName(QStringLiteral("ImageCopy"));
  ImageCopy->setToolTip(QStringLiteral("選んだ看護計画表を複製して、患者の看護計画表を作成します"));
  ImageMakePlan2 = new TPictureButton(PlanArt::OpenPlan, QStringLiteral("修正"), this);
  ImageMakePlan2->setObjectName(QStringLiteral("ImageMakePlan2"));
  ImageMakePlan2->setToolTip(QStringLiteral("選んだ看護計画表を開いて修正します"));

  auto* actions = new QHBoxLayout;
  actions->setSpacing(14);
  actions->addWidget(searchPanel, 1);
  actions->addSpacing(10);
  actions->addWidget(ImageMakePlan);
  actions->addWidget(ImageCopy);
  actions->addWidget(ImageMakePlan2);

  // The list.
  model_ = new TPlanListModel(this);
  DBGrid1 = new TDBGridSC(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setModel(model_);
  DBGrid1->setFont(careplot::FixedFont());
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setAlternatingRowColors(true);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->verticalHeader()->setDefaultSectionSize(22);
  DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  DBGrid1->horizontalHeader()->setHighlightSections(false);
  DBGrid1->horizontalHeader()->setFont(careplot::ProportionalFont());
  DBGrid1->setWordWrap(false);
  {
    // The selection stays visible when the grid does not have the focus.
    QPalette gp = DBGrid1->palette();
    gp.setColor(QPalette::Inactive, QPalette::Highlight, gp.color(QPalette::Active, QPalette::Highlight));
    gp.setColor(QPalette::Inactive, QPalette::HighlightedText, gp.color(QPalette::Active, QPalette::HighlightedText));
    gp.setColor(QPalette::AlternateBase, QColor(0xF3, 0xFA, 0xF2));
    DBGrid1->setPalette(gp);
  }
  // A column whose width in the model's column table is zero or less gets 92.
  const auto& cols = TPlanListModel::Columns();
  for (int i = 0; i < cols.size(); ++i) DBGrid1->setColumnWidth(i, cols[i].width > 0 ? cols[i].width : 92);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 10, 12, 12);
  outer->setSpacing(10);
  outer->addLayout(head);
  outer->addLayout(actions);
  outer->addWidget(DBGrid1, 1);

  connect(BitBtnSearch, &QPushButton::clicked, this, [this] { BitBtnSearchClick(); });
  connect(BitBtnAll, &QPushButton::clicked, this, [this] { BitBtnAllClick(); });
  connect(BitBtnPrint, &QPushButton::clicked, this, [this] { BitBtnPrintClick(); });
  connect(BitBtnEnd, &QPushButton::clicked, this, [this] { BitBtnEndClick(); });
  connect(ImageMakePlan, &QAbstractButton::clicked, this, [this] { Btn_MakePlanClick(); });
  connect(ImageCopy, &QAbstractButton::clicked, this, [this] { Btn_CopyClick(); });
  connect(ImageMakePlan2, &QAbstractButton::clicked, this, [this] { Btn_MakePlan2Click(); });
  // A double click on a row does the same as the modify button.
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { Btn_MakePlan2Click(); });
  connect(EditKeyWord, &QLineEdit::returnPressed, this, [this] { BitBtnSearchClick(); });
}

Tmenu_form::~Tmenu_form() = default;

// The first show, with list_ still null, centers a window that has no parent and calls FormShow.
// Later shows, such as after an editor returns, only run a ward refresh that was held back; it is
// posted with a zero timer so that it runs from the event loop after the show is done.
void Tmenu_form::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (list_) {
    if (wardPending_) QTimer::singleShot(0, this, [this] { followWard(); });
    return;
  }
  if (!parentWidget()) ui::CenterOnScreen(this);
  FormShow();
}

// list_ is made and the grid filled before the watcher and the timer are connected, so their
// handlers find a list to work on. LabelDebug is hidden once the first list has been read.
void Tmenu_form::FormShow() {
  list_ = std::make_unique<TLMKKList>();
  RefreshList();
  LabelDebug->hide();
  // The plans and the patients' names the list shows, as other workstations change them.
  ward_ = new TWardWatch(
      ConstDef::kAliasKango,
      [](const QString& t) { return !PlanIDOfTable(t).isEmpty() || t.compare(QStringLiteral("M_患者情報"), Qt::CaseInsensitive) == 0; },
      this);
  connect(ward_, &TWardWatch::changed, this, [this] { followWard(); });
  // Opening a plan tells nobody: the marks are looked at every few seconds.
  usesTimer_ = new QTimer(this);
  usesTimer_->setInterval(3000);
  // The poll runs only while the window can be seen and used and no modal dialog is up, so it
  // stays quiet while the editor or a question is open.
  connect(usesTimer_, &QTimer::timeout, this, [this] {
    if (isVisible() && isEnabled() && !QApplication::activeModalWidget()) showUses();
  });
  usesTimer_->start();
}

// Maps each listed plan's id back to its table name, asks the alias location who holds those ids,
// and gives the model two texts per table: the short form for the cell and the full one for the
// tooltip. If two rows share an id, the later table name wins, because insert replaces.
void Tmenu_form::showUses() {
  if (!model_) return;
  QHash<QString, QString> byId;  // plan id → TableName
  for (int r = 0; r < model_->rowCount(); ++r) {
    const QString t = model_->Field(r, QStringLiteral("TableName")).toString();
    byId.insert(TableIDFromName(t), t);
  }
  QHash<QString, QString> shown, tips;
  try {
    const auto uses = AliasLocation(ConstDef::kAliasKango).usesOf(byId.keys());
    for (auto it = uses.constBegin(); it != uses.constEnd(); ++it) {
      shown.insert(byId.value(it.key()), TLMKK::UsersText(*it, true));
      tips.insert(byId.value(it.key()), TLMKK::UsersText(*it));
    }
  } catch (const std::exception&) {
    // The marks are a help to the eye: a server out of reach says so at the next real step.
    return;
  }
  // An empty result still reaches SetInUse with empty hashes.
  model_->SetInUse(shown, tips);
}

void Tmenu_form::followWard() {
  // Under the editor or a question the list waits: it is read again when the window is back.
  if (!isVisible() || !isEnabled() || QApplication::activeModalWidget() || !list_) {
    wardPending_ = true;
    return;
  }
  wardPending_ = false;
  // The chosen plan and the scroll offset are taken before the rows are replaced, so that both can
  // be restored afterwards.
  const int row = SelectedRow();
  const QString chosen = row >= 0 ? model_->Field(row, QStringLiteral("TableName")).toString() : QString();
  const int scroll = DBGrid1->verticalScrollBar()->value();
  try {
    // On a nonzero MakeListKango result or an exception, the grid keeps its old rows and no dialog
    // is shown.
    if (list_->MakeListKango() != 0) return;
    model_->SetRows(list_->Select());
    showUses();
  } catch (const std::exception&) {
    return;
  }
  // The plan is found again by its table name. If it is gone, the same row number is kept but
  // clamped to the new list: with row 7 chosen and 5 rows left, row 4 becomes current, and with no
  // row chosen (-1), row 0 does.
  const int again = chosen.isEmpty() ? -1 : model_->FindTableName(chosen);
  if (again >= 0)
    DBGrid1->setCurrentIndex(model_->index(again, 0));
  else if (model_->rowCount() > 0)
    DBGrid1->setCurrentIndex(model_->index(std::min(std::max(row, 0), model_->rowCount() - 1), 0));
  // The scroll offset is set last, after setCurrentIndex has had its effect.
  DBGrid1->verticalScrollBar()->setValue(scroll);
}

int Tmenu_form::SelectedRow() const {
  const QModelIndex i = DBGrid1->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// Shared by refresh, search and show-all: it loads whatever the list module's last search
// selected, redraws the in-use marks and makes the first row current.
void Tmenu_form::showList() {
  model_->SetRows(list_->Select());
  showUses();
  if (model_->rowCount() > 0) DBGrid1->setCurrentIndex(model_->index(0, 0));
}

// Rebuilds the working list with MakeListKango and shows the result. A nonzero code shows ErrMsg
// and leaves the grid as it was, and an exception is shown with its text.
void Tmenu_form::RefreshList() {
  if (!list_) return;
  try {
    if (list_->MakeListKango() != 0) {
      Dialogs::error(this, QStringLiteral("看護計画一覧表示エラー：") + list_->ErrMsg);
      return;
    }
    showList();
    // When the message becomes empty again, kanjaErrShown_ is cleared, so a later return of the
    // same failure is shown once more.
    if (list_->KanjaErrMsg != kanjaErrShown_) {
      kanjaErrShown_ = list_->KanjaErrMsg;
      if (!kanjaErrShown_.isEmpty()) Dialogs::error(this, kanjaErrShown_);
    }
  } catch (const std::exception& e) {
    Dialogs::error(this, QStringLiteral("例外発生：") + exceptionText(e));
  }
}

// A name that is no longer in the list leaves the current row alone; a found row is made current
// and centered in view.
void Tmenu_form::locate(const QString& TableNamePrefix) {
  const int row = model_->FindTableName(TableNamePrefix);
  if (row < 0) return;
  const QModelIndex i = model_->index(row, 0);
  DBGrid1->setCurrentIndex(i);
  DBGrid1->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

QString Tmenu_form::ChoosePatient() {
  try {
    // Channel is cleared first so that an answer left from an earlier choice cannot be read as
    // this one.
    Channel->SetText(QString());
  } catch (const std::exception& e) {
    Dialogs::error(this, QStringLiteral("例外発生：") + exceptionText(e));
    return {};
  }
  setWindowState(windowState() | Qt::WindowMinimized);
  const bool started = LaunchProgramAndWait(this, ExecutableName(TProgram::Rosterly), kWordSEL);
  // The window is enabled and restored whether or not the patient program could be started.
  setEnabled(true);
  setWindowState(windowState() & ~Qt::WindowMinimized);
  if (!started) return {};
  try {
    // The text read back is passed through TrimControls; an exception while reading it counts as
    // no choice.
    return TrimControls(Channel->Text());
  } catch (const std::exception& e) {
    Dialogs::error(this, QStringLiteral("例外発生：") + exceptionText(e));
    return {};
  }
}

// The window stays hidden from the patient choice until the editor is gone. An empty patient code,
// or a nonzero OpenNewPlan, shows the window again without a refresh.
void Tmenu_form::Btn_MakePlanClick() {
  hide();
  const QString code = ChoosePatient();
  if (code.isEmpty()) {
    show();
    return;
  }
  {
    Tkeikaku_form editor(masters_);
    if (editor.OpenNewPlan(code) == 0) {
      editor.exec();
      RefreshList();
      // After the refresh, the new plan is selected by the table name the editor reports; an empty
      // name selects nothing.
      const QString t = editor.GetPlanTableName();
      if (!t.isEmpty()) locate(t);
    }
  }
  show();
}

void Tmenu_form::Btn_CopyClick() {
  hide();
  const int row = SelectedRow();
  // With no row chosen, the model's TableName is empty and the message below ends the step.
  const QString source = model_->Field(row, QStringLiteral("TableName")).toString();
  if (source.isEmpty()) {
    Dialogs::error(this, QStringLiteral("複製元の看護計画表を選んでください"));
    show();
    return;
  }
  // The question names the source by its path and patient name, after a blank line made by the two
  // carriage returns.
  const QString question = QStringLiteral("下記の看護計画表が複製元です。よろしいですか？") + QStringLiteral("\r\r") +
                           QStringLiteral("【") + model_->Field(row, QStringLiteral("Path")).toString() +
                           QStringLiteral(" : ") + model_->Field(row, QStringLiteral("KanjaName")).toString() +
                           QStringLiteral("】");
  if (Dialogs::confirm(this, question) != ui::Answer::Yes) {
    show();
    return;
  }
  // The copy belongs to the patient chosen now, who may be another than the source's.
  const QString code = ChoosePatient();
  if (code.isEmpty()) {
    show();
    return;
  }
  {
    Tkeikaku_form editor(masters_);
    if (editor.OpenCopyPlan(code, source) == 0) {
      editor.exec();
      RefreshList();
      const QString t = editor.GetPlanTableName();
      if (!t.isEmpty()) locate(t);
    }
  }
  show();
}

void Tmenu_form::Btn_MakePlan2Click() {
  // Also reached by a double click on the grid.
  const int row = SelectedRow();
  const QString table = model_->Field(row, QStringLiteral("TableName")).toString();
  const QString code = model_->Field(row, QStringLiteral("KanjaCD")).toString();
  if (table.isEmpty()) {
    Dialogs::error(this, QStringLiteral("修正する看護計画表を選んでください"));
    return;
  }
  // Open on another workstation (or in another program): said who has it and since when, so
  // that the nurse can walk over; she may read it meanwhile.
  bool readOnly = false;
  // Every holder of the plan is named in the question. Declining ends the step without hiding the
  // window; accepting opens the plan read-only.
  if (const QList<db::UseHolder> users = TLMKK::PlanUsers(TableIDFromName(table)); !users.isEmpty()) {
    const QString question = QStringLiteral("看護計画「%1」（%2）は %3 で開かれています。")
                                 .arg(model_->Field(row, QStringLiteral("Path")).toString().trimmed(), TableIDFromName(table),
                                      TLMKK::UsersText(users)) +
                             QStringLiteral("\r\r") + QStringLiteral("読み取り専用で開きますか？");
    if (Dialogs::confirm(this, question) != ui::Answer::Yes) return;
    readOnly = true;
  }
  // The wait cursor covers only the opening of the plan. It is restored before the editor's dialog
  // runs, and also when OpenPlan fails.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  hide();
  {
    Tkeikaku_form editor(masters_);
    const int rc = editor.OpenPlan(code, table, readOnly);
    QApplication::restoreOverrideCursor();
    if (rc == 0) {
      editor.exec();
      RefreshList();
      // A plan deleted in the editor is simply not found.
      locate(table);
    }
  }
  show();
}

void Tmenu_form::BitBtnSearchClick() {
  if (!list_) return;
  const QString key = EditKeyWord->text().trimmed();
  if (key.isEmpty()) {
    Dialogs::error(this, QStringLiteral("あいまい検索エラー：検索対象キーワードを入力してください"));
    return;
  }
  // The checked id picks one of five searches on the list module; default catches -1, when no
  // button is checked.
  const int item = RadioGroup1Buttons->checkedId();
  int rc;
  switch (item) {
    case 0: rc = list_->SearchPath(key); break;
    case 1: rc = list_->SearchKanjaName(key); break;
    case 2: rc = list_->SearchSakuseiSha(key); break;
    case 3: rc = list_->SearchDoctor(key); break;
    case 4: rc = list_->SearchNurse(key); break;
    default:
      Dialogs::error(this, QStringLiteral("あいまい検索エラー：検索対象項目を入力してください"));
      return;
  }
  if (rc != 0) {
    Dialogs::error(this, QStringLiteral("あいまい検索エラー：") + list_->ErrMsg);
    return;
  }
  showList();
  // A red caption marks which view the list is in, search or all; the other button goes back to
  // the palette's text colour.
  careplot::SetCaptionColor(BitBtnSearch, Qt::red);
  careplot::SetCaptionColor(BitBtnAll, palette().color(QPalette::ButtonText));
  // With 患者名 checked and the key 転倒, the condition becomes "患者名 に 転倒 を含む", the text a later print
  // stores with SetPrintInfo.
  EditKensakuJoken->setText(QString::fromUtf8(kSearchItems[item]) + QStringLiteral(" に ") + key +
                            QStringLiteral(" を含む"));
}

void Tmenu_form::BitBtnAllClick() {
  if (!list_) return;
  // Show-all is a path search with an empty key, so it skips the empty-key check of
  // BitBtnSearchClick.
  if (list_->SearchPath(QString()) != 0) {
    Dialogs::error(this, QStringLiteral("全件検索エラー：") + list_->ErrMsg);
    return;
  }
  showList();
  careplot::SetCaptionColor(BitBtnAll, Qt::red);
  careplot::SetCaptionColor(BitBtnSearch, palette().color(QPalette::ButtonText));
  EditKensakuJoken->setText(kAll);
}

void Tmenu_form::BitBtnPrintClick() {
  if (!list_) return;
  try {
    // A condition that cannot be stored does not keep the list from printing.
    if (list_->SetPrintInfo(EditKensakuJoken->text()) != 0)
      Dialogs::error(this, QStringLiteral("情報セット:") + list_->ErrMsg);
    // PrintOutput is copied so that the parent can be set to this window without changing the
    // member a caller set.
    report::Output out = PrintOutput;
    out.parent = this;
    if (PrintPlanList(*list_, out) != 0) Dialogs::error(this, QStringLiteral("印刷エラー:") + list_->ErrMsg);
  } catch (const std::exception& e) {
    Dialogs::error(this, QStringLiteral("例外発生：") + exceptionText(e));
  }
}

void Tmenu_form::BitBtnEndClick() { close(); }

void Tmenu_form::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  // A close that was refused, by a subclass or a handler, does not go back to the launcher.
  if (!e->isAccepted()) return;
  // Holding Shift and Ctrl while the window closes ends the program without the launcher.
  ReturnToLauncher(TProgram::Careplot, CommandWord());
}

}  // namespace lumera
