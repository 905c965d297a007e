#pragma once
// A list window's ear on its ward: when another workstation (or another program here) saves,
// copies, restores or deletes what the list shows, changed() comes within a moment, once for a
// burst of changes. A location that is a folder alone never changes under a window this way, and
// the watch stays silent. A server that went away is listened to again once it is back.
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/db/db.h"

class QSocketNotifier;
class QTimer;

namespace lumera {

class TWardWatch : public QObject {
  Q_OBJECT
 public:
  // Relevant says which changed tables concern the window.
  TWardWatch(const QString& Alias, std::function<bool(const QString&)> Relevant, QObject* parent = nullptr);
  ~TWardWatch() override;

 Q_SIGNALS:
  void changed();

 private:
  void start();
  void readable();

  QString alias_;
  std::function<bool(const QString&)> relevant_;
  std::unique_ptr<db::ChangeWatch> watch_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* settle_ = nullptr;   // one changed() for a burst
  QTimer* restart_ = nullptr;  // listening again after the server went away
};

}  // namespace lumera
