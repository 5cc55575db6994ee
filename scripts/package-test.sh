#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it with apt-get
# and tries the installed copy as an unprivileged user would: a system
# database in the user's own folder, the desk up to its logon, the names
# sheet through the installed reader, a connection test against an emulated
# terminal, the desktop entry and the systemd units; then removes the package
# and checks that the data stayed. Needs root (it installs the package and
# makes the test user); CI runs it after the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/package-test.sh installs a package and must run as root" >&2
  exit 2
fi

step() { echo "package-test: $*"; }
fail() {
  echo "package-test: FAILED: $*" >&2
  exit 1
}
mode_of() { stat -c %a "$1"; }

deb=$("$root/scripts/package.sh" | tail -n 1)
[ -f "$deb" ] || fail "no package was built"
step "built $deb"

step "lintian"
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi

user=tvpackagetest
made_user=
if ! id "$user" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/sh "$user"
  made_user=1
fi
home=$(getent passwd "$user" | cut -d: -f6)
rm -rf "$home/.config/tallyvane" "$home/.local/share/tallyvane"
work=$(mktemp -d)
chown "$user": "$work"
emulator_pid=
desk_pid=
state_existed=
fleet_password=
[ ! -e /var/lib/tallyvane ] || state_existed=1

cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -z "$emulator_pid" ] || kill "$emulator_pid" 2>/dev/null || true
  [ -z "$desk_pid" ] || kill "$desk_pid" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' tallyvane 2>/dev/null | grep -q 'install ok installed'; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tallyvane >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
  [ -z "$fleet_password" ] || rm -f "$fleet_password"
  [ -n "$state_existed" ] || rm -rf /var/lib/tallyvane
  [ -z "$made_user" ] || userdel --remove "$user" 2>/dev/null || true
}
trap cleanup EXIT

# Runs a command as the test user with a plain environment (no display).
as_user() {
  setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}

step "install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
touch "$work/installed-stamp"
[ "$(command -v vanedesk)" = /usr/bin/vanedesk ] || fail "vanedesk is not on the PATH"
[ "$(command -v vaneadmin)" = /usr/bin/vaneadmin ] || fail "vaneadmin is not on the PATH"
for helper in System/sheetread System/fkparse librsidll32.so updater handpunch-emulator Skin/Longhorn.skn \
  Help/manual.md "Data/Employee Names.xls"; do
  [ -e "/usr/lib/tallyvane/$helper" ] || fail "the package lacks $helper"
done

step "the desktop entry names an installed program"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/tallyvane.desktop)
program=${exec_line%% *}
[ -x "$program" ] || fail "Exec=$exec_line is not an installed program"
dpkg -S "$program" >/dev/null || fail "$program does not belong to the package"

step "the systemd units verify and are disabled"
systemd-analyze verify /usr/lib/systemd/system/tallyvane-*.service /usr/lib/systemd/system/tallyvane-*.timer
for unit in tallyvane-backup.timer tallyvane-poll.timer tallyvane-payroll.timer; do
  state=$(systemctl is-enabled "$unit" 2>/dev/null || true)
  [ "$state" = disabled ] || fail "$unit is $state, not disabled"
done
getent passwd tallyvane >/dev/null || fail "the package made no system user tallyvane"

step "vaneadmin init-db as $user"
printf 'package test password\n' >"$work/password"
chown "$user": "$work/password"
as_user vaneadmin init-db --organization "Package Test" --password-file "$work/password"
database=$home/.local/share/tallyvane/Vanedesk.db
settings=$home/.config/tallyvane/vanedesk.ini
key=$home/.config/tallyvane/storedtext.key
for file in "$database" "$settings" "$key"; do
  [ -f "$file" ] || fail "$file was not written"
  [ "$(mode_of "$file")" = 600 ] || fail "$file has mode $(mode_of "$file"), not 600"
done
[ "$(stat -c %U "$database")" = "$user" ] || fail "$database does not belong to $user"

step "the names sheet through the installed sheetread"
sheet=$home/.local/share/tallyvane/Employee\ Names.xls
[ -f "$sheet" ] || fail "the sample names sheet was not put in the user's data folder"
as_user /usr/lib/tallyvane/System/sheetread "$sheet" >"$work/sheet.csv" || fail "sheetread could not read $sheet"
[ "$(wc -l <"$work/sheet.csv")" -ge 2 ] || fail "the names sheet read back empty"

step "vanedesk reaches the logon"
setpriv --reuid="$user" --regid="$user" --init-groups \
  env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  QT_LOGGING_RULES="tallyvane.startup.info=true" vanedesk >"$work/desk.log" 2>&1 </dev/null &
desk_pid=$!
for _ in $(seq 1 300); do
  grep -q 'logon dialog' "$work/desk.log" && break
  kill -0 "$desk_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'logon dialog' "$work/desk.log" || {
  cat "$work/desk.log" >&2
  fail "vanedesk did not reach the logon"
}
kill "$desk_pid"
wait "$desk_pid" 2>/dev/null || true
desk_pid=

step "vaneadmin run test --all against an emulated terminal"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkfifo "$work/emulator-input"
chmod 666 "$work/emulator-input"
setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  /usr/lib/tallyvane/handpunch-emulator --terminal "HP4K:$port:1" <"$work/emulator-input" >"$work/emulator.log" 2>&1 &
emulator_pid=$!
exec 3>"$work/emulator-input"
for _ in $(seq 1 100); do
  grep -q '^ready' "$work/emulator.log" && break
  sleep 0.1
done
grep -q '^ready' "$work/emulator.log" || fail "the emulator did not start: $(cat "$work/emulator.log")"
as_user vaneadmin machines add --name Gate --host 127.0.0.1 --port "$port" --reader-id 1 >/dev/null
as_user vaneadmin run test --all >"$work/run.log" || {
  cat "$work/run.log" >&2
  fail "vaneadmin run test --all failed"
}
grep -q 'Gate	ok' "$work/run.log" || fail "the run did not report the machine: $(cat "$work/run.log")"
exec 3>&-
kill "$emulator_pid"
wait "$emulator_pid" 2>/dev/null || true
emulator_pid=

step "the fleet runner's user keeps its database in /var/lib/tallyvane"
fleet_password=$(mktemp)
printf 'fleet password\n' >"$fleet_password"
chown tallyvane: "$fleet_password"
setpriv --reuid=tallyvane --regid=tallyvane --init-groups env -i HOME=/var/lib/tallyvane PATH=/usr/bin:/bin \
  LANG=C.UTF-8 XDG_CONFIG_HOME=/var/lib/tallyvane/config XDG_DATA_HOME=/var/lib/tallyvane/data \
  vaneadmin init-db --organization "Fleet" --password-file "$fleet_password" --if-missing
fleet_database=/var/lib/tallyvane/data/tallyvane/Vanedesk.db
[ "$(stat -c %U:%a "$fleet_database")" = tallyvane:600 ] || fail "$fleet_database is $(stat -c %U:%a "$fleet_database")"

step "the programs wrote nothing into the program folder"
written=$(find /usr/lib/tallyvane -newer "$work/installed-stamp" -print)
[ -z "$written" ] || fail "written into the program folder: $written"

step "remove the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tallyvane >/dev/null
[ ! -e /usr/bin/vanedesk ] || fail "/usr/bin/vanedesk is still there"
for file in "$database" "$settings" "$key"; do
  [ -f "$file" ] || fail "removing the package took $file"
done
[ -f "$fleet_database" ] || fail "removing the package took $fleet_database"
step "ok"
