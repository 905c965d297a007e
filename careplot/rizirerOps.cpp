// The plan editor's pointing work: item categories and their details chosen into cells, the
// one-step undo, row and day-column operations, the detail window and the print buttons.
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "careplot/CareplotWidgets.h"
#include "careplot/InputShosai.h"
#include "careplot/PlanWork.h"
#include "careplot/dadaM.h"
#include "careplot/print/LM_KKPrint.h"
#include "careplot/rizirer.h"
#include "careplot/rizirerShared.h"
#include "common/CommonFunc.h"
#include "common/LMKangoRizirer.h"
#include "common/PictureReader.h"
#include "common/dbctrlgridSC.h"
#include "common/dbgridSC.h"
#include "platform/text/sjis.h"
#include "platform/ui/dialogs.h"

namespace lumera {

using namespace careplot::editor;
using ui::Answer;
using ui::Dialogs;
using ui::MsgKind;

namespace {

// The work table and its key column that every row operation below hands to AppendRow,
// InsertRowAbove, MoveRowUp and MoveRowDown.
const QString kWK = QStringLiteral("WK_看護計画");
const QString kKey = QStringLiteral("行");
// Caption colour of the chosen category button, or of 項目クリア when that is chosen; serviceDISP
// paints every other button black.
const QColor kSelectedCaption(0xD0, 0x10, 0x10);

// The first n characters of a text: a character outside the basic plane is one character.
QString leftChars(const QString& s, int n) {
  // i counts UTF-16 units while k counts characters, so a surrogate pair is never split.
  int i = 0;
  // A high surrogate with a unit after it takes two units, and anything else takes one. Example:
  // "ab" followed by one pair and then "c", with n = 3, gives i = 1, 2, 4, so left(4) keeps the
  // pair whole and drops "c".
  for (int k = 0; k < n && i < s.size(); ++k) i += (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
  return s.left(i);
}

// The yes/no question asked by itmClick and itmUndo when the row already has an item and a
// different category is chosen.
QString itemQuestion(const QString& rowItem, const QString& selected) {
  return QStringLiteral("この行の項目（") + rowItem + QStringLiteral("）の詳細ではありません。") +
         QStringLiteral("\r\n") + QStringLiteral("項目を") + selected + QStringLiteral("へ変更しますか？");
}

}  // namespace

// ---- building the controls --------------------------------------------------------------------

QWidget* Tkeikaku_form::buildItemPanel() {
  auto* box = new QGroupBox(QStringLiteral("項目選択"), this);
  box->setObjectName(QStringLiteral("PanelKomoku"));
  box->setMinimumWidth(296);
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(8, 8, 8, 8);
  lay->setSpacing(6);

  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  for (int i = 0; i < 20; ++i) {
    auto* b = new QPushButton(box);
    b->setObjectName(QStringLiteral("B%1").arg(i + 1));
    b->setFixedHeight(28);
    b->setAutoDefault(false);
    // Tag 0 until SetKomokuButtons gives the button an item number.
    b->setProperty("tag", 0);
    grid->addWidget(b, i / 4, i % 4);
    B[i] = b;
    // The tag is read when the button is clicked, so tags that SetKomokuButtons sets later take
    // effect.
    connect(b, &QPushButton::clicked, this, [this, b] { serviceDISP(b->property("tag").toInt()); });
  }
  B99 = new QPushButton(QStringLiteral("項目クリア"), box);
  B99->setObjectName(QStringLiteral("B99"));
  B99->setFixedHeight(28);
  B99->setAutoDefault(false);
  B99->setProperty("tag", 99);
  connect(B99, &QPushButton::clicked, this, [this] { serviceDISP(99); });
  grid->addWidget(B99, 5, 0, 1, 4);
  lay->addLayout(grid);

  // The hidden label is the selection state that itmClick and itmUndo read. It holds the chosen
  // item's whole name, copied from the button tooltip by serviceDISP.
  koumoku = new QLabel(box);
  koumoku->setObjectName(QStringLiteral("koumoku"));
  koumoku->hide();

  // serviceDISP fills one model row per row of details_, in the same order, so a grid row index is
  // also an index into details_.
  detailModel_ = new QStandardItemModel(0, 1, this);
  detailModel_->setHorizontalHeaderLabels({QStringLiteral("詳細名称")});
  DBGrid2 = new TDBGridSC(box);
  DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
  DBGrid2->setModel(detailModel_);
  DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid2->horizontalHeader()->setStretchLastSection(true);
  DBGrid2->verticalHeader()->hide();
  DBGrid2->verticalHeader()->setDefaultSectionSize(22);
  // Room for five 22-pixel rows plus 26 pixels for the header.
  DBGrid2->setMinimumHeight(5 * 22 + 26);
  connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex& before) {
            // Only a change of row refreshes the preview. serviceDISP blocks this signal while it
            // picks the first row, then refreshes the preview itself.
            if (now.row() != before.row()) SetShosaiHint();
          });
  lay->addWidget(DBGrid2, 1);

