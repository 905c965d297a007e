#pragma once
// The base of the care item program's selective backup and restore windows: both grids with a
// tick before each record (an item ticked ticks all its details, one detail ticked leaves its
// item partly ticked), the folder panel and 実行 (the part the date explanation program's
// windows share), and the return to the master data control menu.
#include "itemwell/MainKomokuBasic.h"

class QLabel;

namespace lumera {

class TSelectiveBackup;
enum class TSelectiveMode;

class TFormKomokuSelectBasic : public TFormKomokuBasic {
  Q_OBJECT
 public:
  TFormKomokuSelectBasic(const QStringList& Arguments, TSelectiveMode Mode, const QString& Description,
                         const QString& Arrow, QWidget* parent = nullptr);
  ~TFormKomokuSelectBasic() override;

  TSelectiveBackup* Selection() const { return sel_; }

  QLabel* Label9 = nullptr;

  void DBCheckBoxKamokuSelectClick(int Row, bool Checked);
  void DBCheckBoxShosaiSelectClick(int Row, bool Checked);

 protected:
  int PrepareData() override;
  void TickClicked(bool Shosai, int Row, const QVariant& Value) override;
  // The data module's part of 実行: 0, or -1 with its text in Error.
  virtual int ExecuteSelected(const QString& Folder, QString& Error) { return 0; }

 private:
  TSelectiveBackup* sel_ = nullptr;
};

}  // namespace lumera
