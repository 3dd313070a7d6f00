#!/usr/bin/env bash
# Builds the development preset (-O0, warnings as errors) beside the release build, so that a warning that
# only an unoptimised build gives (a format whose width -O0 cannot prove, code under assert) stops CI as
# it stops a developer. Debug information is left out: it changes no diagnostic and costs a fifth of the
# compile and most of the linking.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if [ ! -f build-devcheck/CMakeCache.txt ]; then
    cmake --preset dev -B build-devcheck -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0
fi
cmake --build build-devcheck -j "$(nproc)"