  auto* preview = new QGridLayout;
  preview->setSpacing(3);
  auto* lk = new QLabel(QStringLiteral("■患者向け"), box);
  auto* ls = new QLabel(QStringLiteral("■職員向け"), box);
  MemoKanja = new QPlainTextEdit(box);
  MemoKanja->setObjectName(QStringLiteral("MemoKanja"));
  MemoShokuin = new QPlainTextEdit(box);
  MemoShokuin->setObjectName(QStringLiteral("MemoShokuin"));
  for (QPlainTextEdit* m : {MemoKanja, MemoShokuin}) {
    // Previews only: they show the chosen detail's texts and take neither input nor focus.
    m->setReadOnly(true);
    m->setFixedHeight(50);
    m->setFocusPolicy(Qt::NoFocus);
    QPalette p = m->palette();
    p.setColor(QPalette::Base, QColor(0xF7, 0xF9, 0xFB));
    m->setPalette(p);
  }
  Image1 = new QLabel(box);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setFixedSize(40, 40);
  Image1->setScaledContents(true);
  // Stands where the picture would be. SetShosaiHint shows either this or Image1, never both.
  MemoGazoInfo = new QLabel(QStringLiteral("\n(指定画像\n  ファイル\n  なし    ）"), box);
  MemoGazoInfo->setObjectName(QStringLiteral("MemoGazoInfo"));
  MemoGazoInfo->setFixedSize(64, 64);
  QFont small = MemoGazoInfo->font();
  small.setPointSize(7);
  MemoGazoInfo->setFont(small);
  careplot::SetCaptionColor(MemoGazoInfo, QColor(0x80, 0x80, 0x80));
  preview->addWidget(lk, 0, 0);
  preview->addWidget(MemoKanja, 1, 0, 1, 2);
  preview->addWidget(ls, 2, 0);
  preview->addWidget(MemoShokuin, 3, 0, 1, 2);
  auto* pictureRow = new QHBoxLayout;
  pictureRow->addWidget(Image1);
  pictureRow->addWidget(MemoGazoInfo);
  pictureRow->addStretch();
  preview->addLayout(pictureRow, 4, 0, 1, 2);
  lay->addLayout(preview);
  return box;
}

QWidget* Tkeikaku_form::buildPrintBox() {
  auto* box = new QGroupBox(QStringLiteral("印刷"), this);
  box->setObjectName(QStringLiteral("PanelPrint"));
  RadioButtonKanjaA4 = new QRadioButton(QStringLiteral("A4"), box);
  RadioButtonKanjaA4->setObjectName(QStringLiteral("RadioButtonKanjaA4"));
  RadioButtonKanjaA4Small = new QRadioButton(QStringLiteral("A4小"), box);
  RadioButtonKanjaA4Small->setObjectName(QStringLiteral("RadioButtonKanjaA4Small"));
  RadioButtonKanjaB4 = new QRadioButton(QStringLiteral("B4"), box);
  RadioButtonKanjaB4->setObjectName(QStringLiteral("RadioButtonKanjaB4"));
  // A4 is checked from the start, so BitBtnPrintToKanjaClick always finds one paper chosen. The
  // paper is read only for the patient print.
  RadioButtonKanjaA4->setChecked(true);
  BitBtnPrintToKanja = button(QStringLiteral("BitBtnPrintToKanja"), QStringLiteral("印刷（患者向け）"), box);
  BitBtnPrintToShokuin = button(QStringLiteral("BitBtnPrintToShokuin"), QStringLiteral("印刷（職員向け）"), box);
  for (QPushButton* b : {BitBtnPrintToKanja, BitBtnPrintToShokuin}) b->setAutoDefault(false);
  auto* lay = new QGridLayout(box);
  lay->setContentsMargins(8, 4, 8, 6);
  lay->setSpacing(4);
  auto* papers = new QHBoxLayout;
  papers->setSpacing(14);
  papers->addWidget(RadioButtonKanjaA4);
  papers->addWidget(RadioButtonKanjaA4Small);
  papers->addWidget(RadioButtonKanjaB4);
  papers->addStretch();
  lay->addLayout(papers, 0, 0, 1, 2);
  lay->addWidget(BitBtnPrintToKanja, 1, 0);
  lay->addWidget(BitBtnPrintToShokuin, 1, 1);
  // Both print buttons call one handler; the flag tells the patient print from the staff print.
  connect(BitBtnPrintToKanja, &QPushButton::clicked, this, [this] { BitBtnPrintToKanjaClick(true); });
  connect(BitBtnPrintToShokuin, &QPushButton::clicked, this, [this] { BitBtnPrintToKanjaClick(false); });
  return box;
}

