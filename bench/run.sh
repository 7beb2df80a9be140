#!/usr/bin/env bash
# Builds the door and the benchmark in BUILD_DIR (default: build) and prints
# every figure beside its baseline, measured in the same run. When a fully
# static build stands beside it in BUILD_DIR-static (-DBRINVALE_STATIC=ON),
# its memory per node is measured too.
#   bench/run.sh [BUILD_DIR] [--quick] [--span=SECONDS] [--only=FIGURES]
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
static=()
if [ -f "$build-static/CMakeCache.txt" ]; then
  cmake --build "$build-static" --target brinvale -j 4 >/dev/null
  static=("--static-door=$build-static/brinvale")
fi
exec "$build/bench/brinvale_bench" "${static[@]}" "$@"
