#!/usr/bin/env bash
# Pictures of every page of the desk in every skin, on the demo network, under
# a virtual X server: scripts/screenshots.sh [OUTPUT-FOLDER] (default: screenshots/).
# Uses the program folder's system database (made like run-desk.sh makes it)
# and logs on as TV_OPERATOR (default "Administrator").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=$(realpath -m "${1:-$root/screenshots}")
build="${TV_BUILD_DIR:-$root/build}"
program="$build/program"

if [ "${TV_SKIP_PACKAGES:-0}" != 1 ]; then
  "$here/install-packages.sh"
fi
TV_BUILD_TARGET=desk-screenshots "$here/build.sh"
password_option=()
if [ -n "${TV_PASSWORD_FILE:-}" ]; then
  password_option=(--password-file "$TV_PASSWORD_FILE")
elif [ "${TV_PASSWORD_STDIN:-0}" = 1 ]; then
  password_option=(--password-stdin)
fi
"$program/vaneadmin" init-db --if-missing \
  --organization "${TV_ORGANIZATION:-Tallyvane}" \
  --user "${TV_OPERATOR:-Administrator}" "${password_option[@]}"

. "$here/demo-network.sh"
start_demo_network "$program"
trap stop_demo_network EXIT INT TERM
register_demo_network "$program"

xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/tools/desk-screenshots" --program "$program" --operator "${TV_OPERATOR:-Administrator}" --out "$out"
echo "Pictures in $out"
