#pragma once
// What every master program's main window repeats: the title band, the end button, the change
// counters, the save when the window closes after a change (and the question when that save
// fails), and the return to the launcher with the Shift+Ctrl rule. Closing by the end button,
// Esc, the close box or Alt+F4 all take the same path.
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <memory>

#include "common/LaunchProtocol.h"

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

namespace lumera {

class TDBCtrlGridSC;
class WorkTableModel;

// The typeface of the master windows, and the title's: larger and bold.
QFont MasterWindowFont();

// The start of a master program's main(), after its QApplication: Japanese texts, the input
// method guard, the master windows' font.
void PrepareMasterApplication();
// Shows Window as the one running copy of Program. False when the program is open already: that
// copy comes to the front instead, and main() ends.
bool ShowAsOnlyInstance(TProgram Program, QWidget* Window);

// main() of a master program whose backup and restore windows the launcher's master data control
// menu opens with the words "BKUP" and "RESTORE"; any other word opens the maintenance window.
template <typename Mainte, typename Backup, typename Restore>
int RunMasterProgram(int argc, char** argv, TProgram Program) {
  QApplication app(argc, argv);
  PrepareMasterApplication();
  const QStringList args = app.arguments();
  std::unique_ptr<QWidget> window;
  if (IsCommandWord(kWordBKUP, args))
    window = std::make_unique<Backup>(args);
  else if (IsCommandWord(kWordRESTORE, args))
    window = std::make_unique<Restore>(args);
  else
    window = std::make_unique<Mainte>(args);
  if (!ShowAsOnlyInstance(Program, window.get())) return 0;
  return app.exec();
}
QFont MasterTitleFont(const QFont& Base);

// A band across the top of a window that carries the window's title, painted in one colour with
// a slight fall of light; its children keep the window's font.
class TTitleBand : public QWidget {
 public:
  explicit TTitleBand(QWidget* parent = nullptr);
  void setColor(const QColor& c);
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color_;
};

// The title band of a window: a picture (none when Icon is null) and the title label (object
// name "LabelTitle") in white; the band itself is named "PanelTitle".
struct TitleBand {
  TTitleBand* band;
  QLabel* icon;
  QLabel* title;
};
TitleBand MakeTitleBand(QWidget* Window, const QString& Title, const QPixmap& Icon = {});

// The grid shows the model's current record and moves it: every grid on one model shares one
// current record, as data-aware controls on one data set do.
void BindCurrentRecord(TDBCtrlGridSC* Grid, WorkTableModel* Model);

class TMasterWindow : public QDialog {
  Q_OBJECT
 public:
  // Arguments: the program's command line (its first word is the mode the launcher return
  // depends on).
  TMasterWindow(TProgram Program, const QStringList& Arguments, QWidget* parent = nullptr);
  ~TMasterWindow() override;

  TProgram Program() const { return program_; }
  QString Mode() const { return mode_; }

  // The title: LabelTitle and the caption "Lumera " + Title.
  void SetTitle(const QString& Title);
  // The program's picture: the window's icon and the picture in the title band.
  void SetProgramIcon(const QIcon& Icon);

  TTitleBand* PanelTitle = nullptr;
  QLabel* ImageTitle = nullptr;
  QLabel* LabelTitle = nullptr;
  QLabel* LabelDebug = nullptr;
  QPushButton* BitBtnEnd = nullptr;
  QPushButton* BitBtnHelp = nullptr;

  // The master could not be read into the work tables: the window's edits are refused by its
  // data module and nothing is saved when it closes (the work tables hold no master).
  void SetMasterNotRead();
  bool MasterRead() const { return masterRead_; }
  // The master was read, for reading only (another program or workstation edits it): the
  // window shows it, says who edits it, and changes and saves nothing.
  void SetMasterReadOnly(const QString& Why);
  bool MasterReadOnly() const { return readOnly_; }

  // Changes not yet saved, counted in one or more counters.
  void CountChange(int Counter = 0);
  int ChangeCountOf(int Counter) const { return counters_.value(Counter); }
  int ChangeCount() const;
  void ResetChanges() { counters_.clear(); }

  // The end button: closes the window, as the close box does.
  void BitBtnEndClick();
  // True once the window has closed for good (the launcher has been started).
  bool Finished() const { return finished_; }
  // The work of the window's first showing (loading its data), after it has been centred.
  virtual void FormShow() {}

 protected:
  // Last work before the window closes, whatever closed it; false keeps the window open. The
  // default saves when a counter is above 0 (SaveOnClose).
  virtual bool BeforeCloseData();
  // Writes the changes; 0, or -1 with the reason in Error.
  virtual int SaveData(QString& Error);
  // The error box question after a failed save: Yes closes without the changes, No stays.
  virtual QString SaveErrorQuestion(const QString& Error) const;
  // Saves when a counter is above 0; after a failed save, asks. True when the window may close.
  bool SaveOnClose();

  void closeEvent(QCloseEvent* e) override;
  // Esc: as the end button.
  void reject() override;
  void showEvent(QShowEvent* e) override;

 private:
  TProgram program_;
  QString mode_;
  QList<int> counters_;
  bool centred_ = false;
  bool finished_ = false;
  bool closing_ = false;
  bool masterRead_ = true;
  bool readOnly_ = false;
};

// The modal input of a master record: "更新", "削除" and "キャンセル" (Esc). 更新 checks the
// input and asks "この内容で更新してもよろしいですか"; 削除 asks DeleteQuestion(); the close box
// counts as 更新. exec() gives Accepted (更新), Rejected (キャンセル) or kResultDelete.
class TMasterInput : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kResultDelete = 5;
  // The buttons' modal results; the decision takes 999 off.
  static constexpr int mrOK = 1000;
  static constexpr int mrCancel = 1001;
  static constexpr int mrDelete = 1004;

  // WithCloseBox: whether the title bar offers a close box.
  explicit TMasterInput(QWidget* parent = nullptr, bool WithCloseBox = true);

  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnDel = nullptr;
  QPushButton* BitBtnCancel = nullptr;

  void BitBtnOKClick();
  void BitBtnCancelClick();
  void BitBtnDelClick();
  // Decides on the modal result set by a button (below 999: the close box).
  void FormClose();

 protected:
  // False after the user has been told what is missing.
  virtual bool CheckInput() = 0;
  // The rule of a field that must not stay empty: Message in an error box, the field focused.
  bool RequireText(QLineEdit* Edit, const QString& Message);
  virtual QString DeleteQuestion() const = 0;
  // The row of the three buttons, for the subclass's layout.
  QLayout* ButtonRow() const { return buttons_; }

  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void showEvent(QShowEvent* e) override;

 private:
  int modalResult_ = 0;
  QLayout* buttons_ = nullptr;
};

}  // namespace lumera
