#!/usr/bin/env bash
# Installs what is missing, builds and runs every test of the suite.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMERA_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "${LUMERA_TEST_JOBS:-$(nproc)}" --timeout 300 "$@"
