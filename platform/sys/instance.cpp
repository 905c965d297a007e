#include "platform/sys/instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/sys/rundir.h"

namespace lumera::sys {

namespace {

const QByteArray kRaise = QByteArrayLiteral("RAISE\n");
const QByteArray kDone = QByteArrayLiteral("OK\n");

// A live owner answers at once; these only bound the wait for a hung one.
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;

}  // namespace

QString SingleInstance::socketPath(const QString& title, QString* ErrMsg) {
  const QString dir = userRuntimeDir(ErrMsg);
  if (dir.isEmpty()) return {};
  // A socket path must stay within about a hundred bytes; the titles are long and Japanese.
  const QByteArray h = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha256).toHex();
  return dir + QStringLiteral("/app-") + QString::fromLatin1(h.left(24)) + QStringLiteral(".sock");
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

void SingleInstance::setWindow(QWidget* window) { window_ = window; }

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool SingleInstance::isRunning(const QString& title) {
  const QString path = socketPath(title);
  if (path.isEmpty()) return false;
  QLocalSocket s;
  s.connectToServer(path);
  const bool up = s.waitForConnected(kConnectMs);
  s.abort();
  return up;
}

bool SingleInstance::bringToFront(const QString& title) {
  const QString path = socketPath(title);
  if (path.isEmpty()) return false;
  QLocalSocket s;
  s.connectToServer(path);
  if (!s.waitForConnected(kConnectMs)) return false;
  s.write(kRaise);
  if (!s.waitForBytesWritten(kAnswerMs)) return false;
  QByteArray answer;
  while (!answer.contains('\n') && s.waitForReadyRead(kAnswerMs)) answer += s.readAll();
  s.disconnectFromServer();
  return answer.startsWith(kDone);
}

bool SingleInstance::claim(const QString& title) {
  if (server_) return title == title_;
  QString err;
  const QString path = socketPath(title, &err);
  if (path.isEmpty()) return false;

  // Whoever answers on the socket holds the identity. Only when nobody answers may a socket file
  // left by a dead owner be removed: listening over a live owner's socket would silently take its
  // identity away.
  if (isRunning(title)) return false;

  // Two programs starting together must not both remove and listen; the lock file decides. Its
  // lock lives as long as this process holds the identity and is dropped by the kernel when the
  // process ends in any way.
  const int fd = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }

  QLocalServer::removeServer(path);
  auto* server = new QLocalServer(this);
  if (!server->listen(path)) {
    delete server;
    ::close(fd);
    return false;
  }
  connect(server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  server_ = server;
  lockFd_ = fd;
  title_ = title;
  return true;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
    if (s->bytesAvailable() > 0) onReadyRead(s);
  }
}

void SingleInstance::onReadyRead(QLocalSocket* s) {
  // Requests are single short lines; a peer that sends anything else is dropped.
  while (s->canReadLine()) {
    const QByteArray line = s->readLine(64);
    if (line != kRaise) {
      s->abort();
      return;
    }
    raiseWindows();
    s->write(kDone);
    s->flush();
    Q_EMIT raiseRequested();
  }
  if (s->bytesAvailable() > 64) s->abort();
}

void SingleInstance::raiseWindows() {
  // A program without widgets (a console helper) has nothing to raise.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;

  auto bringUp = [](QWidget* w) {
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
  };
  bool raised = false;
  if (window_ && (window_->isVisible() || window_->isMinimized())) {
    bringUp(window_);
    raised = true;
  }
  // A modal window (a dialog over the main window, or the only window while the main window is
  // hidden) must end up above everything else of ours.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    bringUp(modal);
    raised = true;
  }
  if (!raised) {
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
      if (w->isVisible() || w->isMinimized()) bringUp(w);
  }
}

}  // namespace lumera::sys
