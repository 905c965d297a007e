#!/usr/bin/env bash
# The whole set-up on a fresh Debian 12 machine: installs what is missing, builds, creates the
# default installation with demo masters (keeping any data already there) and starts the suite.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMERA_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
"$build/bin/lumeractl" init --demo
if [ -x "$build/bin/lumera" ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "setup: no display; start the suite later with $build/bin/lumera"
  else
    exec "$build/bin/lumera"
  fi
else
  echo "setup: the installation is ready; the launcher is not part of this build yet"
fi
