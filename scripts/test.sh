#!/usr/bin/env bash
# Installs what the suite needs, builds it and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"

# Once more the tests that start programs, in the environment of a German desktop session (its own
# runtime folder, a display, a German locale): the programs they start must still get the test's own
# runtime folder and settings. Only for the whole run, not for a selection given on the command line. The
# memcheck runs are left out here: they start the same programs as the desktop tests that do run, only
# slower under valgrind.
if [ $# -eq 0 ]; then
    session="$(mktemp -d)"
    trap 'rm -rf "$session"' EXIT
    chmod 700 "$session"
    XDG_RUNTIME_DIR="$session" DISPLAY=":97" LANG=de_DE.UTF-8 \
        ctest --test-dir build --output-on-failure -j "$(nproc)" -LE 'netns|valgrind' \
        -L '^(brisko|dde|dazolink|devaccess|devlibs|velmo|qevano|desktop|utilities)$'
fi
