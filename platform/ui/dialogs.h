#pragma once
// The one way the suite shows a message box. Every window calls these functions instead of
// QMessageBox, so a test can answer the boxes and read their texts (ScriptedDialogs below).
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace lumera::ui {

enum class MsgKind { Error, Information, Confirmation, Plain };
enum class Buttons { Ok, YesNo, YesNoCancel, Yes };
enum class Answer { Ok, Yes, No, Cancel };

struct Message {
  MsgKind kind;
  Buttons buttons;
  QString text;
};

class Dialogs {
 public:
  using Answerer = std::function<Answer(const Message&)>;

  // Error box with OK.
  static void error(QWidget* parent, const QString& text);
  // Information box with OK.
  static void information(QWidget* parent, const QString& text);
  // Confirmation with Yes / No; Yes is the default button.
  static Answer confirm(QWidget* parent, const QString& text);
  // Confirmation with Yes / No / Cancel (the editor's close question).
  static Answer confirmWithCancel(QWidget* parent, const QString& text);
  // The plain box without an icon, captioned with the application's title.
  static void plain(QWidget* parent, const QString& text);
  // Any kind of box with any set of buttons (an information box that asks Yes / No, a notice
  // answered with a single Yes).
  static Answer ask(QWidget* parent, MsgKind kind, Buttons buttons, const QString& text);

  // Replaces the real boxes (tests); an empty function restores them.
  static void setAnswerer(Answerer answerer);

 private:
  static Answer show(QWidget* parent, const Message& m);
};

// For tests: while alive, every box is recorded instead of shown and answered from a queue
// (Yes for confirmations once the queue is empty, OK for the rest).
class ScriptedDialogs {
 public:
  ScriptedDialogs();
  ~ScriptedDialogs();
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  void answerNext(Answer a) { queue_.append(a); }
  const QList<Message>& shown() const { return shown_; }
  QStringList texts() const;
  QString lastText() const { return shown_.isEmpty() ? QString() : shown_.last().text; }
  void clear() { shown_.clear(); }

 private:
  QList<Answer> queue_;
  QList<Message> shown_;
};

}  // namespace lumera::ui
