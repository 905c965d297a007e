// manualshots OUTDIR [NAME…] — grabs the windows of the suite for the manual, on the offscreen
// platform and a demo installation of its own, so that the pictures always show the programs as
// they are built. Programs that are not part of the build simply add no shots.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <map>

#include "common/Install.h"
#include "docs/manual/shots/shots.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translations.h"

namespace lumera::manual {
namespace {

std::map<QString, ShotFn>& registry() {
  static std::map<QString, ShotFn> r;
  return r;
}
QString g_root;

// The grab shows the inside of a window; a plain title bar over it tells the reader which window
// it is, as the desktop would.
QImage withTitleBar(const QPixmap& inside, const QString& title) {
  const qreal dpr = inside.devicePixelRatio();
  const int w = qRound(inside.width() / dpr), h = qRound(inside.height() / dpr), bar = 24;
  QImage img(QSize(w, h + bar + 2) * dpr, QImage::Format_RGB32);
  img.setDevicePixelRatio(dpr);
  img.fill(QColor(0x80, 0x80, 0x80));
  QPainter p(&img);
  p.fillRect(QRect(1, 1, w, bar), QColor(0x2b, 0x4a, 0x7a));
  QFont f = QApplication::font();
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(10, 1, w - 20, bar), Qt::AlignVCenter | Qt::AlignLeft, title);
  p.drawPixmap(QPoint(1, bar + 1), inside);
  p.end();
  return img;
}

// A home folder of this run under a plain name, removed at the end; inside the scratch folder
// when no such name can be had.
struct PlainHome {
  QString path;
  bool made = false;
  explicit PlainHome(const QString& scratch) {
    for (int n = 1; n <= 20 && !made; ++n) {
      path = QStringLiteral("/tmp/kango") + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
      made = QDir().mkdir(path);  // false when the name is taken: never someone else's folder
    }
    if (!made) {
      path = scratch + QStringLiteral("/home");
      QDir().mkpath(path);
    }
  }
  ~PlainHome() {
    if (made) QDir(path).removeRecursively();
  }
  PlainHome(const PlainHome&) = delete;
  PlainHome& operator=(const PlainHome&) = delete;
};

}  // namespace

bool addShot(const char* name, ShotFn fn) {
  registry()[QString::fromUtf8(name)] = std::move(fn);
  return true;
}

QString demoRoot() { return g_root; }

}  // namespace lumera::manual

int main(int argc, char** argv) {
  using namespace lumera::manual;
  QTemporaryDir tmp;
  // An offscreen screen of the size the windows are made for (they fit themselves to it), at
  // twice its pixels, so that the pictures stay sharp on paper.
  {
    QFile screen(tmp.path() + QStringLiteral("/screen.json"));
    if (screen.open(QIODevice::WriteOnly)) {
      screen.write(R"({"windowFrameMargins": false, "screens": [{"name": "manual", "x": 0, "y": 0,
        "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
      screen.close();
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.fileName().toLocal8Bit());
    } else {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
  }
  // The demo installation is the tool's own: its alias file too, never the user's. So is the home
  // folder: windows that offer it as a default folder show no one's real home, and nothing the
  // windows remember lands in the user's settings. The windows show the installation's folders,
  // so the home is a plain folder made fresh for this run ("/tmp/kango", the installation in
  // ~/lumera as a user's would be), not a scratch folder with a random name; another run at the
  // same time takes the next free name.
  const PlainHome home(tmp.path());
  qputenv("LUMERA_CONFIG_DIR", (home.path + QStringLiteral("/.config/lumera")).toUtf8());
  qputenv("LUMERA_HOME", (home.path + QStringLiteral("/lumera")).toUtf8());
  qputenv("HOME", home.path.toUtf8());
  for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) qunsetenv(xdg);
  QApplication app(argc, argv);
  lumera::ui::InstallJapaneseTranslations();
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) {
    std::fprintf(stderr, "usage: manualshots OUTDIR [NAME…]\n");
    return 2;
  }
  const QString out = args[0];
  QDir().mkpath(out);
  g_root = home.path + QStringLiteral("/lumera");
  QString err;
  if (lumera::CreateInstallation(g_root, true, &err) != 0) {
    std::fprintf(stderr, "manualshots: %s\n", qPrintable(err));
    return 1;
  }
  // A message box that a window would show must not wait for an answer nobody gives.
  lumera::ui::ScriptedDialogs dialogs;

  int failed = 0;
  for (auto& [name, fn] : registry()) {
    if (args.size() > 1 && !args.mid(1).contains(name)) continue;
    const QFont appFont = QApplication::font();
    Shot shot = fn();
    QPixmap grabbed;
    QString title;
    if (shot.openModal) {
      // Polled from the modal window's own event loop, once it runs.
      QTimer poll;
      poll.setInterval(20);
      int tries = 0;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
          if (++tries > 250) poll.stop();
          return;
        }
        poll.stop();
        QTest::qWait(150);
        grabbed = w->grab();
        title = w->windowTitle();
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        else w->close();
      });
      poll.start();
      shot.openModal();
      poll.stop();
      if (grabbed.isNull()) {
        std::fprintf(stderr, "manualshots: %s: no modal window came up\n", qPrintable(name));
        ++failed;
      } else if (!withTitleBar(grabbed, title).save(out + QLatin1Char('/') + name + QStringLiteral(".png"))) {
        ++failed;
      }
      if (shot.window) shot.window->hide();
      if (shot.cleanup) shot.cleanup();
      QApplication::setFont(appFont);
      QApplication::processEvents();
      continue;
    }
    if (!shot.window) {
      std::fprintf(stderr, "manualshots: %s: no window (%s)\n", qPrintable(name), qPrintable(dialogs.lastText()));
      ++failed;
      continue;
    }
    if (!shot.window->isVisible()) shot.window->show();
    QTest::qWait(150);
    QApplication::processEvents();
    const QImage img = withTitleBar(shot.window->grab(), shot.window->windowTitle());
    const QString file = out + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!img.save(file)) {
      std::fprintf(stderr, "manualshots: cannot write %s\n", qPrintable(file));
      ++failed;
    }
    shot.window->hide();
    if (shot.cleanup) shot.cleanup();
    QApplication::setFont(appFont);
    QApplication::processEvents();
  }
  // A window that could not be grabbed leaves its figure out of the manual; the build goes on.
  if (failed) std::fprintf(stderr, "manualshots: %d window(s) not grabbed\n", failed);
  return 0;
}
