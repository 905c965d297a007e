#!/usr/bin/env bash
# Builds the installation medium (programs, manuals, the Debian package, setup) and checks the
# package with lintian. Not part of the tests: it needs no display, but takes the whole build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMERA_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${LUMERA_BUILD_TYPE:-RelWithDebInfo}
fi
cmake --build "$build" -j "${LUMERA_JOBS:-$(nproc)}" --target medium
deb=$(ls "$build"/package/lumera_*.deb | tail -n 1)
if ! command -v lintian >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends lintian
fi
# lintian exits non-zero on errors only.
lintian --fail-on error "$deb"
dpkg-deb -c "$deb" | awk '{print $6, $7, $8}'
ls -l "$build"/lumera-medium-*.tar.gz
