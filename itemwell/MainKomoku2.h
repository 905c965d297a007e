#pragma once
// The care item maintenance window: items and their details, new, copy, modify or delete, moved
// up and down, details moved to another item, the item list printed. The masters are written
// when the window closes after a change.
#include "itemwell/LM_Komoku.h"
#include "itemwell/MainKomokuBasic.h"

class QGroupBox;
class QPushButton;

namespace lumera {

class TFormKomokuInput;
class TFormShosaiInput;

class TFormKomokuMainte2 : public TFormKomokuBasic {
  Q_OBJECT
 public:
  // At most this many items: the plan editor shows one category button for each.
  static constexpr int kMaxKomoku = TLMCKomoku::kMaxKomoku;
  enum Counter { KomokuChanges = 0, ShosaiChanges = 1 };

  TFormKomokuMainte2(const QStringList& Arguments, QWidget* parent = nullptr);
  ~TFormKomokuMainte2() override;

  int KomokuChangeCount() const { return ChangeCountOf(KomokuChanges); }
  int ShosaiChangeCount() const { return ChangeCountOf(ShosaiChanges); }

  TFormKomokuInput* FormKomokuInput() const { return komokuInput_; }
  TFormShosaiInput* FormShosaiInput() const { return shosaiInput_; }

  QPushButton* BitBtnPrint = nullptr;
  QPushButton* BitBtnKNew = nullptr;
  QPushButton* BitBtnKCopy = nullptr;
  QPushButton* BitBtnKModify = nullptr;
  QGroupBox* GroupBoxKOrder = nullptr;
  QPushButton* BitBtnKUp = nullptr;
  QPushButton* BitBtnKDown = nullptr;
  QPushButton* BitBtnSNew = nullptr;
  QPushButton* BitBtnSCopy = nullptr;
  QPushButton* BitBtnSModify = nullptr;
  QPushButton* BitBtnSMoveToOtherKomoku = nullptr;
  QGroupBox* GroupBoxSOrder = nullptr;
  QPushButton* BitBtnSUp = nullptr;
  QPushButton* BitBtnSDown = nullptr;

  void BitBtnKNewClick();
  void BitBtnKCopyClick();
  void BitBtnKModifyClick();
  void BitBtnMove(QObject* Sender);
  void BitBtnSNewClick();
  void BitBtnSCopyClick();
  void BitBtnSModifyClick();
  void BitBtnMoveS(QObject* Sender);
  void BitBtnSMoveToOtherKomokuClick();
  void BitBtnPrintClick();
  void DBCtrlGridSCKomokuDblClick();
  void DBCtrlGridShosaiDblClick();

 protected:
  int PrepareData() override;
  int LoadData() override;
  void UpdateButtons(int KomokuCount, int ShosaiCount) override;
  int SaveData(QString& Error) override;

 private:
  void buildButtons();
  // The limit of 20 items; false after the notice.
  bool roomForKomoku();
  int komokuCount() const;
  int shosaiCount() const;
  void gotoLastShosai();
  // The texts of the current detail, as the detail input takes them.
  struct Shosai {
    QString name, kanja, shokuin, gazo;
  };
  Shosai currentShosai() const;

  TFormKomokuInput* komokuInput_ = nullptr;
  TFormShosaiInput* shosaiInput_ = nullptr;
};

}  // namespace lumera
