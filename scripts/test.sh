#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs
# every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVO_SANITIZE=ON
cmake --build build/test
jobs=$(nproc)
ctest --test-dir build/test --output-on-failure -j "$jobs" "$@"
