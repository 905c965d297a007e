#pragma once
// The basic information window: the hospital's name, telephone number and extension, saved when
// the user chooses 保存して終了 after a change and discarded on キャンセル.
#include "common/MasterWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumera {

class TLMCKihonInfo;

class TFormKihonInfoMainte : public TMasterWindow {
  Q_OBJECT
 public:
  explicit TFormKihonInfoMainte(const QStringList& Arguments, QWidget* parent = nullptr);
  ~TFormKihonInfoMainte() override;

  TLMCKihonInfo* LMCKihonInfo() const { return dm_; }

  QLineEdit* DBEditByoinName = nullptr;
  QLineEdit* DBEditTelNO = nullptr;
  QLineEdit* DBEditNaisenNO = nullptr;
  QPushButton* BitBtnSaveEnd = nullptr;
  QPushButton* BitBtnCancelEnd = nullptr;

  void BitBtnSaveEndClick();
  void BitBtnCancelEndClick();

 protected:
  bool BeforeCloseData() override;
  int SaveData(QString& Error) override;
  QString SaveErrorQuestion(const QString& Error) const override;
  // Esc: as キャンセル.
  void reject() override;

 private:
  enum class CloseMark { None, Save, Cancel };
  void buildWindow();
  void FormShow() override;
  // The first empty field is named in an error box and gets the focus; false then.
  bool CheckInput();
  bool requireText(QLineEdit* Edit, const QString& Message);
  // The edits show the work record; what they hold goes into it (throws db::Error when the
  // engine refuses).
  void showRecord();
  void postEdits();

  TLMCKihonInfo* dm_ = nullptr;
  CloseMark closeMark_ = CloseMark::None;
};

}  // namespace lumera
