#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (under Xvfb when
# there is no display) through start.sh. Unless an installation settings file
# is given (--installation FILE or HALVO_INSTALLATION), it first starts the
# loopback stand-in of the organisation's services and points the client at
# it. Ctrl+C ends the client, then its X server, then the stand-in.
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
# The same process goes on to start them, so that a terminal's Ctrl+C ends
# them in order (see start.sh).
exec bash scripts/start.sh build/run build/run/runner/halvo_ai_kavra_app build/run/testing/stand_in/halvo_stand_in "$@"
