#pragma once
// The master data management menu: starts the tools that back up and restore the masters.
#include <QDialog>

class QPushButton;

namespace lumera {

class TFormMainPlankeep : public QDialog {
  Q_OBJECT
 public:
  // mainMenu is made visible again when this menu closes without starting a program.
  explicit TFormMainPlankeep(QWidget* mainMenu = nullptr);

  // True once a tool was started: the launcher is to end.
  bool launched() const { return launched_; }
  // Shows the menu modally; the returned flag is launched().
  bool run();

  QPushButton* BitBtnAll = nullptr;
  QPushButton* BitBtnKomokuKobetsuBKUP = nullptr;
  QPushButton* BitBtnKomokuKobetsuRestore = nullptr;
  QPushButton* BitBtnExpKobetsuBKUP = nullptr;
  QPushButton* BitBtnExpKobetsuRestore = nullptr;
  QPushButton* BitBtnEnd = nullptr;

  void BitBtnAllClick();
  void BitBtnKomokuKobetsuBKUPClick();
  void BitBtnKomokuKobetsuRestoreClick();
  void BitBtnExpKobetsuBKUPClick();
  void BitBtnExpKobetsuRestoreClick();
  void BitBtnEndClick();

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void startTool(const QString& name, const QString& word);

  QWidget* mainMenu_;
  bool launched_ = false;
};

}  // namespace lumera
