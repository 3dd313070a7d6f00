#!/usr/bin/env bash
# The installation's language marker as a user meets it: `touch english.ini` in a copy of the program
# folder without settings files, then Velmo, Topaxa (with the demo project), Qevano and Corla started one
# after the other on a real X server with a window manager and each closed by the window manager's Alt+F4.
# The first program takes the marker, and every program shows English: Velmo's main bar, Topaxa's tree
# window and Qevano's capture window by their English titles; Topaxa and Corla, closing, write the
# language of the texts they loaded into their settings files.
# Usage: language_marker_desktop_test.sh PROGRAM_FOLDER. Exits 77 (skipped) where no X server can be
# started.
set -uo pipefail

suite=$(realpath "${1:?program folder}")
skip() {
    echo "SKIPPED: $*"
    exit 77
}
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
for tool in Xvfb openbox xdotool xprop; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done
for program in velmo topaxa qevano corla; do
    [ -x "$suite/$program" ] || { echo "FAILED: no $program in $suite"; exit 1; }
done
[ -f "$suite/Demo/Demo.mak" ] || skip "the build made no demo project"

tmp=$(mktemp -d)
# shellcheck source=scripts/x_session.sh
source "$(dirname "$0")/../../scripts/x_session.sh"

# A fresh installation: the program folder without the settings files a run leaves, and the marker.
cp -r "$suite" "$tmp/suite"
rm -f "$tmp/suite/topaxa.ini" "$tmp/suite/velmo.ini" "$tmp/suite/corla.ini"
touch "$tmp/suite/english.ini"
mkdir -m 700 "$tmp/run" "$tmp/work"
export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp"
# Velmo's item library answers CP requests: on a port reserved for this run. A port taken by another test's
# server or connection meanwhile would stop Velmo's start with a box.
x_reserve_port || skip "no free port for Nimbo's CP request server"
export NIMBO_CPSERVER_PORT=$x_port
# Every box a program shows is also written to its log, so that a failure names what a box said.
export SUITE_LOG_BOXES=1

x_session_start

window_of() { x_window_of "$1" "$2"; }
shown() { [ -n "$(window_of "$1" "$2")" ]; }
gone() { [ -z "$(window_of "$1" "$2")" ]; }
# The boxes the program ($1) has shown, from its log.
boxes_of() {
    local said
    said=$(grep -a ": box " "$tmp/$1.log" 2>/dev/null)
    [ -n "$said" ] && echo " Its boxes said: $said"
}
language_of() { sed -n 's/^Language=\([A-Za-z]*\).*/\1/p' "$tmp/suite/$1" 2>/dev/null | head -n 1; }

# Starts the program and waits for its main window ($2); types the keys $3 into it ("-": none) once its info
# window ($4) has gone; waits for its window whose title ($5) is the English one; then closes every window
# of the program with Alt+F4, the main window last, and waits for it to end.
run() {
    local name=$1 main=$2 keys=$3 info=$4 title=$5
    shift 5
    x_watch_windows "$name"
    (cd "$tmp/work" && exec "$tmp/suite/$name" "$@" >"$tmp/$name.log" 2>&1) &
    local pid=$!
    pids+=("$pid")
    x_wait_on "$pid" 600 shown "$name" "$main" || fail "$name's main window '$main' did not appear.$(boxes_of "$name")"
    if [ "$keys" != - ]; then
        # The info window is shown in the same step as the main window, but the window manager may take it
        # on a moment later: it has closed once it was listed and is no longer shown. Keys typed before
        # would reach it (and close it) instead of the main window.
        x_wait_on "$pid" 600 x_was_shown "$name" "$info" || fail "$name's info window did not appear"
        x_wait_on "$pid" 600 gone "$name" "$info" || fail "$name's info window did not close"
        # shellcheck disable=SC2086 # the keys, one word each
        why=$(x_keys "$name" "$main" $keys) || fail "$why"
    fi
    if ! x_wait_on "$pid" 600 shown "$name" "$title"; then
        fail "$name showed no window '$title'; its windows: $(for w in $(x_search --onlyvisible \
            --classname "$name"); do printf "'%s' " "$(xdotool getwindowname "$w")"; done)$(boxes_of "$name")"
    fi
    for ((i = 0; i < 10; i++)); do
        x_alive "$pid" || break
        for w in $(x_search --onlyvisible --classname "$name"); do
            [ "$w" = "$(window_of "$name" "$main")" ] && continue
            x_activate "$w" && xdotool key --clearmodifiers alt+F4
        done
        # The main window may go while it is looked for (the program ends): the loop then ends too.
        x_keys "$name" "$main" alt+F4 >/dev/null
        x_wait 100 sh -c "! kill -0 $pid" && break
    done
    if x_alive "$pid"; then
        fail "$name did not end: $(tail -n 5 "$tmp/$name.log")"
        kill "$pid"
    fi
    wait "$pid" 2>/dev/null
}

run velmo '^Operate & Monitor' - - '^Operate & Monitor'
[ -e "$tmp/suite/english.ini" ] && fail "Velmo left the marker"
[ "$(language_of velmo.ini)" = English ] || fail "velmo.ini says '$(language_of velmo.ini)'"
run topaxa '^Topaxa' - - '^Network' - - "$tmp/suite/Demo/Demo.mak"
[ "$(language_of topaxa.ini)" = English ] || fail "Topaxa closed in '$(language_of topaxa.ini)'"
# Analyzer -> Network (Netzwerk in German) shows the capture window, "Capture" in English.
run qevano '^Qevano$' 'alt+a n' '^Qevano-Version' '^Capture'
run corla '^Corla$' - - '^Corla$'
[ "$(language_of corla.ini)" = English ] || fail "Corla closed in '$(language_of corla.ini)'"

[ "$failed" -eq 0 ] || exit 1
echo "passed"
