#pragma once
// Small controls of the plan program's windows: inputs limited to a field's Shift-JIS width, a
// memo that reports the end of an edit, the list window's picture buttons and their pictures.
#include <QAbstractButton>
#include <QFont>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QValidator>

class QComboBox;
class QLabel;
class QLineEdit;

namespace lumera::careplot {

// Keeps a text within the bytes a field holds (Shift-JIS): typed or pasted text is cut where it
// no longer fits.
class TSjisValidator : public QValidator {
  Q_OBJECT
 public:
  TSjisValidator(int MaxBytes, QObject* parent);
  State validate(QString& input, int& pos) const override;
  int maxBytes() const { return maxBytes_; }

 private:
  int maxBytes_;
};
// Puts a TSjisValidator on the edit.
void LimitBytes(QLineEdit* Edit, int MaxBytes);

// A memo whose text never passes its limit (Shift-JIS bytes of the field, or characters), and
// that says when the user has finished an edit: it lost the focus after its text changed.
class TDBMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TDBMemo(QWidget* parent = nullptr);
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

// The pictures of the list window's three buttons.
enum class PlanArt { NewPlan, CopyPlan, OpenPlan };
// The picture with its caption, 82 × 82 logical pixels.
QPixmap PlanButtonPixmap(PlanArt Art, const QString& Caption, qreal Dpr);

// A picture that acts like a button: hand cursor, a soft highlight under the mouse.
class TPictureButton : public QAbstractButton {
  Q_OBJECT
 public:
  TPictureButton(PlanArt Art, const QString& Caption, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {82, 82}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  PlanArt art_;
};

// "ＭＳ Ｐゴシック" and "ＭＳ ゴシック" of the windows, 9 pt.
QFont ProportionalFont();
QFont FixedFont();

// Gives the open list of a drop-down rows of a comfortable height: the plain list rows hug the
// text, too close together to pick one by mouse.
void RoomyListRows(QComboBox* Box);

// The program's title banner: the window's title in white on navy, object name "LabelTitle".
QLabel* TitleBanner(const QString& Text, QWidget* parent);

// A colour for a widget's button caption, through the palette.
void SetCaptionColor(QWidget* w, const QColor& c);

}  // namespace lumera::careplot
