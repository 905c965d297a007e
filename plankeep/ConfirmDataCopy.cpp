/*
 * Asks how to handle one restored plan whose id is already in use with a different path name,
 * using six buttons whose choice becomes the dialog's result. Each button ends exec through done
 * with its own Choice value. Ask fills the three value labels, resizes and centres the box, runs
 * it modally and turns the result back into a Choice. One dialog can be asked many times, each Ask
 * overwriting the labels.
 */
#include "plankeep/ConfirmDataCopy.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/windows.h"

namespace lumera::plankeep {

namespace {

// A framed, white-backed, selectable value field, at least 380 wide so paths have room.
QLabel* value(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromUtf8(name));
  l->setFrameShape(QFrame::StyledPanel);
  l->setMinimumWidth(380);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, Qt::white);
  l->setPalette(p);
  l->setAutoFillBackground(true);
  l->setMargin(3);
  return l;
}

}  // namespace

TDlgConfirmDataCopy::TDlgConfirmDataCopy(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("DlgConfirmDataCopy"));
  setWindowTitle(QStringLiteral("ファイル回復 確認"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 14, 18, 14);
  lay->setSpacing(10);
  lay->addWidget(new QLabel(QStringLiteral("同じパスIDで異なるパス名のデータが存在します。"), this));
  lay->addWidget(new QLabel(QStringLiteral("対応方法を選んでください。"), this));

  auto* g = new QGridLayout;
  g->setHorizontalSpacing(10);
  LabelID = value(this, "LabelID");
  LabelPath = value(this, "LabelPath");
  LabelPathBkup = value(this, "LabelPathBkup");
  g->addWidget(new QLabel(QStringLiteral("パスID"), this), 0, 0);
  // Row 0 leaves column 1 empty so the id lines up with the two path values in column 2.
  g->addWidget(LabelID, 0, 2);
  g->addWidget(new QLabel(QStringLiteral("パス名"), this), 1, 0);
  g->addWidget(new QLabel(QStringLiteral("【   現在のデータ   】"), this), 1, 1);
  g->addWidget(LabelPath, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("【バックアップデータ】"), this), 2, 1);
  g->addWidget(LabelPathBkup, 2, 2);
  g->setColumnStretch(2, 1);
  lay->addLayout(g);

  auto button = [this](const char* name, const QString& caption, Choice c) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromUtf8(name));
    b->setMinimumHeight(30);
    b->setAutoDefault(false);
    // done(c) makes the exec call in Ask return c.
    connect(b, &QPushButton::clicked, this, [this, c] { done(c); });
    return b;
  };
  OKBtn = button("OKBtn", QStringLiteral("上書き"), Overwrite);
  Button1 = button("Button1", QStringLiteral("パスIDを変更して追加"), AsNew);
  CancelBtn = button("CancelBtn", QStringLiteral("キャンセル"), Skip);
  Button2 = button("Button2", QStringLiteral("これ以降すべて上書き"), OverwriteAll);
  Button3 = button("Button3", QStringLiteral("これ以降すべてパスIDを変更して追加"), AsNewAll);
  Button4 = button("Button4", QStringLiteral("これ以降すべてキャンセル"), SkipAll);
  // With every button not auto-default, Enter picks AsNew through this default button.
  Button1->setDefault(true);
  auto* row1 = new QHBoxLayout;
  auto* row2 = new QHBoxLayout;
  for (QPushButton* b : {OKBtn, Button1, CancelBtn}) row1->addWidget(b);
  for (QPushButton* b : {Button2, Button3, Button4}) row2->addWidget(b);
  lay->addSpacing(6);
  lay->addLayout(row1);
  lay->addLayout(row2);
}

TDlgConfirmDataCopy::Choice TDlgConfirmDataCopy::Ask(const QString& ID, const QString& Path, const QString& PathBkup) {
  LabelID->setText(ID);
  LabelPath->setText(Path);
  LabelPathBkup->setText(PathBkup);
  Button1->setFocus();
  // Resized to fit the texts just set, since paths differ from one call to the next.
  adjustSize();
  ui::CenterOnScreen(this);
  // Esc and the close box give Rejected (0): skip, as the cancel button does.
  return Choice(exec());
}

}  // namespace lumera::plankeep
