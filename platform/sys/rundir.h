#pragma once
// The per-user folder that holds the suite's live rendezvous points: the shared text region and
// the single-instance sockets.
#include <QString>

namespace lumera::sys {

// $XDG_RUNTIME_DIR/lumera when the session has a private runtime folder, else
// <temp>/lumera-<uid>. Created with mode 0700 on first use. A folder that is not ours (another
// owner, a symbolic link) is refused: what lives there decides which process we talk to.
// Empty with *ErrMsg set when no such folder can be had.
QString userRuntimeDir(QString* ErrMsg = nullptr);

}  // namespace lumera::sys
