#include "common/UnitHisComboBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include "common/FuncGetPath.h"
#include "platform/text/sjis.h"

namespace lumera {

THisComboBox::THisComboBox(QWidget* parent)
    : QComboBox(parent), programDir_(QCoreApplication::applicationDirPath()) {
  setEditable(true);
  // Entries come only from AddHistory; Enter must not append the text on its own.
  setInsertPolicy(QComboBox::NoInsert);
  // The default file name follows the object name, which a window sets after construction.
  connect(this, &QObject::objectNameChanged, this, [this] {
    if (hisFileName_.isEmpty()) loadHistory();
  });
  loadHistory();
}

void THisComboBox::setHisFileName(const QString& name) {
  hisFileName_ = name;
  loadHistory();
}

void THisComboBox::setMaxHistry(int n) { maxHistry_ = std::max(1, n); }

void THisComboBox::setProgramDir(const QString& dir) {
  programDir_ = dir;
  loadHistory();
}

QString THisComboBox::configDir() const { return configDir_.isEmpty() ? AliasConfigDir() : configDir_; }

void THisComboBox::setConfigDir(const QString& dir) {
  configDir_ = dir;
  loadHistory();
}

QString THisComboBox::fileName() const {
  return hisFileName_.isEmpty() ? objectName() + QStringLiteral(".His") : hisFileName_;
}

QString THisComboBox::historyPath() const { return QDir(configDir()).filePath(fileName()); }

QStringList THisComboBox::history() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out << itemText(i);
  return out;
}

void THisComboBox::loadHistory() {
  const QString text = currentText();
  clear();
  if (hisFileName_.isEmpty() && objectName().isEmpty()) return;
  QFile f(historyPath());
  if (!f.exists()) {
    // The history an older version kept beside the programs, taken over once; when the copy
    // cannot be written it is still shown, and the first AddHistory tries again.
    const QString old = QDir(programDir_).filePath(fileName());
    if (QFileInfo(old).isFile()) {
      QDir().mkpath(configDir());
      if (!QFile::copy(old, historyPath())) f.setFileName(old);
    }
  }
  if (f.open(QIODevice::ReadOnly)) {
    const QString all = text::fromCp932(f.readAll());
    QStringList lines = all.split(QStringLiteral("\r\n"));
    // The last line end leaves one empty piece behind.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    addItems(lines);
  }
  setCurrentIndex(-1);
  setEditText(text);
}

bool THisComboBox::AddHistory() {
  const QString t = currentText();
  if (t.isEmpty()) return true;
  QStringList entries = history();
  const auto same = [&t](const QString& e) { return e.compare(t, Qt::CaseInsensitive) == 0; };
  const auto it = std::find_if(entries.begin(), entries.end(), same);
  QString top = t;
  if (it != entries.end()) {
    top = *it;
    entries.erase(it);
  }
  entries.prepend(top);
  while (entries.size() > maxHistry_) entries.removeLast();

  clear();
  addItems(entries);
  setCurrentIndex(0);

  QByteArray bytes;
  for (const QString& e : entries) {
    // A folder name CP932 cannot spell stays in this session's list but cannot go into the
    // shared file without corrupting it for the other programs.
    const auto enc = text::toCp932(e);
    if (!enc) continue;
    bytes += *enc;
    bytes += "\r\n";
  }
  QDir().mkpath(configDir());
  QSaveFile f(historyPath());
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(bytes);
  return f.commit();
}

}  // namespace lumera
