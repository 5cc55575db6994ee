# Sourced by run-desk.sh --demo and screenshots.sh: emulated terminals of every
# model, served by one emulator whose state file keeps their users between runs,
# and their registration as the group "Demo Terminals".

demo_terminals=(HP4K:3101:1 HP3K:3102:2 HP2K:3103:3 HKCR:3104:4 HKII:3105:5)

# start_demo_network PROGRAM-FOLDER: starts the emulator and waits until it serves.
start_demo_network() {
  local program=$1
  local log="$program/Data/demo-emulator.log"
  local state="$program/Data/demo-terminals.json"
  local arguments=("$state" --seed 300 --control default)
  [ -e "$state" ] || arguments+=(--punches 50) # the first run only; the log keeps them
  local terminal
  for terminal in "${demo_terminals[@]}"; do
    arguments+=(--terminal "$terminal")
  done
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$program/handpunch-emulator" "${arguments[@]}" <"$fifo" >"$log" 2>&1 &
  demo_emulator=$!
  exec 3>"$fifo" # the emulator's standard input stays open while the desk runs
  rm -f "$fifo"
  local _
  for _ in $(seq 1 100); do
    grep -q '^ready' "$log" 2>/dev/null && break
    if ! kill -0 "$demo_emulator" 2>/dev/null; then
      echo "the emulator did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  grep -v '^ready' "$log" || true
  echo "The people at the terminals: scripts/terminal.sh COMMAND (e.g. scripts/terminal.sh hand 1;"
  echo "scripts/terminal.sh help lists the commands; the emulator's log is $log)."
}

stop_demo_network() {
  exec 3>&- 2>/dev/null || true
  if [ -n "${demo_emulator:-}" ]; then
    kill "$demo_emulator" 2>/dev/null || true
    wait "$demo_emulator" 2>/dev/null || true
  fi
}

# register_demo_network PROGRAM-FOLDER: once; later runs find the group and
# keep what the operator changed.
register_demo_network() {
  local program=$1
  if "$program/vaneadmin" groups list | cut -f3 | grep -qx "Demo Terminals"; then
    return 0
  fi
  "$program/vaneadmin" groups add "Demo Terminals" >/dev/null
  local terminal model port reader
  for terminal in "${demo_terminals[@]}"; do
    IFS=: read -r model port reader <<<"$terminal"
    "$program/vaneadmin" machines add --group "Demo Terminals" --name "$model on port $port" \
      --connection-type ethernet --host 127.0.0.1 --port "$port" --reader-id "$reader" >/dev/null
  done
  echo "Registered the group \"Demo Terminals\" with ${#demo_terminals[@]} machines."
  cat <<'HOWTO'

While the desk runs, another terminal window acts as the people at the emulated
terminals (1 = HP4K on port 3101 ... 5 = HKII on port 3105):
  scripts/terminal.sh punch 1 42 in              employee 42 clocks in at terminal 1
  scripts/terminal.sh enroll-mode 1 manual 20000 terminal 1 waits 20 s for a hand at each enrollment
  scripts/terminal.sh hand 1                     the hand is placed (during "Enroll New Employee")
  scripts/terminal.sh refuse-user 1              terminal 1 refuses the next user record
  scripts/terminal.sh help                       every command
HOWTO
}
