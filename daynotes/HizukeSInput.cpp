/*
 * Builds the fixed-size dialog for one date explanation's text: a heading, a labelled field capped
 * through LimitBytes at kMaxBytes with a note on that limit below it, and the base class's button
 * row. CheckInput hands the field and its message to RequireText, and each showing puts the focus
 * in the field.
 */
#include "daynotes/HizukeSInput.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/LimitedInput.h"
#include "common/MasterLook.h"

namespace lumera {

TFormHizukeSInput::TFormHizukeSInput(QWidget* parent) : TMasterInput(parent, false) {
  setObjectName(QStringLiteral("FormHizukeSInput"));
  setWindowTitle(QStringLiteral("Lumera ") + QStringLiteral("日付説明　新規/修正"));
  LabelHeading = look::Heading(QStringLiteral("日 付 説 明"), this);

  auto* label = new QLabel(QStringLiteral("日付説明"), this);
  label->setObjectName(QStringLiteral("Label1"));
  EditKomoku = new QLineEdit(this);
  EditKomoku->setObjectName(QStringLiteral("EditKomoku"));
  LimitBytes(EditKomoku, kMaxBytes);
  EditKomoku->setMinimumWidth(200);
  label->setBuddy(EditKomoku);

  auto* form = new QGridLayout;
  form->setHorizontalSpacing(12);
  form->addWidget(label, 0, 0);
  form->addWidget(EditKomoku, 0, 1);
  form->addWidget(look::Note(QStringLiteral("全角8文字（半角16文字）まで"), this), 1, 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 14);
  outer->setSpacing(12);
  outer->addWidget(LabelHeading);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 0, 16, 0);
  body->setSpacing(14);
  body->addLayout(form);
  // The stretch takes the spare height of the fixed window, so the button row sits at the bottom.
  body->addStretch();
  body->addLayout(ButtonRow());
  outer->addLayout(body, 1);
  setFixedSize(372, 221);
}

QString TFormHizukeSInput::Text() const { return EditKomoku->text(); }

bool TFormHizukeSInput::CheckInput() {
  return RequireText(EditKomoku, QStringLiteral("日付説明を入力してください"));
}

QString TFormHizukeSInput::DeleteQuestion() const { return QStringLiteral("本当に削除してよろしいですか"); }

void TFormHizukeSInput::showEvent(QShowEvent* e) {
  // The base handling runs first; selecting the whole text lets typing replace an existing
  // explanation at once.
  TMasterInput::showEvent(e);
  EditKomoku->setFocus();
  EditKomoku->selectAll();
}

}  // namespace lumera
