#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (under Xvfb when
# there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALVO_BUILD_TESTS=OFF -DHALVO_BUILD_BENCH=OFF
cmake --build build/run --target halvo_ai_kavra_app
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" build/run/runner/halvo_ai_kavra_app "$@"
fi
exec build/run/runner/halvo_ai_kavra_app "$@"
