#pragma once
// The date explanation maintenance window: new, rename, delete and the display order. The
// master is written when the window closes after a change.
#include "daynotes/MainHizukeSBasic.h"

class QGroupBox;
class QPushButton;

namespace lumera {

class TFormHizukeSInput;

class TFormHizukeSMainte : public TFormHizukeSMainteBasic {
  Q_OBJECT
 public:
  TFormHizukeSMainte(const QStringList& Arguments, QWidget* parent = nullptr);
  ~TFormHizukeSMainte() override;

  TFormHizukeSInput* FormHizukeSInput() const { return input_; }

  QPushButton* BitBtnHSNew = nullptr;
  QPushButton* BitBtnHSModify = nullptr;
  QGroupBox* GroupBoxOrder = nullptr;
  QPushButton* BitBtnKUp = nullptr;
  QPushButton* BitBtnKDown = nullptr;

  void BitBtnHSNewClick();
  void BitBtnHSModifyClick();
  void BitBtnMove(QObject* Sender);
  void DBCtrlGridSC1DblClick();
  void UpdateButtons();

 protected:
  int PrepareData() override;
  int SaveData(QString& Error) override;

 private:
  TFormHizukeSInput* input_ = nullptr;
};

}  // namespace lumera
