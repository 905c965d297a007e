#pragma once
// The launcher's pictures: one tile per program, the end picture, the logo and the background
// behind the buttons. They are painted, not loaded, so they stay sharp at any size and screen
// scale; the same painting makes the program icons in data/icons (lumera_iconart).
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace lumera::launcher {

enum class Art {
  Careplot,    // 看護計画表
  Plankeep,    // 看護計画表データ管理
  MasterMenu,  // マスタデータ管理 (also Basekeep's icon)
  Hospwell,    // 基本情報
  Rosterly,    // 患者マスタ
  Itemwell,    // 看護項目
  Daynotes,    // 日付説明
  End,         // 終了
  Launcher,    // the suite's own mark
  Setup,       // set-up menu
  Console,     // the administrator's tool
  Backup,      // small glyphs of the master data management menu
  Restore,
  Door,
};

// The program's colour.
QColor artColor(Art a);
// A rounded, shaded tile with the program's white pictogram, filling r.
void paintTile(QPainter& p, const QRectF& r, Art a);
// The tile as a pixmap of size × size logical pixels at the given device pixel ratio.
QPixmap tilePixmap(Art a, int size, qreal dpr = 1.0);
// A pictogram alone in the given colour (for flat buttons), filling r.
void paintGlyph(QPainter& p, const QRectF& r, Art a, const QColor& color);
QPixmap glyphPixmap(Art a, int size, const QColor& color, qreal dpr = 1.0);
// The soft backdrop behind the menu buttons.
void paintBackdrop(QPainter& p, const QRectF& r);

}  // namespace lumera::launcher
