#!/usr/bin/env bash
# Configures and builds into build/; the runnable program folder is build/program.
# Extra arguments go to the configure step (for example -DTV_BUILD_TESTS=OFF).
# TV_BUILD_TARGET names one target to build instead of everything (for example
# "desk": the programs of the program folder without tests and benchmarks).
# TV_DEBUG_LEVEL sets the -g level of the optimized build (default: full debug
# information); CI builds with 1 (functions and line tables, enough for a
# backtrace): compiles and links are faster and the test programs a fraction
# of the size. The package strips the programs either way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TV_BUILD_DIR:-$root/build}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
debug=()
if [ -n "${TV_DEBUG_LEVEL:-}" ]; then
  debug=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g$TV_DEBUG_LEVEL -DNDEBUG"
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g$TV_DEBUG_LEVEL -DNDEBUG")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${debug[@]}" "$@" >/dev/null
if [ -n "${TV_BUILD_TARGET:-}" ]; then
  cmake --build "$build" --target "$TV_BUILD_TARGET"
else
  cmake --build "$build"
fi
