#pragma once
// The About box: version, the maker, and where the data of the suite lie.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lumera {

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* LabelUpdate = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Comments = nullptr;
  QLabel* LabelDirMaster = nullptr;
  QLabel* LabelDirBKUP = nullptr;
  QPushButton* OKButton = nullptr;
  // Below the visible area until the logo is double-clicked.
  QWidget* PanelDetail = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Image1 = nullptr;  // small icon
  QLabel* Image2 = nullptr;  // large icon

  void FormShow();
  void ProgramIconDblClick();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void setPath(QLabel* label, const QString& text);
  void fitPaths();
  bool shownOnce_ = false;
};

}  // namespace lumera
