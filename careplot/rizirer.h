#pragma once
// The plan editor: one patient's care plan, one week of seven day columns at a time. The plan
// lives in the work tables of the plan storage module while it is edited; nothing reaches the
// stored plan until it is saved.
#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "platform/db/db.h"
#include "platform/report/report.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStandardItemModel;

namespace lumera {

class TC_DB;
class TDBCtrlGridSC;
class TDBGridSC;
class TLMKK;
class TPlanHeader;
class TPlanRowsModel;

namespace ui {
class CheckDatePicker;
}
namespace careplot {
class TDBMemo;
}

class Tkeikaku_form : public QDialog {
  Q_OBJECT
 public:
  // Masters: the program's master lists (date explanations, items); kept, not owned.
  explicit Tkeikaku_form(TC_DB* Masters, QWidget* parent = nullptr);
  ~Tkeikaku_form() override;

  // Opening: 0 = ready to be shown, -1 = not to be shown (the reason has been shown).
  int OpenNewPlan(const QString& KanjaCD);
  // ReadOnly: for reading and printing only (another workstation edits the plan).
  int OpenPlan(const QString& KanjaCD, const QString& TableName, bool ReadOnly = false);
  bool IsReadOnly() const { return readOnly_; }
  int OpenCopyPlan(const QString& KanjaCD, const QString& TableName);
  // The header table of the plan in the work tables, without extension.
  QString GetPlanTableName() const;

  QString PlanMode() const { return planMode_; }
  int ChangeCount() const { return changeCount_; }
  // The week the day columns are bound to.
  int BoundWeek() const { return boundWeek_; }
  TPlanRowsModel* Rows() const { return rows_; }
  TPlanHeader* Header() const { return header_; }

  // Controls, named as the window names them.
  QLineEdit* KouNO = nullptr;
  QLineEdit* DBEditKanjaName = nullptr;
  QComboBox* weekNO = nullptr;
  QPushButton* BitBtnBefore = nullptr;
  QPushButton* BitBtnNext = nullptr;
  QLineEdit* DBEditSetsumei = nullptr;
  QLineEdit* DBEditDoctor = nullptr;
  QLineEdit* DBEditNurse = nullptr;
  QPushButton* BitBtnSave = nullptr;
  QPushButton* BitBtnEnd = nullptr;
  QPushButton* BitBtnDel = nullptr;
  QPushButton* BitBtnUpdInfo = nullptr;
  QPushButton* BitBtnDateBatch = nullptr;
  QPushButton* BitBtnHelp = nullptr;
  QPushButton* BitBtnShowShosaiEdit = nullptr;
  QPushButton* BitBtnHideShosaiEdit = nullptr;
  std::array<ui::CheckDatePicker*, 7> DTP{};
  std::array<QComboBox*, 7> DBCB{};
  std::array<careplot::TDBMemo*, 7> DBShokuinMemo{};
  std::array<careplot::TDBMemo*, 7> DBKanjaMemo{};
  std::array<QLabel*, 7> LabelDay{};
  TDBCtrlGridSC* DBCtrlGrid1 = nullptr;
  QScrollArea* ScrollContent = nullptr;

  // Item choice: the category buttons, the detail list and its preview.
  std::array<QPushButton*, 20> B{};
  QPushButton* B99 = nullptr;
  QLabel* koumoku = nullptr;  // hidden: the whole name of the selected item, empty for 項目クリア
  TDBGridSC* DBGrid2 = nullptr;
  QPlainTextEdit* MemoKanja = nullptr;
  QPlainTextEdit* MemoShokuin = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* MemoGazoInfo = nullptr;
  QPushButton* BitBtnUndo = nullptr;
  QPushButton* BitBtnEditGyo = nullptr;

  // Rows and day columns.
  QPushButton* BitBtnRowAdd = nullptr;
  QPushButton* BitBtnRowAddUP = nullptr;
  QPushButton* BitBtnRowDel = nullptr;
  QPushButton* BitBtnRowDelAll = nullptr;
  QPushButton* BitBtnRowMoveUp = nullptr;
  QPushButton* BitBtnRowMoveDown = nullptr;
  QPushButton* BitBtnColAdd = nullptr;
  QPushButton* BitBtnColDel = nullptr;
  QWidget* RadioGroupCol = nullptr;
  std::array<QRadioButton*, 7> ColMark{};

  // Printing.
  QRadioButton* RadioButtonKanjaA4 = nullptr;
  QRadioButton* RadioButtonKanjaA4Small = nullptr;
  QRadioButton* RadioButtonKanjaB4 = nullptr;
  QPushButton* BitBtnPrintToKanja = nullptr;
  QPushButton* BitBtnPrintToShokuin = nullptr;
  // Where the plan prints go: the output dialog unless a test says otherwise.
  report::Output PrintOutput;

