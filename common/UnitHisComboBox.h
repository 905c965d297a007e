#pragma once
// Editable combo box that remembers the texts entered in it, in a file beside the programs.
#include <QComboBox>
#include <QString>

namespace lumera {

// The drop-down entries are the history, newest first. The history file lies in the program
// folder and holds one entry per line, CP932 text with CR LF line ends, so that every window of
// every program of the suite naming the same file shares one history.
class THisComboBox : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QString HisFileName READ hisFileName WRITE setHisFileName)
  Q_PROPERTY(int MaxHistry READ maxHistry WRITE setMaxHistry)

 public:
  explicit THisComboBox(QWidget* parent = nullptr);

  // Empty means the object name + ".His".
  QString hisFileName() const { return hisFileName_; }
  void setHisFileName(const QString& name);
  int maxHistry() const { return maxHistry_; }
  void setMaxHistry(int n);

  // The folder of the running executable unless set otherwise (tests).
  QString programDir() const { return programDir_; }
  void setProgramDir(const QString& dir);

  // Full path of the history file.
  QString historyPath() const;
  // The entries, newest first.
  QStringList history() const;

  // Records the current text as the newest entry (an entry equal to it without regard to case
  // moves to the top and becomes the text) and rewrites the file. An empty text records
  // nothing. False when the file could not be written.
  bool AddHistory();

 private:
  void loadHistory();

  QString hisFileName_;
  int maxHistry_ = 10;
  QString programDir_;
};

}  // namespace lumera
