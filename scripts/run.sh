#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (under Xvfb when
# there is no display). Unless an installation settings file is given
# (--installation FILE or HALVO_INSTALLATION), it first starts the loopback
# stand-in of the organisation's services and points the client at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
echo "run: building the program (build/run)"
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALVO_BUILD_TESTS=OFF -DHALVO_BUILD_BENCH=OFF -DHALVO_BUILD_STAND_IN=ON >/dev/null
if ! cmake --build build/run --target halvo_ai_kavra_app halvo_stand_in >build/run/build.log 2>&1; then
  tail -n 40 build/run/build.log >&2
  echo "run: the build failed; the whole output is in build/run/build.log" >&2
  exit 1
fi
program=build/run/runner/halvo_ai_kavra_app

# Qt wants a private runtime folder; a root shell or a container often has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d "/tmp/runtime-$(id -u)-XXXXXX")
  export XDG_RUNTIME_DIR
fi
chmod 700 "$XDG_RUNTIME_DIR"

args=("$@")
own_installation="${HALVO_INSTALLATION:-}"
for a in "$@"; do
  case "$a" in --installation|--installation=*) own_installation=1 ;; esac
done
stand_in=""
if [ -z "$own_installation" ]; then
  installation="$PWD/build/run/stand-in-installation.ini"
  rm -f "$installation"
  build/run/testing/stand_in/halvo_stand_in --installation-out "$installation" >build/run/stand-in.log 2>&1 &
  stand_in=$!
  trap 'kill "$stand_in" 2>/dev/null || true' EXIT
  # Until it has printed the demo account; at once when it has ended.
  reason="it printed no demo account within 10 seconds"
  for _ in $(seq 1 100); do
    grep -q "demo account" build/run/stand-in.log 2>/dev/null && break
    if ! kill -0 "$stand_in" 2>/dev/null; then
      status=0
      wait "$stand_in" || status=$?
      reason="it ended with status $status"
      break
    fi
    sleep 0.1
  done
  if grep -q "demo account" build/run/stand-in.log && [ ! -s "$installation" ]; then
    reason="it wrote no installation file"
  fi
  if [ ! -s "$installation" ] || ! grep -q "demo account" build/run/stand-in.log; then
    tail -n 20 build/run/stand-in.log >&2
    echo "run: the stand-in of the services did not start: $reason (its output: build/run/stand-in.log)" >&2
    exit 1
  fi
  sed 's/^/run: /' build/run/stand-in.log
  echo "run: the client talks to the stand-in; sign in with the demo account above."
  # The stand-in's keys and sign-in stay apart from a real installation's.
  export HALVO_PROFILE=stand-in
  args+=(--installation "$installation")
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shot="$PWD/build/run/screenshot.png"
  rm -f "$shot"
  echo "run: there is no display, so the window runs invisibly under Xvfb (a virtual X server)."
  echo "run: a screenshot of the window will be written to $shot shortly after start."
  echo "run: stop the program with Ctrl+C."
  export HALVO_SCREENSHOT="$shot"
  xvfb-run -a -s "-screen 0 1600x1000x24" "$program" "${args[@]}"
  exit $?
fi
"$program" "${args[@]}"
