#pragma once
// Single-instance identity. Each program of the suite is known by its application title; the
// process that runs it listens on a local socket named after that title in the user's runtime
// folder. Another process asks "is it running?" by connecting, and "bring it to the front" by
// sending a request over the socket: only the owner can raise its own windows.
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace lumera::sys {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the identity named title for this process and serves raise requests from then on.
  // False when a live process already holds it (or is taking it at this very moment).
  bool claim(const QString& title);
  bool isClaimed() const { return server_ != nullptr; }
  QString title() const { return title_; }

  // The window brought to the front on request (normally the program's main window). Without one,
  // the visible top-level windows are raised.
  void setWindow(QWidget* window);

  // True when a live process holds the identity.
  static bool isRunning(const QString& title);
  // Asks the holder to bring its main window to the front, restored if it is minimised. True when
  // the holder answered.
  static bool bringToFront(const QString& title);
  // The socket of an identity; empty with *ErrMsg when there is no usable runtime folder.
  static QString socketPath(const QString& title, QString* ErrMsg = nullptr);

 Q_SIGNALS:
  // A raise request arrived (after the windows were raised).
  void raiseRequested();

 private:
  void onNewConnection();
  void onReadyRead(QLocalSocket* socket);
  void raiseWindows();

  QLocalServer* server_ = nullptr;
  int lockFd_ = -1;
  QString title_;
  QPointer<QWidget> window_;
};

}  // namespace lumera::sys
