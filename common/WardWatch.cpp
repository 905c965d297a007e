/*
 * Watches the server ward behind an alias for table change notices and emits changed once, 150 ms
 * after the last relevant notice, so a burst of changes gives one re-read. start opens a
 * db::ChangeWatch and a socket notifier on its socket; readable drains the notices and filters
 * them through the Relevant callback. When connecting or reading fails, both are dropped and the
 * restart timer retries after three seconds, then forces one changed signal once listening again.
 */
#include "common/WardWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include "common/FuncGetPath.h"

namespace lumera {

TWardWatch::TWardWatch(const QString& Alias, std::function<bool(const QString&)> Relevant, QObject* parent)
    : QObject(parent), alias_(Alias), relevant_(std::move(Relevant)) {
  settle_ = new QTimer(this);
  settle_->setSingleShot(true);
  settle_->setInterval(150);
  connect(settle_, &QTimer::timeout, this, &TWardWatch::changed);
  restart_ = new QTimer(this);
  restart_->setSingleShot(true);
  restart_->setInterval(3000);
  connect(restart_, &QTimer::timeout, this, [this] {
    start();
    // What changed while nobody listened is not known: the window reads afresh.
    if (watch_) settle_->start();
  });
  start();
}

TWardWatch::~TWardWatch() = default;

void TWardWatch::start() {
  delete notifier_;
  notifier_ = nullptr;
  watch_.reset();
  try {
    const db::Location location = AliasLocation(alias_);
    // A folder alias has no server, so nothing is watched.
    if (!location.server()) return;
    watch_ = std::make_unique<db::ChangeWatch>(location);
  } catch (const db::Error&) {
    // A server that is not there now: the window says so at its next action; listening waits.
    watch_.reset();
    QString server, ward, err;
    // Retrying makes sense only while the alias still names a server.
    if (GetAliasServer(alias_, server, ward, err) == 0 && !server.isEmpty()) restart_->start();
    return;
  }
  notifier_ = new QSocketNotifier(watch_->socket(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TWardWatch::readable);
}

void TWardWatch::readable() {
  if (!watch_) return;
  QStringList tables;
  try {
    tables = watch_->take();
  } catch (const db::Error&) {
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    watch_.reset();
    restart_->start();
    return;
  }
  for (const QString& t : tables)
    if (t == QLatin1String("*") || !relevant_ || relevant_(t)) {
      settle_->start();
      return;
    }
}

}  // namespace lumera
