#pragma once
// The start menu of the installation medium: start the set-up, open the operation manual or the
// short manual, or close. It uses no data and takes no part in the suite's launcher cycle.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace lumera::setupmenu {

// The installer and the two manuals lie beside the menu on the medium.
inline const QString kSetupProgram = QStringLiteral("setup");
inline const QString kManual = QStringLiteral("Lumera操作説明書.pdf");
inline const QString kShortManual = QStringLiteral("マニュアル（簡易版）.pdf");

// The folder the menu was started from: that of the path it was started by when that path names
// one (a link on the medium stays on the medium), else that of its own executable.
QString MediumFolder(const QString& Argv0);

class Tmenu_form : public QDialog {
  Q_OBJECT
 public:
  // MediumFolder: where the installer and the manuals are looked for.
  explicit Tmenu_form(const QString& MediumFolder, QWidget* parent = nullptr);

  QString Folder() const { return folder_; }

  QLabel* ImageLogo = nullptr;
  QLabel* LabelDate = nullptr;
  QPushButton* setup = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QPushButton* BitBtn2 = nullptr;

  // The menu ends, then the installer starts. A missing or failing installer is not reported.
  void setupClick();
  // Hand a manual to the desktop's viewer; a missing file opens nothing.
  void BitBtn1Click();
  void BitBtn3Click();
  void BitBtn2Click();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void openFile(const QString& Name);
  QString folder_;
  bool centred_ = false;
};

}  // namespace lumera::setupmenu
