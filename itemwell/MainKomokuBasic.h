#pragma once
// The base of the care item program's main windows: the item grid and the detail grid of the
// window's own data module, the title and the end button. The windows built on it fill in the
// operations below, which the base calls in a fixed order.
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include "common/MasterWindow.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace lumera {

class TDBCtrlGridSC;
class TLMCKomoku;

class TFormKomokuBasic : public TMasterWindow {
  Q_OBJECT
 public:
  // Ticks: both grids show a tick box before each record (the selection windows), with fewer and
  // taller panels to make room for the folder panel above them.
  TFormKomokuBasic(const QStringList& Arguments, QWidget* parent = nullptr, bool Ticks = false);
  ~TFormKomokuBasic() override;

  TLMCKomoku* LMCKomoku() const { return dm_; }

  // The panels of an item grid: the read-only name of each item; with Owner, a tick before it.
  static void SetupKomokuGrid(TDBCtrlGridSC* Grid, int Rows, int RowHeight = 30, TFormKomokuBasic* Owner = nullptr);
  // A tick box of a grid's panel was clicked (Box is the box).
  void OnTick(bool Shosai, QWidget* Box);

  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* LabelBackpu1 = nullptr;  // "選択" over the item ticks
  QLabel* LabelBackpu2 = nullptr;  // "選択" over the detail ticks
  TDBCtrlGridSC* DBCtrlGridSCKomoku = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;
  TDBCtrlGridSC* DBCtrlGridShosai = nullptr;

  QString ErrMsg;

  void FormShow() override;
  // After the current item moved: the detail grid shows its details.
  void KomokuDataChange();

 protected:
  virtual int PrepareData() { return 0; }
  virtual int LoadData() { return 0; }
  virtual void UpdateButtons(int KomokuCount, int ShosaiCount) {}
  // A tick was clicked on the record Row of the item (detail) grid; Value is what it shows now.
  virtual void TickClicked(bool Shosai, int Row, const QVariant& Value) {}

  // The item and detail number of the current records; 0 when there is none.
  int CurrentKomokuNO() const;
  int CurrentShosaiNO() const;
  // The after-scroll handler of the item list, off while an operation repositions it.
  void AttachKomokuDataChange();
  void DetachKomokuDataChange();
  // Both grids stop repainting until the matching release.
  void FreezeGrids();
  void ReleaseGrids();

  // Places for the buttons of the windows built on the base: a row under each panel's heading,
  // a place beside it (as high as heading and row), and the row at the foot of the window.
  QHBoxLayout* KomokuButtons = nullptr;
  QHBoxLayout* KomokuSide = nullptr;
  QHBoxLayout* ShosaiButtons = nullptr;
  QHBoxLayout* ShosaiSide = nullptr;
  QHBoxLayout* BottomButtons = nullptr;
  // The window's body under the title band: the panels, then the foot row.
  QVBoxLayout* Body = nullptr;


 private:
  void buildWindow(bool Ticks);

  TLMCKomoku* dm_ = nullptr;
  QMetaObject::Connection afterScroll_;
  bool bound_ = false;
};

}  // namespace lumera
