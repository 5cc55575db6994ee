#!/usr/bin/env bash
# Sets everything up and starts the desk:
#   installs the packages, builds, creates the default system database when
#   there is none, and starts vanedesk.
# The first operator's password is asked for at the terminal, or read from the
# file named by TV_PASSWORD_FILE, or from standard input when TV_PASSWORD_STDIN=1.
# TV_ORGANIZATION names the organisation (default "Tallyvane"), TV_OPERATOR the
# first operator (default "Administrator").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/install-packages.sh"
"$here/build.sh"
program="$root/build/program"
password_option=()
if [ -n "${TV_PASSWORD_FILE:-}" ]; then
  password_option=(--password-file "$TV_PASSWORD_FILE")
elif [ "${TV_PASSWORD_STDIN:-0}" = 1 ]; then
  password_option=(--password-stdin)
fi
"$program/vaneadmin" init-db --if-missing \
  --organization "${TV_ORGANIZATION:-Tallyvane}" \
  --user "${TV_OPERATOR:-Administrator}" "${password_option[@]}"
exec "$program/vanedesk"
