#!/usr/bin/env bash
# Runs the libFuzzer harnesses of tests/fuzz (built with clang, TV_FUZZ=ON).
#
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [NAME...]
#
# First replays every seed and past crash input of tests/fuzz/{seeds,crashes},
# then fuzzes each harness (all of them, or the NAMEs: csv, xlsx, ...) for
# SECONDS (default 300), JOBS harnesses at a time (default 1). New corpus
# inputs go to <build>/fuzz-corpus/NAME, a failing input to
# <build>/fuzz-artifacts/NAME/: after the fix, copy it into
# tests/fuzz/crashes/NAME/ so every run replays it. Prints one line per
# harness with its executions per second. Exits non-zero when any harness
# failed.
#
# TV_FUZZ_BUILD_DIR (default build-sanitize, the folder scripts/sanitize.sh
# builds) names the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TV_FUZZ_BUILD_DIR:-$root/build-sanitize}
seconds=300
jobs=1
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '2,18p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

# The configuration of scripts/sanitize.sh, so both share one build.
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
           -DTV_SANITIZE=ON -DTV_FUZZ=ON -DTV_BUILD_BENCHMARKS=OFF
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG")
if command -v ccache >/dev/null 2>&1; then
  configure+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" --target fuzz_all

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for harness in "$root"/tests/fuzz/*_fuzzer.cpp; do
    name=$(basename "$harness" _fuzzer.cpp)
    names+=("$name")
  done
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# Past crashes and seeds first: they must all pass.
status=0
ctest --test-dir "$build" -L fuzz --output-on-failure -j2 || status=1

run_one() {
  local name=$1 seconds=$2 build=$3 root=$4
  local corpus=$build/fuzz-corpus/$name artifacts=$build/fuzz-artifacts/$name log=$build/fuzz-logs/$name.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  local rc=0
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$corpus" "$root/tests/fuzz/seeds/$name" >"$log" 2>&1 || rc=$?
  local runs time
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  if [ "$rc" -ne 0 ]; then
    echo "FUZZ $name failed (exit $rc); input in $artifacts, log $log"
    grep -E '^(==[0-9]+==|SUMMARY|property failed|.*runtime error)' "$log" | head -20
    return 1
  fi
  echo "FUZZ $name ok: ${runs:-?} runs in ${time:-$seconds} s, $(( ${runs:-0} / (${time:-$seconds} > 0 ? ${time:-$seconds} : 1) )) exec/s, corpus $(ls "$corpus" | wc -l)"
}
export -f run_one

printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build" "$root" || status=1
exit $status
