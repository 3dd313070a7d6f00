#!/usr/bin/env bash
# Installs what the suite needs, builds it and starts Topaxa on the demo project of the program folder.
# Further arguments are passed on to Topaxa after the three of the demo's command line: it takes the
# toolkit's switches there (such as -platform offscreen) and refuses any other word with status 2.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
if [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if [ -n "${DISPLAY:-}" ]; then
        export QT_QPA_PLATFORM=xcb
    else
        echo "run.sh: there is no display (DISPLAY is not set), so Topaxa's windows cannot be shown." >&2
        echo "run.sh: start it from a desktop session, or without windows with:" >&2
        echo "        QT_QPA_PLATFORM=offscreen bash scripts/run.sh" >&2
        exit 1
    fi
fi
# Topaxa's third argument is a make file that names the project to open (here the demo's).
exec build/suite/topaxa - - "$PWD/build/suite/Demo/Demo.mak" "$@"
