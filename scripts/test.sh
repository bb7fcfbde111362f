#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs
# every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# A build with the sanitizers takes about 5 GB: a disk short of that fails
# the build with a compiler's or linker's error far down the log, so say it
# here first.
free_mb=$(df -Pm . | awk 'NR == 2 { print $4 }')
if [ "${free_mb:-0}" -lt 6144 ]; then
    echo "test.sh: only ${free_mb} MB free on this disk; the build needs about 5 GB and may fail for want of room" >&2
fi
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVO_SANITIZE=ON
if ! cmake --build build/test; then
    echo "test.sh: the build failed; free room on this disk now: $(df -Pm . | awk 'NR == 2 { print $4 }') MB" >&2
    exit 1
fi
# A job per core and one more: the walks with the services failing mostly
# wait on the bounds of their calls, and the extra job keeps the cores busy
# meanwhile.
jobs=$(( $(nproc) + 1 ))
ctest --test-dir build/test --output-on-failure -j "$jobs" "$@"
