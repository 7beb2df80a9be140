#!/usr/bin/env bash
# Builds the door and the benchmark in BUILD_DIR (default: build) and prints
# every figure beside its baseline, measured in the same run.
#   bench/run.sh [BUILD_DIR] [--quick] [--span=SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="build"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build="$1"
  shift
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target brinvale_bench -j 4 >/dev/null
exec "$build/bench/brinvale_bench" "$@"
