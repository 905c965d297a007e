// lumera_iconart — renders the program icons of data/icons from the launcher's artwork, so that
// the icons embedded in the executables match the pictures of the menu.
//   lumera_iconart <output folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include "lumera/MenuArt.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 2) {
    QTextStream(stderr) << "usage: lumera_iconart <output folder>\n";
    return 2;
  }
  using lumera::launcher::Art;
  const struct {
    const char* file;
    Art art;
  } icons[] = {
      {"lumera", Art::Launcher},   {"careplot", Art::Careplot}, {"rosterly", Art::Rosterly},
      {"itemwell", Art::Itemwell}, {"daynotes", Art::Daynotes}, {"hospwell", Art::Hospwell},
      {"plankeep", Art::Plankeep}, {"basekeep", Art::MasterMenu}, {"lumsetup", Art::Setup},
      {"lumeractl", Art::Console},
  };
  QDir().mkpath(args[1]);
  for (const auto& i : icons) {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      lumera::launcher::paintTile(p, QRectF(0, 0, 64, 64), i.art);
    }
    const QString path = args[1] + QLatin1Char('/') + QLatin1String(i.file) + QStringLiteral(".png");
    if (!img.save(path, "PNG", 9)) {
      QTextStream(stderr) << "cannot write " << path << '\n';
      return 1;
    }
  }
  return 0;
}
