#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (under Xvfb when
# there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
echo "run: building the program (build/run)"
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALVO_BUILD_TESTS=OFF -DHALVO_BUILD_BENCH=OFF >/dev/null
if ! cmake --build build/run --target halvo_ai_kavra_app >build/run/build.log 2>&1; then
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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shot="$PWD/build/run/screenshot.png"
  rm -f "$shot"
  echo "run: there is no display, so the window runs invisibly under Xvfb (a virtual X server)."
  echo "run: a screenshot of the window will be written to $shot shortly after start."
  echo "run: stop the program with Ctrl+C."
  export HALVO_SCREENSHOT="$shot"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$program" "$@"
fi
exec "$program" "$@"