// The marks line and the button bar. BitBtnShowShosaiEdit and BitBtnHideShosaiEdit are put into
// the bar and measured here, so they must exist before this runs.
QLayout* Tkeikaku_form::buildOperationBar() {
  // Column marks: each stands under the visible column it names.
  RadioGroupCol = new QWidget(this);
  RadioGroupCol->setObjectName(QStringLiteral("RadioGroupCol"));
  // As wide as the item column plus seven day columns, so each mark can be placed by the grid's
  // own column widths.
  RadioGroupCol->setFixedSize(kItemW + 7 * kDayW, 22);
  auto* marksLabel = new QLabel(QStringLiteral("列操作 ▶"), RadioGroupCol);
  marksLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  marksLabel->setGeometry(0, 0, kItemW - 8, 22);
  auto* marks = new QButtonGroup(RadioGroupCol);
  for (int n = 1; n <= 7; ++n) {
    auto* r = new QRadioButton(QStringLiteral("▲%1").arg(n), RadioGroupCol);
    r->setObjectName(QStringLiteral("ColMark%1").arg(n));
    const int w = r->sizeHint().width();
    // Centres mark n under day column n: x = kItemW + (n − 1)·kDayW + (kDayW − w) / 2.
    r->setGeometry(kItemW + (n - 1) * kDayW + (kDayW - w) / 2, 0, w, 22);
    // The group's id is n. The group lets at most one mark be checked, and none is checked at
    // first, so ColumnMark starts at 0.
    marks->addButton(r, n);
    ColMark[n - 1] = r;
  }

  // One line of buttons, each group led by its name: the bar stays within the plan's width.
  auto group = [](const QString& title, const QList<QPushButton*>& buttons) {
    auto* l = new QHBoxLayout;
    l->setSpacing(3);
    auto* name = new QLabel(title);
    careplot::SetCaptionColor(name, QColor(0x4A, 0x5A, 0x6A));
    l->addWidget(name);
    l->addSpacing(2);
    for (QPushButton* b : buttons) {
      b->setAutoDefault(false);
      // Each button is fixed to its text width plus 18 pixels of padding.
      b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 18);
      l->addWidget(b);
    }
    return l;
  };
  // Makes a named button with a hover hint, owned by the dialog.
  auto hinted = [this](const char* name, const char* caption, const char* hint) {
    QPushButton* b = button(QString::fromUtf8(name), QString::fromUtf8(caption), this);
    b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  BitBtnRowAdd = hinted("BitBtnRowAdd", "追加(末尾)", "新しい行を末尾に追加します");
  BitBtnRowAddUP = hinted("BitBtnRowAddUP", "追加(上へ)", "新しい行を現在行の上へ追加します");
  BitBtnRowDel = hinted("BitBtnRowDel", "削除", "現在行を削除します");
  BitBtnRowDelAll = hinted("BitBtnRowDelAll", "全削除", "全ての行を削除します");
  BitBtnRowMoveUp = hinted("BitBtnRowMoveUp", "上へ", "現在行を上へ移動します");
  BitBtnRowMoveDown = hinted("BitBtnRowMoveDown", "下へ", "現在行を下へ移動します");
  BitBtnColAdd = hinted("BitBtnColAdd", "列追加(指定列左）", "新しい列を指定列の左に追加します");
  BitBtnColDel = hinted("BitBtnColDel", "列削除", "新しい列を指定列を削除します");
  BitBtnUndo = button(QStringLiteral("BitBtnUndo"), QStringLiteral("項目取消"), this);
  BitBtnEditGyo = hinted("BitBtnEditGyo", "詳細編集", "現在行の詳細を編集するために別ウィンドゥへ表示します");
  careplot::SetCaptionColor(BitBtnRowDel, QColor(0xA0, 0x1E, 0x1E));
  careplot::SetCaptionColor(BitBtnRowDelAll, QColor(0xA0, 0x1E, 0x1E));

  auto* bar = new QHBoxLayout;
  bar->setSpacing(14);
  bar->addLayout(group(QStringLiteral("行操作"), {BitBtnRowAdd, BitBtnRowAddUP, BitBtnRowDel, BitBtnRowDelAll,
                                                 BitBtnRowMoveUp, BitBtnRowMoveDown}));
  bar->addLayout(group(QStringLiteral("列操作"), {BitBtnColAdd, BitBtnColDel}));
  bar->addLayout(group(QStringLiteral("行編集"), {BitBtnUndo, BitBtnEditGyo, BitBtnShowShosaiEdit, BitBtnHideShosaiEdit}));
  // The two detail buttons take turns at one place: both as wide as the wider.
  const int detailW = std::max(BitBtnShowShosaiEdit->minimumWidth(), BitBtnHideShosaiEdit->minimumWidth());
  // group() has already fixed each width, so minimumWidth reads that width. Setting both to the
  // larger keeps the bar from jumping when they swap.
  BitBtnShowShosaiEdit->setFixedWidth(detailW);
  BitBtnHideShosaiEdit->setFixedWidth(detailW);
  bar->addStretch();

  connect(BitBtnRowAdd, &QPushButton::clicked, this, [this] { BitBtnRowAddClick(); });
  connect(BitBtnRowAddUP, &QPushButton::clicked, this, [this] { BitBtnRowAddUPClick(); });
  connect(BitBtnRowDel, &QPushButton::clicked, this, [this] { BitBtnRowDelClick(); });
  connect(BitBtnRowDelAll, &QPushButton::clicked, this, [this] { BitBtnRowDelAllClick(); });
  connect(BitBtnRowMoveUp, &QPushButton::clicked, this, [this] { BitBtnRowMoveUpClick(); });
  connect(BitBtnRowMoveDown, &QPushButton::clicked, this, [this] { BitBtnRowMoveDownClick(); });
  connect(BitBtnColAdd, &QPushButton::clicked, this, [this] { BitBtnColAddClick(); });
  connect(BitBtnColDel, &QPushButton::clicked, this, [this] { BitBtnColDelClick(); });
  connect(BitBtnUndo, &QPushButton::clicked, this, [this] { BitBtnUndoClick(); });
  connect(BitBtnEditGyo, &QPushButton::clicked, this, [this] { BitBtnEditGyoClick(); });

  auto* v = new QVBoxLayout;
  v->setSpacing(4);
  auto* marksRow = new QHBoxLayout;
  marksRow->setContentsMargins(1, 0, 0, 0);
  marksRow->addWidget(RadioGroupCol);
  marksRow->addStretch();
  v->addLayout(marksRow);
  v->addLayout(bar);
  return v;
}

