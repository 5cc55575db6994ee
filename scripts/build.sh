#!/usr/bin/env bash
# Configures and builds into build/; the runnable program folder is build/program.
# Extra arguments go to the configure step (for example -DTV_BUILD_TESTS=OFF).
# TV_BUILD_TARGET names one target to build instead of everything (for example
# "desk": the programs of the program folder without tests and benchmarks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TV_BUILD_DIR:-$root/build}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
if [ -n "${TV_BUILD_TARGET:-}" ]; then
  cmake --build "$build" --target "$TV_BUILD_TARGET"
else
  cmake --build "$build"
fi
