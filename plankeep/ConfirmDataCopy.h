#pragma once
// The question for one plan of a restore whose id is live with another path name: overwrite
// it, add it under a new id, or leave it, for this plan or for this and all that follow.
#include <QDialog>

class QLabel;
class QPushButton;

namespace lumera::plankeep {

class TDlgConfirmDataCopy : public QDialog {
  Q_OBJECT
 public:
  enum Choice {
    Skip = 0,        // CancelBtn, Esc, the close box
    Overwrite,       // OKBtn
    AsNew,           // Button1
    OverwriteAll,    // Button2
    AsNewAll,        // Button3
    SkipAll,         // Button4
  };

  explicit TDlgConfirmDataCopy(QWidget* parent = nullptr);

  // Shows the question and gives the choice.
  Choice Ask(const QString& ID, const QString& Path, const QString& PathBkup);

  QLabel* LabelID = nullptr;
  QLabel* LabelPath = nullptr;
  QLabel* LabelPathBkup = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
};

}  // namespace lumera::plankeep
