#pragma once
// Folder chooser with the suite's texts.
#include <QObject>
#include <QString>

class QFileDialog;
class QWidget;

namespace lumera {

class TDirDialog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString InitialDir MEMBER InitialDir)
  Q_PROPERTY(QString Title MEMBER Title)

 public:
  explicit TDirDialog(QObject* parent = nullptr);

  // Folder the dialog opens in. When empty or not an existing folder, the dialog opens in the
  // folder last confirmed in a folder dialog of this program, else in the user's home folder.
  QString InitialDir;
  // Window title; "フォルダの選択" when empty.
  QString Title;

  // Shows the dialog modally over `parent`. True when the user confirmed a folder. Afterwards
  // the program folder is the current folder again, whatever the dialog did to it.
  bool Execute(QWidget* parent = nullptr);
  // The folder chosen by the last confirmed Execute, without a trailing separator; the program
  // folder when nothing was chosen or the folder does not exist (any more).
  QString GetDirectory() const;
  // The folder the next Execute opens in (see InitialDir).
  QString StartFolder() const;

  // The folder of the running executable unless set otherwise (tests).
  QString programDir() const { return programDir_; }
  void setProgramDir(const QString& dir) { programDir_ = dir; }

 Q_SIGNALS:
  // The dialog is about to run (tests drive it from here).
  void dialogCreated(QFileDialog* dialog);

 private:
  QString programDir_;
  QString chosen_;
};

}  // namespace lumera
