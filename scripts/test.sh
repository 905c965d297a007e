#!/usr/bin/env bash
# Installs what is missing, builds and runs every test of the suite.
# The server tests get a throwaway PostgreSQL cluster of their own for this run (a Unix socket in
# a temporary folder, no TCP port), stopped at the end whatever the tests' outcome.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMERA_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"

pgdir=$(mktemp -d /tmp/lumera-pg.XXXXXX)
trap 'bash "$here/scripts/pg-cluster.sh" stop "$pgdir"' EXIT
LUMERA_TEST_PG=$(bash "$here/scripts/pg-cluster.sh" start "$pgdir")
export LUMERA_TEST_PG

cd "$build"
ctest --output-on-failure -j "${LUMERA_TEST_JOBS:-$(nproc)}" --timeout 300 "$@"
