#!/usr/bin/env bash
# Starts the built client (under Xvfb when there is no display). Unless an
# installation settings file is given (--installation FILE or
# HALVO_INSTALLATION), it first starts the loopback stand-in of the
# organisation's services and points the client at it. The run command calls
# it once it has built the programs; the tests call it with their own build.
#
#   start.sh RUN_DIR PROGRAM STAND_IN [client arguments]
#
# RUN_DIR takes the stand-in's log and installation file, the client's
# screenshot under Xvfb and the client's process id. HALVO_STAND_IN_START_SECONDS
# bounds the wait for the stand-in (10 by default; a sanitizer build on a busy
# machine takes longer).
#
# The stand-in and the client (with its X server) run in sessions of their
# own, so that a terminal's Ctrl+C reaches this script alone. It then ends
# them in order: the client first, through its own shutdown (SIGTERM, as when
# its last window is closed), then its X server, then the stand-in; the
# script's exit code is the client's. A second Ctrl+C ends the client at once.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 RUN_DIR PROGRAM STAND_IN [client arguments]" >&2
  exit 2
fi
run_dir=$1
program=$2
stand_in_program=$3
shift 3
mkdir -p "$run_dir"
run_dir=$(cd "$run_dir" && pwd)

# Qt wants a private runtime folder; a root shell or a container often has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d "/tmp/runtime-$(id -u)-XXXXXX")
  export XDG_RUNTIME_DIR
fi
chmod 700 "$XDG_RUNTIME_DIR"

# Told on the terminal; a terminal that has gone takes nothing.
say() { echo "run: $*" 2>/dev/null || true; }

stand_in=""
client=""
client_pid_file="$run_dir/client.pid"
rm -f "$client_pid_file"

# Ends the client through its own shutdown; before it has started, what
# would start it.
stop_client() {
  [ -n "$client" ] || return 0
  if [ -s "$client_pid_file" ]; then
    kill -TERM "$(cat "$client_pid_file")" 2>/dev/null || true
  else
    kill -TERM -- "-$client" 2>/dev/null || true
  fi
}
end_all() {
  if [ -n "$client" ] && kill -0 "$client" 2>/dev/null; then
    stop_client
    wait "$client" 2>/dev/null || true
  fi
  client=""
  if [ -n "$stand_in" ]; then
    kill -TERM "$stand_in" 2>/dev/null || true
    wait "$stand_in" 2>/dev/null || true
    stand_in=""
  fi
  rm -f "$client_pid_file"
}
trap end_all EXIT
# Until the client runs, a stop ends the script (and the stand-in with it).
trap 'exit 130' INT TERM HUP

args=("$@")
own_installation="${HALVO_INSTALLATION:-}"
for a in "$@"; do
  case "$a" in --installation|--installation=*) own_installation=1 ;; esac
done
if [ -z "$own_installation" ]; then
  installation="$run_dir/stand-in-installation.ini"
  log="$run_dir/stand-in.log"
  rm -f "$installation"
  setsid "$stand_in_program" --installation-out "$installation" >"$log" 2>&1 &
  stand_in=$!
  wait_seconds="${HALVO_STAND_IN_START_SECONDS:-10}"
  # Until it has printed the demo account; at once when it has ended.
  reason="it printed no demo account within $wait_seconds seconds"
  for _ in $(seq 1 $((wait_seconds * 10))); do
    grep -q "demo account" "$log" 2>/dev/null && break
    if ! kill -0 "$stand_in" 2>/dev/null; then
      status=0
      wait "$stand_in" || status=$?
      stand_in=""
      reason="it ended with status $status"
      break
    fi
    sleep 0.1
  done
  if grep -q "demo account" "$log" && [ ! -s "$installation" ]; then
    reason="it wrote no installation file"
  fi
  if [ ! -s "$installation" ] || ! grep -q "demo account" "$log"; then
    tail -n 20 "$log" >&2
    echo "run: the stand-in of the services did not start: $reason (its output: $log)" >&2
    exit 1
  fi
  sed 's/^/run: /' "$log"
  say "the client talks to the stand-in; sign in with the demo account above."
  # The stand-in's keys and sign-in stay apart from a real installation's.
  export HALVO_PROFILE=stand-in
  args+=(--installation "$installation")
fi

launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shot="$run_dir/screenshot.png"
  rm -f "$shot"
  say "there is no display, so the window runs invisibly under Xvfb (a virtual X server)."
  say "a screenshot of the window will be written to $shot shortly after start."
  say "stop the program with Ctrl+C."
  export HALVO_SCREENSHOT="$shot"
  # xvfb-run ends its X server once the client has ended.
  launcher=(xvfb-run -a -s "-screen 0 1600x1000x24")
fi
# The client tells its process id before it starts.
# shellcheck disable=SC2016 # expanded by the inner shell
setsid "${launcher[@]}" sh -c 'echo $$ >"$0" && exec "$@"' "$client_pid_file" "$program" "${args[@]}" &
client=$!
trap 'say "stopping the program…"; stop_client' INT TERM HUP
status=0
while :; do
  if wait "$client"; then status=0; else status=$?; fi
  # Ended, or only a stop that came meanwhile (the client goes on to end).
  kill -0 "$client" 2>/dev/null || break
done
client=""
end_all
exit "$status"
