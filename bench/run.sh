#!/usr/bin/env bash
# Builds the door and the benchmark in BUILD_DIR (default: build) and prints
# every figure beside its baseline, measured in the same run. When a fully
# static build stands beside it in BUILD_DIR-static (-DBRINVALE_STATIC=ON),
# or one with the shared C++ runtime as the Debian package has it in
# BUILD_DIR-shared (-DBRINVALE_STATIC_RUNTIME=OFF), or the package preset's in
# build-package, its memory per node is measured too.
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
others=()
if [ -f "$build-static/CMakeCache.txt" ]; then
  cmake --build "$build-static" --target brinvale -j 4 >/dev/null
  others+=("--static-door=$build-static/brinvale")
fi
# The package preset's build, where `cmake --preset package` makes it.
if [ -f "$root/build-package/CMakeCache.txt" ]; then
  cmake --build "$root/build-package" --target brinvale -j 4 >/dev/null
  others+=("--package-door=$root/build-package/brinvale")
fi
if [ -f "$build-shared/CMakeCache.txt" ]; then
  cmake --build "$build-shared" --target brinvale -j 4 >/dev/null
  others+=("--shared-runtime-door=$build-shared/brinvale")
fi
exec "$build/bench/brinvale_bench" "${others[@]}" "$@"
