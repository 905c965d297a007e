#!/usr/bin/env bash
# Builds the extractor's libFuzzer target with clang and runs it on seed archives made by our
# packer and, when installed, by jlha (header levels 0-2, every method it writes).
#   bench/lha_fuzz.sh [seconds]        (default 300; build folder: $FUZZ_BUILD or build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-300}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DLUMERA_FUZZ=ON \
  -DLUMERA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_lha_extract
fuzzer=$build/fuzz/fuzz_lha_extract
seeds=$build/fuzz/seeds
corpus=$build/fuzz/corpus
mkdir -p "$seeds" "$corpus"

LUMERA_FUZZ_SEEDS=$seeds "$fuzzer"
if command -v jlha >/dev/null; then
  src=$(mktemp -d)
  trap 'rm -rf "$src"' EXIT
  printf 'small' >"$src/a.db"
  printf '' >"$src/empty.db"
  seq 1 400 >"$src/numbers.txt"
  for level in 0 1 2; do
    for method in z o5 o6 o7; do
      (cd "$src" && jlha "a${level}${method}q" "$seeds/jlha_${level}_${method}.lzh" \
        a.db empty.db numbers.txt >/dev/null)
    done
  done
fi

"$fuzzer" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "$corpus" "$seeds"
