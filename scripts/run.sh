#!/usr/bin/env bash
# Installs what the suite needs, builds it and starts Topaxa on the demo project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
if [ -x build/suite/topaxa ]; then
    exec build/suite/topaxa "$@"
fi
# Topaxa's window is not built yet: show what the application base does instead.
echo "Topaxa has no window yet; running the application base tests instead."
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -L appbase
