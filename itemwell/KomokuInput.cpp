/*
 * A TMasterInput dialog with one item-name field. The base supplies the button row and
 * RequireText. This class adds the heading, the 30-byte field with its note, the empty-name check
 * and the question asked before a delete.
 */
#include "itemwell/KomokuInput.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>


#include "common/LimitedInput.h"
#include "itemwell/ItemwellLook.h"

namespace lumera {

TFormKomokuInput::TFormKomokuInput(QWidget* parent) : TMasterInput(parent) {
  setObjectName(QStringLiteral("FormKomokuInput"));
  setWindowTitle(QStringLiteral("Lumera ") + QStringLiteral("項目　新規/修正"));
  LabelHeading = itemwell::Heading(QStringLiteral("項     目"), this);

  auto* label = new QLabel(QStringLiteral("項目名称"), this);
  EditKomoku = new QLineEdit(this);
  EditKomoku->setObjectName(QStringLiteral("EditKomoku"));
  // 30 bytes, which the note below states as 15 full-width characters.
  LimitBytes(EditKomoku, 30);
  EditKomoku->setMinimumWidth(300);
  label->setBuddy(EditKomoku);

  auto* form = new QGridLayout;
  form->setHorizontalSpacing(12);
  form->addWidget(label, 0, 0);
  form->addWidget(EditKomoku, 0, 1);
  form->addWidget(itemwell::Note(QStringLiteral("全角15文字（半角30文字）まで"), this), 1, 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 16);
  outer->setSpacing(14);
  outer->addWidget(LabelHeading);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 0, 20, 0);
  body->setSpacing(18);
  body->addLayout(form);
  body->addStretch();
  body->addLayout(ButtonRow());
  outer->addLayout(body, 1);
  setFixedSize(440, 248);
}

QString TFormKomokuInput::Name() const { return EditKomoku->text(); }

bool TFormKomokuInput::CheckInput() {
  // Fails only on empty text; a name of blanks passes, and Name() returns it unchanged.
  return RequireText(EditKomoku, QStringLiteral("項目名称を入力してください"));
}

QString TFormKomokuInput::DeleteQuestion() const {
  return QStringLiteral("関連する詳細もすべて削除します。本当に削除してよろしいですか");
}

void TFormKomokuInput::showEvent(QShowEvent* e) {
  TMasterInput::showEvent(e);
  EditKomoku->setFocus();
  // Runs after the base's showEvent; selecting the text lets typing replace an existing name at
  // once.
  EditKomoku->selectAll();
}

}  // namespace lumera