// ---- categories and details -------------------------------------------------------------------

void Tkeikaku_form::SetKomokuButtons() {
  // Every button is blanked first, so buttons beyond the rows returned stay empty with tag 0.
  for (QPushButton* b : B) {
    b->setText(QString());
    b->setToolTip(QString());
    b->setProperty("tag", 0);
  }
  if (!masters_) return;
  db::Rows r;
  // On a failed query the buttons stay blank.
  if (masters_->QueryKomokuInfo(r) != 0) {
    Dialogs::error(this, QStringLiteral("例外発生：") + masters_->ErrMsg);
    return;
  }
  const int cNo = r.column(QStringLiteral("項目番号"));
  const int cName = r.column(QStringLiteral("項目名称"));
  // Only the first 20 rows returned get a button; any later rows are not shown.
  for (int i = 0; i < std::min(20, r.size()); ++i) {
    const QString name = r.value(i, cName).toString();
    const QString no = r.value(i, cNo).toString();
    QPushButton* b = B[i];
    // The caption is cut to five characters and the tooltip keeps the whole name; serviceDISP
    // later takes that tooltip as the chosen name.
    b->setText(leftChars(name, 5));
    b->setToolTip(name);
    bool ok = false;
    const int tag = no.trimmed().toInt(&ok);
    // An item number that is not a whole number is reported, and that button keeps tag 0.
    if (!ok) Dialogs::plain(this, QStringLiteral("数値例外：項目番号 ") + no + QStringLiteral("は数字ではありません。"));
    b->setProperty("tag", ok ? tag : 0);
  }
}

// Tag 99 clears the chosen item (koumoku empty). Any other tag marks each button carrying that tag
// and takes the name from its tooltip. Either way the detail list is then reloaded for Tag through
// Smaster, 99 included.
void Tkeikaku_form::serviceDISP(int Tag) {
  if (Tag == 99) {
    for (QPushButton* b : B) careplot::SetCaptionColor(b, Qt::black);
    careplot::SetCaptionColor(B99, kSelectedCaption);
    koumoku->clear();
  } else {
    QString name;
    for (QPushButton* b : B) {
      const bool selected = b->property("tag").toInt() == Tag;
      careplot::SetCaptionColor(b, selected ? kSelectedCaption : QColor(Qt::black));
      if (selected) name = b->toolTip();
    }
    careplot::SetCaptionColor(B99, Qt::black);
    koumoku->setText(name);
  }
  // Emptied before the query, so without masters the list shows no details.
  details_ = db::Rows();
  if (masters_ && masters_->Smaster(Tag, details_) != 0)
    Dialogs::error(this, masters_->ErrMsg);
  const int cName = details_.column(QStringLiteral("詳細名称"));
  // The model is rebuilt row for row from details_, which ChosenDetail relies on.
  detailModel_->removeRows(0, detailModel_->rowCount());
  for (int i = 0; i < details_.size(); ++i) {
    auto* item = new QStandardItem(details_.value(i, cName).toString());
    item->setEditable(false);
    detailModel_->appendRow(item);
  }
  // When details exist the first one is made current; when none exist there is no current row and
  // the preview blanks.
  if (details_.size() > 0) {
    const QSignalBlocker block(DBGrid2->selectionModel());
    DBGrid2->setCurrentIndex(detailModel_->index(0, 0));
  }
  SetShosaiHint();
}

