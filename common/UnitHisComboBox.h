#pragma once
// Editable combo box that remembers the texts entered in it, in a file of the user's own.
#include <QComboBox>
#include <QString>

namespace lumera {

// The drop-down entries are the history, newest first. The history file lies in the user's
// configuration folder (the folder of aliases.conf), which the user can always write, not in
// the program folder (/usr/lib/lumera for the Debian package). It holds one entry per line,
// CP932 text with CR LF line ends, so that every window of every program of the suite naming
// the same file shares one history. A history file that an older version kept in the program
// folder is taken over into the configuration folder the first time the box finds none there.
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

  // Where an older version kept the history: the folder of the running executable unless set
  // otherwise (tests).
  QString programDir() const { return programDir_; }
  void setProgramDir(const QString& dir);
  // The folder of the history file: the configuration folder of the suite (AliasConfigDir)
  // unless set otherwise (tests).
  QString configDir() const;
  void setConfigDir(const QString& dir);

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

  QString fileName() const;

  QString hisFileName_;
  int maxHistry_ = 10;
  QString programDir_;
  QString configDir_;
};

}  // namespace lumera
