#!/usr/bin/env bash
# Configures and builds the whole suite into build/ (or $LUMERA_BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMERA_BUILD_DIR:-$here/build}
jobs=${LUMERA_JOBS:-$(nproc)}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${LUMERA_BUILD_TYPE:-RelWithDebInfo}
fi
cmake --build "$build" -j "$jobs"
