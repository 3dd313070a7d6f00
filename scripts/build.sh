#!/usr/bin/env bash
# Configures and builds the whole suite into build/suite/.
set -euo pipefail
cd "$(dirname "$0")/.."
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# The benchmarks are built too: the tests run each of them once at a small size. A build folder configured
# before without them gets them now.
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_WERROR=ON -DSUITE_BENCH=ON
elif ! grep -qx 'SUITE_BENCH:BOOL=ON' build/CMakeCache.txt; then
    cmake -S . -B build -DSUITE_BENCH=ON
fi
cmake --build build -j "$(nproc)"
