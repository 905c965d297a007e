#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "platform/ui/windows.h"

namespace lumera::ui {

namespace {
Dialogs::Answerer& answerer() {
  static Dialogs::Answerer a;
  return a;
}

// A short message would make the box narrower than its title (the program's whole name on the
// plain box): the box keeps room for the title, the window manager's buttons beside it and its
// frame. The window manager's title font is unknown here; a bold face of the application's
// font one size up is no smaller than the usual ones.
void fitTitle(QMessageBox& box) {
  QFont f = QApplication::font();
  f.setBold(true);
  if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() + 1);
  const int room = QFontMetrics(f).horizontalAdvance(box.windowTitle()) + 120;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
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
  // A message is answered or closed, never minimised or maximised.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  fitTitle(box);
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
  // The box takes its final size only as it is shown: it is centred from that size.
  QTimer::singleShot(0, &box, [&box, parent] {
    if (parent)
      CenterOver(&box, parent);
    else
      CenterOnScreen(&box);
  });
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