int Tkeikaku_form::ChosenDetail() const {
  // currentIndex().row() is −1 when nothing is current. The range check also rejects a row left
  // from an older list.
  const int r = DBGrid2->currentIndex().row();
  return r >= 0 && r < details_.size() ? r : -1;
}

// Shows the chosen detail's patient and staff texts and its first picture. With no chosen detail
// every field is empty and the "no picture" note shows.
void Tkeikaku_form::SetShosaiHint() {
  const int r = ChosenDetail();
  auto field = [&](const char* f) {
    return r < 0 ? QString() : details_.value(r, details_.column(QString::fromUtf8(f))).toString();
  };
  MemoKanja->setPlainText(field("患者向"));
  MemoShokuin->setPlainText(field("職員向"));
  const QString file = field("画像番号1");
  QImage image;
  QString error;
  // The picture is read from imageDir_ only when a file is named. An empty name or a failed read
  // hides Image1, which keeps its old pixmap while hidden.
  const bool shown = !file.isEmpty() && PictureReader(imageDir_).Read(file, &image, &error);
  if (shown) Image1->setPixmap(QPixmap::fromImage(image));
  Image1->setVisible(shown);
  MemoGazoInfo->setVisible(!shown);
}

// ---- choice and undo --------------------------------------------------------------------------

