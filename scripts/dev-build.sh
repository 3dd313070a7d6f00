#!/usr/bin/env bash
# Builds the development preset (-O0, warnings as errors) into build-dev/ beside the release build, so that
# a warning that only an unoptimised build gives (a format whose width -O0 cannot prove, code under assert)
# stops CI as it stops a developer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
[ -f build-dev/CMakeCache.txt ] || cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