  // Rebinds the seven day columns to week w. 0, or -1 when w is outside 1 … 4 or binding fails.
  int ChangeWeek(int w);
  // Shows the dates of the shown week in the pickers.
  void ShowWeekDates();
  void weekNOChange();
  void BitBtnNextClick();
  void BitBtnBeforeClick();
  // Picker n (1 … 7) clicked / its date changed by the user.
  void DTPClick(int n);
  void DTPChange(int n);
  // Shows (3 panels with memos) or hides (18 one-line panels) the detail rows.
  void BitBtnShosaiChangeVisible(bool Show);
  // Every pending edit stored and a path name given: 0, else -1.
  int CheckPathName();
  void BitBtnSaveClick();
  void BitBtnEndClick();
  void BitBtnDelClick();
  void BitBtnUpdInfoClick();
  // "日付一括設定": every date of the plan from one base date.
  void BitBtnDateBatchClick();
  void BitBtnHelpClick();

  // Item choice and undo. Tags: item number of a category button, 99 for 項目クリア; column n of a
  // panel control, 0 for the item cell.
  void SetKomokuButtons();
  void serviceDISP(int Tag);
  void SetShosaiHint();
  void itmClick(int n);
  void BitBtnUndoClick();
  void SetUndoEnabled(bool On);
  // The detail list's rows (all fields of D_項目詳細) and the chosen one (-1 for none).
  const db::Rows& Details() const { return details_; }
  int ChosenDetail() const;

  // Row and column operations.
  void BitBtnRowAddClick();
  void BitBtnRowAddUPClick();
  void BitBtnRowDelClick();
  void BitBtnRowDelAllClick();
  void BitBtnRowMoveUpClick();
  void BitBtnRowMoveDownClick();
  void BitBtnColAddClick();
  void BitBtnColDelClick();
  bool HasWeekData(int w) const;
  // The chosen column mark 1 … 7, 0 for none.
  int ColumnMark() const;

  // The detail window for the current row.
  void BitBtnEditGyoClick();
  // "印刷（患者向け）" (Kanja true) or "印刷（職員向け）".
  void BitBtnPrintToKanjaClick(bool Kanja);

 public Q_SLOTS:
  // Esc, "終了" and the close box end here: the close question, then the window closes.
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  // Clicks on a panel's item cell and day labels choose the detail into that cell.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  int open(const QString& Mode, const QString& KanjaCD, const QString& TableName);
  void resetDisplay();
  // The window as large as its content, or as the screen's free area when that is smaller.
  void fitToScreen();
  void SetHizukeSetsumeiList();
  int LoadWeekInfo(const QString& TableName);
  void SetKanjaInfo();
  void showHeaderFields();
  void bindHeaderWeek(int w);
  // Writes what the header controls hold into the header record; false when a store failed.
  bool commitHeaderEdits();
  bool storePendingEdits();
  // The week typed in weekNO; false when it is not a whole number.
  bool shownWeek(int* w) const;
  void setWeekButtons(int w);
  void addGridMappings(int w);
  void buildPanel(QWidget* panel);
  // Places the memos of a panel for its height.
  void layoutPanel(QWidget* panel);
  void bindPanel(QWidget* panel, int row);
  QPixmap picture(const QString& fileName);
  // Reads the picture a cell now names, for the panels; false with the reason in Error.
  bool loadCellPicture(const QString& fileName, QString* Error);
  bool currentRowProtected();
  void itmUndo();
  void shiftColumn(bool Insert);
  // Re-reads the rows after a row operation and makes the record with Key current.
  void reloadRowsAt(double Key);
  // A row-key operation on the work table: Operation gets the current row's key and returns the
  // key of the row to make current.
  void changeRows(const std::function<double(db::Connection&, double)>& Operation, bool NeedsRow);
  QWidget* buildItemPanel();
  QWidget* buildPrintBox();
  QLayout* buildOperationBar();
  // The close question; true when the window may close.
  bool FormClose();

  TC_DB* masters_;
  std::unique_ptr<TLMKK> LMKK_;
  QString lmkkError_;
  TPlanRowsModel* rows_ = nullptr;
  TPlanHeader* header_ = nullptr;
  QString planMode_;
  int changeCount_ = 0;
  QString kanjaCD_;
  int boundWeek_ = 1;
  bool detailsShown_ = true;
  QString imageDir_;
  QString manualDir_;
  QHash<QString, QPixmap> pictures_;
  bool checkingWeek_ = false;
  bool closing_ = false;
  bool readOnly_ = false;
  // Nothing of the plan can be changed: the controls that change it are off.
  void showReadOnly();
  // A save refused because the plan was saved elsewhere since it was opened: the nurse chooses
  // to save what she typed as a new plan, to read the stored plan again (or, closing, to leave it),
  // or to go on. True when the window may close (closing) or the plan is settled.
  bool resolveStaleSave(bool closing);
  bool shownOnce_ = false;
  bool detailWindowOpen_ = false;
  // The release that ends a double click is no second click.
  bool ignoreRelease_ = false;

  QStandardItemModel* detailModel_ = nullptr;
  db::Rows details_;
  // Undo memory of the last choice.
  QString UndoWeek;
  int UndoCol = 0;
  QString UndoKomoku, UndoGamenMeisho, UndoKanjaMuke, UndoShokuinMuke, UndoGazoNo;
};

}  // namespace lumera
