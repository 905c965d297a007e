#pragma once
// The base of the date explanation program's main windows: the list of date explanations of the
// window's own data module, the title and the end button. The windows built on it fill in the
// operations below, which the base calls in a fixed order when it is first shown.
#include <QString>
#include <QStringList>

#include "common/MasterWindow.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace lumera {

class TDBCtrlGridSC;
class TLMCHizukeS;

class TFormHizukeSMainteBasic : public TMasterWindow {
  Q_OBJECT
 public:
  // Ticks: the list shows a tick box before each text (the selection windows); Rows and RowHeight
  // are the list's panels.
  TFormHizukeSMainteBasic(const QStringList& Arguments, bool Ticks, int Rows, int RowHeight, QWidget* parent = nullptr);
  ~TFormHizukeSMainteBasic() override;

  TLMCHizukeS* LMCHizukeS() const { return dm_; }
  int EntryCount() const;

  QFrame* Panel1 = nullptr;
  QLabel* LabelSelect = nullptr;  // "選択", with ticks only
  QLabel* Label3 = nullptr;
  TDBCtrlGridSC* DBCtrlGridSC1 = nullptr;

  QString ErrMsg;

  void FormShow() override;

 protected:
  virtual int PrepareData() { return 0; }
  virtual int LoadData() { return 0; }
  // A tick of the list was clicked: the record's new value is stored; the window may add to it.
  virtual void TickClicked(int Row) {}

  // Places for what the windows built on the base add: beside the list (right of Panel1), under
  // the list inside Panel1, and the row at the foot of the window (the end button at its right).
  QVBoxLayout* SideLayout = nullptr;
  QHBoxLayout* UnderList = nullptr;
  QHBoxLayout* BottomButtons = nullptr;

 private:
  void buildWindow(bool Ticks, int Rows, int RowHeight);

  TLMCHizukeS* dm_ = nullptr;
  bool bound_ = false;
};

}  // namespace lumera
