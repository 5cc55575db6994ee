#!/usr/bin/env bash
# Sets everything up and starts the desk:
#   installs the packages, builds, creates the default system database when
#   there is none, and starts vanedesk.
#
#   scripts/run-desk.sh          the desk on this installation's system database
#   scripts/run-desk.sh --demo   the same, with a demo network: builds only the
#                                programs, starts emulated terminals of every
#                                model (300 users each) on 127.0.0.1:3101-3105,
#                                registers them once as the group "Demo Terminals",
#                                and stops the emulators when the desk ends.
#
# The first operator's password is asked for at the terminal, or read from the
# file named by TV_PASSWORD_FILE, or from standard input when TV_PASSWORD_STDIN=1.
# TV_ORGANIZATION names the organisation (default "Tallyvane"), TV_OPERATOR the
# first operator (default "Administrator"). TV_SKIP_PACKAGES=1 skips the package
# installation (for a machine that has them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

demo=0
for argument in "$@"; do
  case "$argument" in
    --demo) demo=1 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-desk.sh: unknown argument $argument (try --help)" >&2; exit 2 ;;
  esac
done

if [ "${TV_SKIP_PACKAGES:-0}" != 1 ]; then
  "$here/install-packages.sh"
fi
if [ "$demo" = 1 ]; then
  TV_BUILD_TARGET=desk "$here/build.sh"
else
  "$here/build.sh"
fi
program="${TV_BUILD_DIR:-$root/build}/program"

password_option=()
if [ -n "${TV_PASSWORD_FILE:-}" ]; then
  password_option=(--password-file "$TV_PASSWORD_FILE")
elif [ "${TV_PASSWORD_STDIN:-0}" = 1 ]; then
  password_option=(--password-stdin)
fi
"$program/vaneadmin" init-db --if-missing \
  --organization "${TV_ORGANIZATION:-Tallyvane}" \
  --user "${TV_OPERATOR:-Administrator}" "${password_option[@]}"

if [ "$demo" != 1 ]; then
  exec "$program/vanedesk"
fi

. "$here/demo-network.sh"
start_demo_network "$program"
trap stop_demo_network EXIT INT TERM
register_demo_network "$program"

"$program/vanedesk"
