#pragma once
// The base of the date explanation program's selective backup and restore windows: the list with
// a tick before each entry, the select-all buttons, the panel of folders and 実行 (the part the
// care item program's windows share), and the return to the master data control menu.
#include "daynotes/MainHizukeSBasic.h"

class QPushButton;

namespace lumera {

class TSelectiveBackup;
enum class TSelectiveMode;

class TFormHizukeSMainteSelectBasic : public TFormHizukeSMainteBasic {
  Q_OBJECT
 public:
  TFormHizukeSMainteSelectBasic(const QStringList& Arguments, TSelectiveMode Mode, const QString& Description,
                                const QString& Arrow, const QString& DirButtonName, QWidget* parent = nullptr);
  ~TFormHizukeSMainteSelectBasic() override;

  TSelectiveBackup* Selection() const { return sel_; }

  QPushButton* BitBtnAllSel = nullptr;
  QPushButton* BitBtnAllSelKaijo = nullptr;

  // Both select-all buttons, told apart by the sender's name.
  void BitBtnAllSelClick(QObject* Sender);
  // Ticks (or clears) every entry of the list and stands on the first; nothing on an empty list.
  void SelectAll(bool Checked);

 protected:
  int PrepareData() override;
  // The data module's part of 実行: 0, or -1 with its text in Error.
  virtual int ExecuteSelected(const QString& Folder, QString& Error) { return 0; }

 private:
  TSelectiveBackup* sel_ = nullptr;
};

}  // namespace lumera
