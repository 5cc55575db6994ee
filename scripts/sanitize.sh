#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own and runs the tests there; any sanitizer report, from
# a test or from a program a test starts, fails the run.
#
#   scripts/sanitize.sh [ctest arguments...]    e.g. scripts/sanitize.sh -LE gui
#
# TV_SANITIZE_BUILD_DIR (default build-sanitize) names the folder. With clang
# installed the build also holds the fuzz harnesses (TV_FUZZ), so
# scripts/fuzz.sh can use the same folder without a build of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TV_SANITIZE_BUILD_DIR:-$root/build-sanitize}
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_SANITIZE=ON -DTV_BUILD_BENCHMARKS=OFF)
if command -v clang++ >/dev/null 2>&1; then
  configure+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTV_FUZZ=ON)
fi
if command -v ccache >/dev/null 2>&1; then
  configure+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build"

# Every report goes to a file of its own as well, whichever process made it.
logs=$build/sanitizer-reports
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$logs/asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build" --output-on-failure --timeout 900 -j2 "$@" || status=$?
if compgen -G "$logs/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  for report in "$logs"/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit $status
