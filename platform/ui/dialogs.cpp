#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace lumera::ui {

namespace {
Dialogs::Answerer& answerer() {
  static Dialogs::Answerer a;
  return a;
}
}  // namespace

void Dialogs::setAnswerer(Answerer a) { answerer() = std::move(a); }

void Dialogs::error(QWidget* parent, const QString& text) {
  show(parent, {MsgKind::Error, Buttons::Ok, text});
}
void Dialogs::information(QWidget* parent, const QString& text) {
  show(parent, {MsgKind::Information, Buttons::Ok, text});
}
Answer Dialogs::confirm(QWidget* parent, const QString& text) {
  return show(parent, {MsgKind::Confirmation, Buttons::YesNo, text});
}
Answer Dialogs::confirmWithCancel(QWidget* parent, const QString& text) {
  return show(parent, {MsgKind::Confirmation, Buttons::YesNoCancel, text});
}
void Dialogs::plain(QWidget* parent, const QString& text) {
  show(parent, {MsgKind::Plain, Buttons::Ok, text});
}

Answer Dialogs::ask(QWidget* parent, MsgKind kind, Buttons buttons, const QString& text) {
  return show(parent, {kind, buttons, text});
}

Answer Dialogs::show(QWidget* parent, const Message& m) {
  if (answerer()) return answerer()(m);

  QMessageBox box(parent);
  switch (m.kind) {
    case MsgKind::Error:
      box.setIcon(QMessageBox::Critical);
      box.setWindowTitle(QStringLiteral("エラー"));
      break;
    case MsgKind::Information:
      box.setIcon(QMessageBox::Information);
      box.setWindowTitle(QStringLiteral("情報"));
      break;
    case MsgKind::Confirmation:
      box.setIcon(QMessageBox::Question);
      box.setWindowTitle(QStringLiteral("確認"));
      break;
    case MsgKind::Plain:
      box.setIcon(QMessageBox::NoIcon);
      box.setWindowTitle(QApplication::applicationDisplayName());
      break;
  }
  box.setText(m.text);
  QPushButton* yes = nullptr;
  QPushButton* no = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* ok = nullptr;
  switch (m.buttons) {
    case Buttons::Ok:
      ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
      box.setDefaultButton(ok);
      break;
    case Buttons::YesNoCancel:
      yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
      no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
      cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
      box.setDefaultButton(yes);
      box.setEscapeButton(cancel);
      break;
    case Buttons::YesNo:
      yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
      no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
      box.setDefaultButton(yes);
      box.setEscapeButton(no);
      break;
    case Buttons::Yes:
      yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
      box.setDefaultButton(yes);
      box.setEscapeButton(yes);
      break;
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == yes && yes) return Answer::Yes;
  if (clicked == no && no) return Answer::No;
  if (clicked == cancel && cancel) return Answer::Cancel;
  if (m.buttons == Buttons::YesNo) return Answer::No;
  if (m.buttons == Buttons::YesNoCancel) return Answer::Cancel;
  if (m.buttons == Buttons::Yes) return Answer::Yes;
  return Answer::Ok;
}

ScriptedDialogs::ScriptedDialogs() {
  Dialogs::setAnswerer([this](const Message& m) {
    shown_.append(m);
    if (m.buttons == Buttons::Ok) return Answer::Ok;
    if (m.buttons == Buttons::Yes) return Answer::Yes;
    if (!queue_.isEmpty()) return queue_.takeFirst();
    return Answer::Yes;
  });
}

ScriptedDialogs::~ScriptedDialogs() { Dialogs::setAnswerer({}); }

QStringList ScriptedDialogs::texts() const {
  QStringList t;
  for (const auto& m : shown_) t << m.text;
  return t;
}

}  // namespace lumera::ui
