#include "common/MasterWork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "platform/db/lock.h"

namespace lumera {

namespace {

QString& holderName() {
  static QString name;
  return name;
}

// Beside the table locks, under a name of its own: the hold guards the master's contents
// across a whole editing session, the table lock only a table's file while it is used.
QString holdPath(const db::Location& location, const QString& master) {
  return location.dir() + QStringLiteral("/.locks/") + db::BaseName(master).toLower() + QStringLiteral(".editing");
}

QString readHolder(int fd) {
  char buf[512];
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  return n > 0 ? QString::fromUtf8(buf, int(n)).trimmed() : QString();
}

void writeHolder(int fd, const QString& text) {
  const QByteArray b = text.toUtf8();
  if (ftruncate(fd, 0) == 0 && pwrite(fd, b.constData(), size_t(b.size()), 0) == b.size()) return;
  // The text only serves another program's message: the hold itself is the lock.
}

// The holds of this process by file: flock belongs to an open file description, so a second
// descriptor of the same file would stand against the process's own hold. A second hold of the
// same kind shares the first; one of the other kind meets it as another program's would.
struct Held {
  int fd = -1;
  db::StepLock step;   // the hold on a ward, between its workstations
  db::StepLock doingStep;  // and what it is held for, which another workstation can ask about
  int users = 0;
  QString doing;
  db::Location location;  // of the ward's hold, and its step's name, to name who took it over
  QString stepName;
};

QMutex& registryMutex() {
  static QMutex m;
  return m;
}

QHash<QString, Held>& registry() {
  static QHash<QString, Held> r;
  return r;
}

QString busyText(const QString& master, const QString& holderText) {
  const QStringList holder = holderText.split(QLatin1Char('\n'));
  const QString who = holder.value(0).isEmpty() ? QStringLiteral("他のプログラム") : holder.value(0);
  const QString doing = holder.value(1).isEmpty() ? QStringLiteral("使用中") : holder.value(1);
  return QStringLiteral("%1 は %2 が%3です。\n%2 が終わってから、もう一度実行してください").arg(db::BaseName(master), who, doing);
}

}  // namespace

// ---- hold ---------------------------------------------------------------------------------------

TMasterHold::~TMasterHold() { Release(); }

TMasterHold::TMasterHold(TMasterHold&& other) noexcept : paths_(std::move(other.paths_)) { other.paths_.clear(); }

TMasterHold& TMasterHold::operator=(TMasterHold&& other) noexcept {
  if (this != &other) {
    Release();
    paths_ = std::move(other.paths_);
    other.paths_.clear();
  }
  return *this;
}

void TMasterHold::Release() {
  const QMutexLocker lock(&registryMutex());
  for (const QString& p : paths_) {
    auto it = registry().find(p);
    if (it == registry().end()) continue;
    if (--it->users <= 0) {
      if (it->fd >= 0) ::close(it->fd);
      registry().erase(it);
    }
  }
  paths_.clear();
}

bool TMasterHold::Lost(QString* HeldBy) const {
  struct Step {
    db::StepLock lock;
    db::Location location;
    QString name;
  };
  std::vector<Step> steps;
  {
    const QMutexLocker lock(&registryMutex());
    for (const QString& p : paths_) {
      auto it = registry().find(p);
      if (it != registry().end() && it->step.isHeld()) steps.push_back({it->step, it->location, it->stepName});
    }
  }
  for (const Step& s : steps) {
    try {
      if (s.lock.stillHeld()) continue;
      if (HeldBy) *HeldBy = s.location.stepHolders(s.name);
      return true;
    } catch (const db::Error&) {
      // The server does not answer: nothing can be written to it either.
    }
  }
  return false;
}

void TMasterHold::SetHolderName(const QString& Name) { holderName() = Name; }

QString TMasterHold::HolderName() {
  if (!holderName().isEmpty()) return holderName();
  const QString app = QCoreApplication::applicationName();
  return app.isEmpty() ? QStringLiteral("Lumera") : app;
}

TMasterHold TMasterHold::Take(const db::Location& Location, const QStringList& Masters, const QString& Doing,
                              int WaitMs) {
  TMasterHold hold;
  const QDeadlineTimer deadline(WaitMs);
  if (Location.server()) {
    // A ward's masters are held on its server, against every workstation's programs; who holds
    // one is told by program and workstation.
    for (const QString& m : Masters) {
      const QString step = QStringLiteral("editing:") + db::BaseName(m).toLower();
      const QString key = QStringLiteral("ward:%1\n%2\n%3").arg(Location.server()->server, Location.server()->ward, step);
      for (;;) {
        {
          const QMutexLocker lock(&registryMutex());
          auto it = registry().find(key);
          if (it != registry().end()) {
            if (it->doing == Doing) {
              ++it->users;
              hold.paths_ << key;
              break;
            }
            if (deadline.hasExpired())
              throw db::Error(busyText(m, HolderName() + QLatin1Char('\n') + it->doing), db::Error::Reason::Busy);
          } else {
            try {
              Held h;
              h.step = Location.lockStep(step, QString(), 0);
              h.location = Location;
              h.stepName = step;
              // Only the holder of the hold takes this one, so it is free.
              h.doingStep = Location.lockStep(step + QLatin1Char(':') + Doing, QString(), 0);
              h.users = 1;
              h.doing = Doing;
              registry().insert(key, std::move(h));
              hold.paths_ << key;
              break;
            } catch (const db::Error& e) {
              if (!e.busy()) throw;
              if (deadline.hasExpired()) {
                QString doing;
                for (const QString& d : {QStringLiteral("編集中"), QStringLiteral("回復中"), Doing})
                  if (doing.isEmpty() && !Location.stepHolders(step + QLatin1Char(':') + d).isEmpty()) doing = d;
                throw db::Error(busyText(m, Location.stepHolders(step) + QLatin1Char('\n') + doing), db::Error::Reason::Busy);
              }
            }
          }
        }
        QThread::msleep(50);
      }
    }
    return hold;
  }
  for (const QString& m : Masters) {
    const QString path = holdPath(Location, m);
    for (;;) {
      {
        const QMutexLocker lock(&registryMutex());
        auto it = registry().find(path);
        if (it != registry().end()) {
          if (it->doing == Doing) {
            ++it->users;
            hold.paths_ << path;
            break;
          }
          if (deadline.hasExpired())
            throw db::Error(busyText(m, HolderName() + QLatin1Char('\n') + it->doing), db::Error::Reason::Busy);
        } else {
          // The last user of a table lock removes the lock folder when it is empty.
          const int fd = db::OpenLockFile(path);
          if (fd < 0)
            throw db::Error(QStringLiteral("マスタ %1 の使用状況を確認できません: %2")
                                .arg(db::BaseName(m), QString::fromLocal8Bit(std::strerror(errno))));
          int rc;
          do rc = flock(fd, LOCK_EX | LOCK_NB);
          while (rc != 0 && errno == EINTR);
          if (rc == 0) {
            writeHolder(fd, HolderName() + QLatin1Char('\n') + Doing);
            registry().insert(path, Held{fd, {}, {}, 1, Doing, {}, {}});
            hold.paths_ << path;
            break;
          }
          const int error = errno;
          const QString holder = readHolder(fd);
          ::close(fd);
          if (error != EWOULDBLOCK)
            throw db::Error(QStringLiteral("マスタ %1 の使用状況を確認できません: %2")
                                .arg(db::BaseName(m), QString::fromLocal8Bit(std::strerror(error))));
          if (deadline.hasExpired()) throw db::Error(busyText(m, holder), db::Error::Reason::Busy);
        }
      }
      QThread::msleep(50);
    }
  }
  return hold;
}

// ---- work tables ----------------------------------------------------------------------------------

TMasterWork::TMasterWork(const QStringList& Masters, const QStringList& Work, const QString& MasterName)
    : masters_(Masters), work_(Work), masterName_(MasterName) {
  try {
    location_ = AliasLocation(ConstDef::kAliasLumera);
    // A save killed between its renames is finished before the masters are read.
    location_.recover();
  } catch (const db::Error& e) {
    setupError_ = e.message();
  }
  conn_ = std::make_unique<db::Connection>(location_);
  // The edits live in the work tables until the save: the nightly backup must not empty them.
  try {
    if (location_.isValid()) held_ = location_.hold(work_);
  } catch (const db::Error& e) {
    if (setupError_.isEmpty()) setupError_ = e.message();
  }
}

db::Connection& TMasterWork::Conn() {
  if (!setupError_.isEmpty()) throw db::Error(setupError_);
  return *conn_;
}

void TMasterWork::Load(const std::function<void(db::Connection&)>& Fill, bool ForEditing) {
  loaded_ = false;
  readOnly_ = false;
  versions_.clear();
  try {
    db::Connection& c = Conn();
    // Work tables filled from elsewhere (a backup folder) no longer edit the master.
    if (!ForEditing) editing_.Release();
    if (ForEditing && !editing_.IsHeld()) {
      try {
        editing_ = TMasterHold::Take(location_, masters_, QStringLiteral("編集中"), 3000);
      } catch (const db::Error& e) {
        // Another workstation of the ward edits it: the nurse here may still read it, and is told
        // who edits it. Programs of one PC share its work tables, so there the refusal stands.
        const bool elsewhere = location_.onServer(masters_.value(0)) &&
                               !e.message().contains(QStringLiteral("端末 ") + db::WorkstationName() + QStringLiteral(" "));
        if (!e.busy() || !e.message().contains(QStringLiteral("編集中")) || !elsewhere) throw;
        readOnly_ = true;
        // Who edits it; not the advice to try again, which is for a refused step.
        heldBy_ = e.message().section(QLatin1Char('\n'), 0, 0);
      }
    }
    // Read under the hold, before the rows: a save elsewhere in between is refused, never missed.
    if (ForEditing && !readOnly_ && location_.onServer(masters_.value(0))) versions_ = location_.versions(masters_);
    Fill(c);
    loaded_ = true;
  } catch (const db::Error& e) {
    // What an earlier window left in the work tables must not pass for this master.
    try {
      db::Connection& c = Conn();
      db::KeepAttached keep(c);
      db::Transaction tx(c);
      for (const QString& w : work_) c.exec(QStringLiteral("DELETE FROM \"%1\"").arg(db::BaseName(w)));
      tx.commit();
    } catch (const db::Error&) {
      // Nothing counts as loaded either way: every edit and the save are refused.
    }
    throw db::Error(QStringLiteral("%1を読み込めませんでした。編集と保存はできません。\n%2").arg(masterName_, e.message()),
                    e.busy() ? db::Error::Reason::Busy : db::Error::Reason::Other);
  }
}

QString TMasterWork::ReadOnlyText() const {
  return QStringLiteral("%1は他の端末またはプログラムで編集中のため、読み取り専用で開きました。変更と保存はできません。\n%2")
      .arg(masterName_, heldBy_);
}

void TMasterWork::RequireEditable() const {
  RequireLoaded();
  if (readOnly_)
    throw db::Error(QStringLiteral("%1は読み取り専用で開いているため、変更と保存はできません。\n%2").arg(masterName_, heldBy_));
  // Saved over the master, these edits would silently undo those of whoever edits it now.
  QString to;
  if (editing_.IsHeld() && editing_.Lost(&to))
    throw db::Error(QStringLiteral("サーバーとの接続が切れている間に、%1を %2 が編集用に開きました。"
                                   "この画面の変更は保存できません。画面を閉じて、開き直してください。")
                        .arg(masterName_, to.isEmpty() ? QStringLiteral("他の端末またはプログラム") : to));
}

namespace {

QString savedElsewhereText(const QString& master) {
  return QStringLiteral("%1は、この画面で開いた後に他の端末またはプログラムで保存されています。"
                        "この画面の変更は保存できません。画面を閉じて、開き直してください。")
      .arg(master);
}

}  // namespace

void TMasterWork::ReplaceMasters(const db::Location& Source, const QStringList& Srcs) {
  RequireEditable();
  if (versions_.isEmpty()) {
    location_.replaceTogether(masters_, Source, Srcs);
    return;
  }
  try {
    QStringList after;
    location_.replaceTogether(masters_, Source, Srcs, 2000, &versions_, &after);
    versions_ = after;
  } catch (const db::Error& e) {
    if (e.stale()) throw db::Error(savedElsewhereText(masterName_), db::Error::Reason::Stale);
    throw;
  }
}

void TMasterWork::CheckUnchanged() const {
  RequireEditable();
  if (!versions_.isEmpty() && location_.versions(masters_) != versions_)
    throw db::Error(savedElsewhereText(masterName_), db::Error::Reason::Stale);
}

void TMasterWork::Saved() {
  if (versions_.isEmpty()) return;
  try {
    versions_ = location_.versions(masters_);
  } catch (const db::Error&) {
    // The server stopped answering after the commit. Refusing the next save for it would cost
    // the nurse what she types meanwhile on a false alarm; the hold still guards the master.
    versions_.clear();
  }
}

void TMasterWork::RequireLoaded() const {
  if (!loaded_)
    throw db::Error(QStringLiteral("%1を読み込めていないため、この操作はできません。画面を開き直してください").arg(masterName_));
}

}  // namespace lumera