bool Tkeikaku_form::loadCellPicture(const QString& fileName, QString* Error) {
  QImage image;
  // On failure Error holds the reason and the cache is left as it was.
  if (!PictureReader(imageDir_).Read(fileName, &image, Error)) return false;
  // The panels draw the new picture, even when a file of that name was read before.
  pictures_.insert(fileName, QPixmap::fromImage(image).scaled(30, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return true;
}

// Shows the protected-row message itself. When there is no current row, this counts as not
// protected.
bool Tkeikaku_form::currentRowProtected() {
  const int row = DBCtrlGrid1->currentRow();
  if (row >= 0 && rows_->IsProtected(row)) {
    Dialogs::error(this, kProtectedMsg);
    return true;
  }
  return false;
}

void Tkeikaku_form::SetUndoEnabled(bool On) { BitBtnUndo->setEnabled(On); }

// n is the clicked control's tag: 1 … 7 for a day column of the bound week, 0 for the item cell. A
// day click writes the chosen detail into that day and remembers the old texts for one undo. An
// item-cell click clears the item only while 項目クリア is chosen.
void Tkeikaku_form::itmClick(int n) {
  if (!rows_) return;
  const int row = DBCtrlGrid1->currentRow();
  if (row < 0) return;
  try {
    if (currentRowProtected()) return;
    // Typed but unstored text is stored first, so the values read below, and the undo memory,
    // include it.
    DBCtrlGrid1->submit();
    const QString selected = koumoku->text();
    const QString item = rows_->Value(row, PlanCol::Komoku).toString();
    if (n >= 1 && n <= 7) {
      // The plan day that column n of the bound week stands for; all four day fields are addressed
      // through it.
      const int d = DayOf(boundWeek_, n);
      // The question is asked only when the row has an item, a category is chosen and the two
      // differ; answering No leaves the row as it was.
      if (!item.isEmpty() && !selected.isEmpty() && selected != item &&
          Dialogs::ask(this, MsgKind::Information, ui::Buttons::YesNo, itemQuestion(item, selected)) != Answer::Yes)
        return;
      const int r = ChosenDetail();
      // Each text is cut to at most that many Shift_JIS bytes. With no chosen detail all four come
      // back empty, so a click then blanks the day.
      auto detail = [&](const char* f, int bytes) {
        return r < 0 ? QString()
                     : text::sjisLeft(details_.value(r, details_.column(QString::fromUtf8(f))).toString(), bytes);
      };
      const QString label = detail("詳細名称", 20), kanja = detail("患者向", 160), shokuin = detail("職員向", 160),
                    gazo = detail("画像番号1", 20);
      QMap<int, QVariant> values;
      // With 項目クリア chosen the row keeps its item, and only the day's texts are written.
      if (!selected.isEmpty()) values.insert(PlanCol::Komoku, selected);
      values.insert(PlanCol::Day(d, PlanCol::GamenMeisho), label);
      values.insert(PlanCol::Day(d, PlanCol::KanjaMuke), kanja);
      values.insert(PlanCol::Day(d, PlanCol::ShokuinMuke), shokuin);
      values.insert(PlanCol::Day(d, PlanCol::GazoNo), gazo);
      // The week as typed, which itmUndo compares before it writes anything back.
      const QString undoWeek = weekNO->currentText().trimmed();
      const QString before[] = {item, rows_->Value(row, PlanCol::Day(d, PlanCol::GamenMeisho)).toString(),
                                rows_->Value(row, PlanCol::Day(d, PlanCol::KanjaMuke)).toString(),
                                rows_->Value(row, PlanCol::Day(d, PlanCol::ShokuinMuke)).toString(),
                                rows_->Value(row, PlanCol::Day(d, PlanCol::GazoNo)).toString()};
      // The texts are written even when the picture then fails to load: they stay as the cell's
      // new content, but nothing is offered to undo.
      if (!rows_->SetValues(row, values)) return;
      // The undo memory is replaced only once the write has succeeded; a refused write keeps the
      // previous memory.
      UndoWeek = undoWeek;
      UndoCol = n;
      UndoKomoku = before[0];
      UndoGamenMeisho = before[1];
      UndoKanjaMuke = before[2];
      UndoShokuinMuke = before[3];
      UndoGazoNo = before[4];
      QString error;
      if (!gazo.isEmpty() && !loadCellPicture(gazo, &error)) {
        SetUndoEnabled(false);
        Dialogs::error(this, error);
        return;
      }
      SetUndoEnabled(true);
    } else if (n == 0) {
      // With a category chosen, a click on the item cell changes nothing.
      if (!selected.isEmpty()) return;
      UndoWeek = weekNO->currentText().trimmed();
      UndoCol = 0;
      UndoKomoku = item;
      if (!rows_->SetValues(row, {{PlanCol::Komoku, QVariant()}})) return;
      SetUndoEnabled(true);
    }
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
  }
}

void Tkeikaku_form::BitBtnUndoClick() { itmUndo(); }

// Writes the remembered texts back into column UndoCol of the current row. No row is remembered,
// so they go to whichever row is current.
void Tkeikaku_form::itmUndo() {
  if (!rows_) return;
  const int row = DBCtrlGrid1->currentRow();
  try {
    if (currentRowProtected()) return;
    // The check compares the typed week text with UndoWeek: "2" and "2 " match after trimming, but
    // "02" does not match "2".
    if (weekNO->currentText().trimmed() != UndoWeek) {
      Dialogs::information(this, QStringLiteral("週が異なっています"));
      return;
    }
    if (row < 0) return;
    DBCtrlGrid1->submit();
    const QString selected = koumoku->text();
    const QString item = rows_->Value(row, PlanCol::Komoku).toString();
    if (UndoCol >= 1 && UndoCol <= 7) {
      const int d = DayOf(boundWeek_, UndoCol);
      if (!item.isEmpty() && !selected.isEmpty() && selected != item &&
          Dialogs::ask(this, MsgKind::Information, ui::Buttons::YesNo, itemQuestion(item, selected)) != Answer::Yes)
        return;
      if (!rows_->SetValues(row, {{PlanCol::Komoku, UndoKomoku},
                                  {PlanCol::Day(d, PlanCol::GamenMeisho), UndoGamenMeisho},
                                  {PlanCol::Day(d, PlanCol::KanjaMuke), UndoKanjaMuke},
                                  {PlanCol::Day(d, PlanCol::ShokuinMuke), UndoShokuinMuke},
                                  {PlanCol::Day(d, PlanCol::GazoNo), UndoGazoNo}}))
        return;
      QString error;
      // If the picture fails to load, the texts are already restored and the undo button stays on.
      if (!UndoGazoNo.isEmpty() && !loadCellPicture(UndoGazoNo, &error)) {
        Dialogs::error(this, error);
        return;
      }
      SetUndoEnabled(false);
    } else if (UndoCol == 0) {
      if (!selected.isEmpty()) return;
      if (!rows_->SetValues(row, {{PlanCol::Komoku, UndoKomoku}})) return;
      SetUndoEnabled(false);
    }
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
  }
}

bool Tkeikaku_form::eventFilter(QObject* watched, QEvent* e) {
  auto* w = qobject_cast<QWidget*>(watched);
  // Panels lay out their memos again on every resize.
  if (e->type() == QEvent::Resize && w && w->property("planPanel").toBool()) layoutPanel(w);
  const QVariant tag = w ? w->property("tag") : QVariant();
  // Only controls that carry a tag and belong to a grid row act as choice cells.
  if (tag.isValid() && DBCtrlGrid1 && DBCtrlGrid1->rowOfWidget(w) >= 0) {
    if (e->type() == QEvent::MouseButtonDblClick) {
      // The release that ends a double click is skipped, so a double click writes the detail once.
      ignoreRelease_ = true;
    } else if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      if (ignoreRelease_) {
        ignoreRelease_ = false;
      } else if (w->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
        const int row = DBCtrlGrid1->rowOfWidget(w);
        // The clicked control's row becomes current before itmClick, which works on the current
        // row.
        if (row != DBCtrlGrid1->currentRow()) DBCtrlGrid1->setCurrentRow(row);
        itmClick(tag.toInt());
      }
    }
  }
  // Events always go on to the dialog's own handling; nothing is swallowed.
  return QDialog::eventFilter(watched, e);
}

// ---- rows -------------------------------------------------------------------------------------

void Tkeikaku_form::reloadRowsAt(double Key) {
  DBCtrlGrid1->beginUpdate();
  // A load error is shown, but the key is still looked up. An unknown key leaves the current row
  // as the reload left it.
  if (rows_->Load() != 0) Dialogs::error(this, rows_->ErrMsg);
  const int row = rows_->RowOfKey(Key);
  if (row >= 0) DBCtrlGrid1->setCurrentRow(row);
  DBCtrlGrid1->endUpdate();
}

void Tkeikaku_form::changeRows(const std::function<double(db::Connection&, double)>& Operation, bool NeedsRow) {
  if (!rows_) return;
  const int row = DBCtrlGrid1->currentRow();
  if (NeedsRow && row < 0) return;
  try {
    // Pending edits are stored before the table is changed underneath them.
    DBCtrlGrid1->submit();
    // On an empty plan the new row stands alone whatever key is asked for.
    const double current = row >= 0 ? rows_->Key(row) : 1.0;
    // Operation changes the table through the connection, not through rows_, which is why rows_ is
    // reloaded afterwards. If it throws, the error is shown and no reload happens.
    const double key = Operation(LMKK_->Connection(), current);
    // A move on the first or last row changes nothing.
    if (row < 0 || key != current) ++changeCount_;
    reloadRowsAt(key);
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
  }
}

void Tkeikaku_form::BitBtnRowAddClick() {
  // Appending needs no current row, so the key passed in is ignored.
  changeRows([](db::Connection& c, double) { return AppendRow(c, kWK, kKey); }, false);
}

void Tkeikaku_form::BitBtnRowAddUPClick() {
  // On an empty plan the key passed in is 1.0.
  changeRows([](db::Connection& c, double current) { return InsertRowAbove(c, kWK, kKey, current); }, false);
}

void Tkeikaku_form::BitBtnRowMoveUpClick() {
  // Moves need a current row; the returned key is where the row now stands, and it equals the old
  // key on the first row.
  changeRows([](db::Connection& c, double current) { return MoveRowUp(c, kWK, kKey, current); }, true);
}

void Tkeikaku_form::BitBtnRowMoveDownClick() {
  changeRows([](db::Connection& c, double current) { return MoveRowDown(c, kWK, kKey, current); }, true);
}

bool Tkeikaku_form::HasWeekData(int w) const {
  // Asks about the current row; false when no plan is open.
  return rows_ && rows_->HasWeekData(DBCtrlGrid1->currentRow(), w);
}

void Tkeikaku_form::BitBtnRowDelClick() {
  if (!rows_) return;
  try {
    const int row = DBCtrlGrid1->currentRow();
    if (currentRowProtected()) return;
    DBCtrlGrid1->submit();
    // Only a row with an item asks for confirmation; a row without one is deleted at once.
    if (row >= 0 && !rows_->Value(row, PlanCol::Komoku).toString().isEmpty()) {
      int w = 0;
      if (!shownWeek(&w)) {
        Dialogs::error(this, kWeekError);
        return;
      }
      QStringList weeks;
      // Lists the other weeks that hold data, leaving out the shown week. Example: week 2 shown,
      // with data in weeks 1 and 3, adds "（1週,3週)" before the question.
      for (int k = 1; k <= 4; ++k)
        if (k != w && HasWeekData(k)) weeks << QString::number(k) + QStringLiteral("週");
      const QString question = QStringLiteral("現在行を削除してもよろしいですか");
      const QString text = weeks.isEmpty() ? question
                                           : QStringLiteral("他の週にデータがあります。（") + weeks.join(QLatin1Char(',')) +
                                                 QStringLiteral(")") + QStringLiteral("\r") + question;
      if (Dialogs::confirm(this, text) != Answer::Yes) return;
    }
    if (rows_->DeleteRow(row) != 0) Dialogs::error(this, rows_->ErrMsg);
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
  }
}

void Tkeikaku_form::BitBtnRowDelAllClick() {
  if (!rows_) return;
  const int row = DBCtrlGrid1->currentRow();
  // Without a current row that has an item, nothing happens and no question is asked.
  if (row < 0 || rows_->Value(row, PlanCol::Komoku).toString().isEmpty()) return;
  if (Dialogs::confirm(this, QStringLiteral("すべての行を削除してもよろしいですか")) != Answer::Yes) return;
  DBCtrlGrid1->submit();
  DBCtrlGrid1->beginUpdate();
  // Deletes from the last row upward until none remain. A failure stops there, and the rows not
  // yet deleted stay.
  while (rows_->rowCount() > 0) {
    if (rows_->DeleteRow(rows_->rowCount() - 1) != 0) {
      DBCtrlGrid1->endUpdate();
      Dialogs::error(this, rows_->ErrMsg);
      return;
    }
  }
  DBCtrlGrid1->endUpdate();
}

// ---- day columns ------------------------------------------------------------------------------

int Tkeikaku_form::ColumnMark() const {
  // The first checked mark in order 1 … 7, or 0 when none is checked.
  for (int n = 1; n <= 7; ++n)
    if (ColMark[n - 1]->isChecked()) return n;
  return 0;
}

void Tkeikaku_form::BitBtnColAddClick() { shiftColumn(true); }

void Tkeikaku_form::BitBtnColDelClick() { shiftColumn(false); }

// Inserts a day column before, or deletes the day at, the marked column of the typed week. It does
// so in the rows and then in the header, then rebinds the header and shows the new dates.
void Tkeikaku_form::shiftColumn(bool Insert) {
  if (!rows_) return;
  const int k = ColumnMark();
  if (k == 0) {
    // Without a marked column nothing moves.
    Dialogs::ask(this, MsgKind::Information, ui::Buttons::Yes, QStringLiteral("「列操作」で対象列を選択してください"));
    return;
  }
  int w = 0;
  if (!shownWeek(&w)) {
    Dialogs::error(this, kWeekError);
    return;
  }
  const QString where = QStringLiteral("現在列(%1週目 %2列目)").arg(w).arg(k);
  const QString question =
      Insert ? where + QStringLiteral("の前に列を挿入してもよろしいですか？") + QStringLiteral("\n\n") +
                   QStringLiteral("（4週目の最終列を削除し、現在列より右の列を1つずつ右に移動します）")
             : where + QStringLiteral("を削除してもよろしいですか？") + QStringLiteral("\n\n") +
                   QStringLiteral("（現在列より右の列を、1つずつ左に移動します）");
  if (Dialogs::confirm(this, question) != Answer::Yes) return;
  // The days slide under the remembered cell: what undo would write back belongs elsewhere now.
  SetUndoEnabled(false);
  // The plan day that mark k of week w stands for; the shift starts there.
  const int c = DayOf(w, k);
  // What is typed but not yet stored moves with its day.
  DBCtrlGrid1->submit();
  // Header edits are committed too, so the header's typed values move with their days.
  commitHeaderEdits();
  const int row = DBCtrlGrid1->currentRow();
  DBCtrlGrid1->beginUpdate();
  const int rc = rows_->ShiftDays(c, Insert);
  // The grid keeps its current row when that row still exists after the shift.
  if (row >= 0 && row < rows_->rowCount()) DBCtrlGrid1->setCurrentRow(row);
  DBCtrlGrid1->endUpdate();
  // When the rows fail to shift, the header is left unshifted.
  if (rc != 0) {
    Dialogs::error(this, QStringLiteral("例外発生：") + rows_->ErrMsg);
    return;
  }
  if (header_->ShiftDays(c, Insert) != 0) Dialogs::error(this, QStringLiteral("例外発生：") + header_->ErrMsg);
  // Rebound to the bound week so the header controls show the shifted days.
  bindHeaderWeek(boundWeek_);
  ShowWeekDates();
}

// ---- detail window and printing ---------------------------------------------------------------

void Tkeikaku_form::BitBtnEditGyoClick() {
  // Opens the detail window for the current row. It needs an open plan and an unprotected current
  // row.
  if (!rows_) return;
  const int row = DBCtrlGrid1->currentRow();
  if (row < 0) return;
  if (currentRowProtected()) return;
  DBCtrlGrid1->submit();
  // The grid is held in an update while the window edits rows_, and released after the window has
  // closed.
  DBCtrlGrid1->beginUpdate();
  detailWindowOpen_ = true;
  try {
    TFormInputShosai window(rows_, row, this);
    // A failed SetWeek means the window is never shown.
    if (window.SetWeek(boundWeek_) == 0) window.exec();
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
  }
  detailWindowOpen_ = false;
  DBCtrlGrid1->endUpdate();
}

void Tkeikaku_form::BitBtnPrintToKanjaClick(bool Kanja) {
  try {
    // Edits not yet stored are stored first; if that fails, nothing prints.
    if (!storePendingEdits()) return;
    TLMCKKPrint print;
    print.Output = PrintOutput;
    // The prints open over this dialog unless PrintOutput names another parent.
    if (!print.Output.parent) print.Output.parent = this;
    int rc;
    // The staff print ignores the paper choice. For the patient print B4 is checked first, then
    // A4小, otherwise A4.
    if (!Kanja)
      rc = print.PrintShokuin();
    else if (RadioButtonKanjaB4->isChecked())
      rc = print.PrintKanjaB4();
    else if (RadioButtonKanjaA4Small->isChecked())
      rc = print.PrintKanjaA4Small();
    else
      rc = print.PrintKanjaA4();
    if (rc != 0) Dialogs::error(this, QStringLiteral("印刷エラー:") + print.ErrMsg);
  } catch (const std::exception& e) {
    Dialogs::error(this, exceptionText(e));
  }
}

}  // namespace lumera
