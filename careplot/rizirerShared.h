#pragma once
// What the editor's two source files share: the geometry of the day columns, the common texts
// and small builders.
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QString>

#include <exception>

#include "platform/db/db.h"

namespace lumera::careplot::editor {

// Geometry of the day columns: the item column, then seven day columns of one width. The week
// strip above the grid uses the same numbers, so that its pickers stand over their columns.
// With the item choice beside them they fit a screen 1280 pixels wide.
inline constexpr int kItemW = 104;
inline constexpr int kDayW = 118;
inline constexpr int kStripH = 120;
// The row grid: at least 18 one-line panels (details hidden) or 3 panels with their memos; it
// takes more height where the window has it.
inline constexpr int kLineH = 23;
inline constexpr int kGridMinH = 18 * kLineH;
inline constexpr int kGridH = kGridMinH;

inline const QString kWeekError = QStringLiteral("週数指定が不正です。処理を中止します");
inline const QString kProtectedMsg = QStringLiteral("入力保護されています。処理を中止します");

inline QString exceptionText(const std::exception& e) {
  if (auto* dbe = dynamic_cast<const db::Error*>(&e)) return dbe->message();
  return QString::fromUtf8(e.what());
}

inline QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setMinimumHeight(30);
  return b;
}

// A field the user reads but does not type into (patient number, name, image number).
inline QLineEdit* readOnlyEdit(const QString& name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  QPalette pal = e->palette();
  pal.setColor(QPalette::Base, QColor(0xF4, 0xF6, 0xF8));
  e->setPalette(pal);
  return e;
}

}  // namespace lumera::careplot::editor
