#!/usr/bin/env bash
# Acts as the people at the demo's emulated terminals while the desk of
# scripts/run-desk.sh --demo runs: hands one control command to the running
# emulator and prints its reply.
#   scripts/terminal.sh hand 1           a hand is placed at terminal 1
#   scripts/terminal.sh punch 1 42 in    employee 42 clocks in at terminal 1
#   scripts/terminal.sh help             every command
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program="${TV_BUILD_DIR:-$here/../build}/program"
if [ $# -eq 0 ] || [ "$1" = -h ] || [ "$1" = --help ]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
exec "$program/handpunch-emulator" control "$@"
