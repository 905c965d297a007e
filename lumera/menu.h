#pragma once
// The launcher's main menu: a picture button for each program of the suite.
#include <QMainWindow>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;

namespace lumera {

namespace launcher {
class TPictureButton;
class TClickableImage;
}  // namespace launcher

class TFormMainPlankeep;

class Tmenu_form : public QMainWindow {
  Q_OBJECT
 public:
  // arguments: the launcher's command line (its first argument "MC" opens the master data
  // management menu as soon as this menu is first shown).
  explicit Tmenu_form(const QStringList& arguments, QWidget* parent = nullptr);
  ~Tmenu_form() override;

  TFormMainPlankeep* masterMenu() const { return master_; }

  launcher::TPictureButton* BitBtnKK = nullptr;
  launcher::TPictureButton* BitBtnPlankeepKK = nullptr;
  launcher::TPictureButton* BitBtnPlankeepM = nullptr;
  launcher::TPictureButton* BitBtnKihon = nullptr;
  launcher::TPictureButton* BitBtnKanja = nullptr;
  launcher::TPictureButton* BitBtnKomoku = nullptr;
  launcher::TPictureButton* BitBtnHizukeSetsumei = nullptr;
  launcher::TClickableImage* ImageEnd = nullptr;
  QLabel* Version = nullptr;
  QLabel* LabelUpdate = nullptr;
  QMenu* Help1 = nullptr;
  QAction* About1 = nullptr;

  void FormShow();
  void BitBtnKKClick();
  void BitBtnPlankeepKKClick();
  void BitBtnPlankeepMClick();
  void BitBtnKihonClick();
  void BitBtnKanjaClick();
  void BitBtnKomokuClick();
  void BitBtnHizukeSetsumeiClick();
  void BitBtnEndClick();
  void About1Click();

 Q_SIGNALS:
  // The main menu has closed: the launcher ends.
  void ended();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void startProgramAndEnd(const QString& name);
  void runMasterMenu();

  // The menu closes for good: a program has been started, or the end sequence has run.
  void closeForGood();

  QStringList arguments_;
  TFormMainPlankeep* master_ = nullptr;
  bool shownOnce_ = false;
  bool ending_ = false;    // the end sequence runs
  bool mayClose_ = false;  // a close now ends the launcher
};

}  // namespace lumera
