#pragma once
// Inputs that keep a text within the bytes its field holds (Shift-JIS), and a memo that says when
// the user has finished an edit.
#include <QPlainTextEdit>
#include <QValidator>

class QLineEdit;

namespace lumera {

// Keeps a text within the bytes a field holds (Shift-JIS): typed or pasted text is cut where it
// no longer fits. A validator the field had before (an ASCII field's) has its say first, so that
// the bytes are counted on the text as that one leaves it.
class TSjisValidator : public QValidator {
  Q_OBJECT
 public:
  TSjisValidator(int MaxBytes, QObject* parent, const QValidator* Before = nullptr);
  State validate(QString& input, int& pos) const override;
  int maxBytes() const { return maxBytes_; }

 private:
  int maxBytes_;
  const QValidator* before_;
};
// Puts a TSjisValidator on the edit, behind the validator it already has.
void LimitBytes(QLineEdit* Edit, int MaxBytes);

// A memo whose text never passes its limit (Shift-JIS bytes of the field, or characters), and
// that says when the user has finished an edit: it lost the focus after its text changed.
class TLimitedMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TLimitedMemo(QWidget* parent = nullptr);
  void setMaxBytes(int n);
  void setMaxChars(int n);
  // Sets the text without counting as an edit.
  void setText(const QString& text);

 Q_SIGNALS:
  void editingFinished();

 protected:
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void enforce();
  int maxBytes_ = 0;
  int maxChars_ = 0;
  bool modified_ = false;
  bool quiet_ = false;
};

}  // namespace lumera
