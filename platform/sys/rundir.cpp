/*
 * Finds or creates the per-user folder for rendezvous files, and accepts it only as a real
 * directory owned by the effective user with no group or other permission bits. An absolute
 * XDG_RUNTIME_DIR that passes the check gets a lumera subfolder; otherwise a uid-named folder
 * under the temp path is used.
 */
#include "platform/sys/rundir.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumera::sys {

namespace {

// lstat does not follow a symbolic link, so a link fails the directory test; with fixMode, group
// or other bits are cleared to 0700, otherwise they refuse the folder.
bool privateDirOk(const QByteArray& path, bool fixMode, QString* why) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) {
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = QStringLiteral("フォルダではありません");
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    if (why) *why = QStringLiteral("他のユーザーのフォルダです");
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    if (!fixMode || ::chmod(path.constData(), 0700) != 0) {
      if (why) *why = QStringLiteral("他のユーザーに開かれたフォルダです");
      return false;
    }
  }
  return true;
}

}  // namespace

QString userRuntimeDir(QString* ErrMsg) {
  QString base;
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && xdg.startsWith('/') && privateDirOk(xdg, false, nullptr)) {
    base = QFile::decodeName(xdg) + QStringLiteral("/lumera");
  } else {
    // QDir::tempPath() is empty when TMPDIR names a folder that does not exist.
    QString tmp = QDir::tempPath();
    if (tmp.isEmpty()) tmp = QStringLiteral("/tmp");
    base = tmp + QStringLiteral("/lumera-") + QString::number(::geteuid());
  }
  const QByteArray enc = QFile::encodeName(base);
  // EEXIST lets an existing folder through to the check below, which decides whether it may be
  // used.
  if (::mkdir(enc.constData(), 0700) != 0 && errno != EEXIST) {
    if (ErrMsg)
      *ErrMsg = QStringLiteral("作業用フォルダ[%1]を作成できません: %2")
                    .arg(base, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
  }
  QString why;
  if (!privateDirOk(enc, true, &why)) {
    if (ErrMsg) *ErrMsg = QStringLiteral("作業用フォルダ[%1]を使えません: %2").arg(base, why);
    return {};
  }
  return base;
}

}  // namespace lumera::sys
