#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs
# every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVO_SANITIZE=ON
cmake --build build/test
# A job per core and one more: the walks with the services failing mostly
# wait on the bounds of their calls, and the extra job keeps the cores busy
# meanwhile.
jobs=$(( $(nproc) + 1 ))
ctest --test-dir build/test --output-on-failure -j "$jobs" "$@"
