#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own and runs the tests there; any sanitizer report, from
# a test or from a program a test starts, fails the run.
#
#   scripts/sanitize.sh [ctest arguments...]    e.g. scripts/sanitize.sh -LE gui
#
# With "-LE gui" (the engine tests only) the window tests are not built.
#
# TV_SANITIZE_BUILD_DIR (default build-sanitize) names the folder. With clang
# installed the build also holds the fuzz harnesses (TV_FUZZ), so
# scripts/fuzz.sh can use the same folder without a build of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TV_SANITIZE_BUILD_DIR:-$root/build-sanitize}
# -O1 and line tables only: a third less compile time than -O2 -g, and
# reports still name file and line.
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_SANITIZE=ON -DTV_BUILD_BENCHMARKS=OFF)
if command -v clang++ >/dev/null 2>&1; then
  configure+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTV_FUZZ=ON
              "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
              "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG")
else
  configure+=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
fi
if command -v ccache >/dev/null 2>&1; then
  configure+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" "${configure[@]}" >/dev/null
# "-LE gui" runs the engine alone: then only what those tests need is built
# (target engine_tests), not the windows' tests and programs.
target=all
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  if [ "${args[i]}" = "-LE" ] && [ "${args[i + 1]}" = "gui" ]; then target=engine_tests; fi
done
cmake --build "$build" --target "$target"

# Every report goes to a file of its own as well, whichever process made it.
logs=$build/sanitizer-reports
rm -rf "$logs"
mkdir -p "$logs"
# intercept_tls_get_addr=0: with this glibc, the runtime's tracking of the
# dynamic TLS of a library bound at run time (librsidll32.so) leaves
# LeakSanitizer's tracer reading a stale block at exit ("Tracer caught
# signal 11"); static TLS and every thread's stack are still scanned.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:intercept_tls_get_addr=0:log_path=$logs/asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen
status=0
# A test that fails is run once more: under the sanitizers' load a timing
# can slip, and LeakSanitizer's own tracer has been seen to crash at a
# process's exit. A sanitizer report of any attempt still fails the run
# (the reports are not cleared between attempts).
ctest --test-dir "$build" --output-on-failure --timeout 900 -j2 --repeat until-pass:2 "$@" || status=$?
# A report has an ERROR or SUMMARY line or a UBSan "runtime error"; notes
# such as a reader reaching its allocator limit are printed, not counted.
for note in "$logs"/*; do
  [ -e "$note" ] || continue
  if grep -q -E 'ERROR: |SUMMARY: |runtime error' "$note"; then
    echo "== sanitizer report $note" >&2
    status=1
  else
    echo "== sanitizer note $note" >&2
  fi
  cat "$note" >&2
done
exit $status
