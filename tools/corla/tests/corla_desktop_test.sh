#!/usr/bin/env bash
# Corla under valgrind memcheck on a real X server with a window manager (Xvfb and openbox), driven by the X
# input extension as a user drives it: a configuration typed into the empty window, Datei ->
# Seitenansicht (Alt+D, A) shows its label in the preview over the main window, then the window manager's
# Alt+F4 on the main window asks first (the box "Warnung", framed, over the main window and active),
# Escape (Abbrechen) keeps Corla running with the text, and Alt+F4 again answered N (Nein) ends it. Corla
# must end by itself with status 0 and with no error of memcheck.
# Usage: corla_desktop_test.sh PROGRAM_FOLDER SUPPRESSIONS. Exits 77 (skipped) where valgrind, Xvfb,
# openbox or xdotool is missing.
set -uo pipefail

suite=$(realpath "${1:?program folder}")
supp=$(realpath "${2:?suppressions file}")
skip() {
    echo "SKIPPED: $*"
    exit 77
}
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
for tool in valgrind Xvfb openbox xdotool xprop; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done
[ -x "$suite/corla" ] || { echo "FAILED: no corla in $suite"; exit 1; }

tmp=$(mktemp -d)
x_session_failed() {
    echo "FAILED: $*"
    exit 1
}
# shellcheck source=scripts/x_session.sh
source "$(dirname "$0")/../../../scripts/x_session.sh"

cp -r "$suite" "$tmp/suite"
mkdir -m 700 "$tmp/run" "$tmp/work"
export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp" QT_ENABLE_REGEXP_JIT=0

x_session_start

window_of() { x_window_of corla "$1"; }
shown() { [ -n "$(window_of "$1")" ]; }
gone() { [ -z "$(window_of "$1")" ]; }
# Waits (under memcheck a step takes seconds) until the command succeeds while Corla runs.
until_shown() { x_wait_on "$corla" 1200 "$@"; }
keys() {
    local why
    why=$(x_keys corla "$@") || fail "$why"
}
# The box is framed by the window manager, transient for Corla's main window and the active window.
box_on_top() {
    local box main extents
    box=$(window_of '^Warnung$')
    main=$(window_of '^Corla')
    [ -n "$box" ] || { echo "the box has gone"; return 1; }
    extents=$(xprop -id "$box" _NET_FRAME_EXTENTS 2>/dev/null | sed 's/.*= //')
    [ -n "$extents" ] && [ "$extents" != "0, 0, 0, 0" ] || { echo "the box has no frame"; return 1; }
    xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main")" ||
        { echo "the box is not over the main window: $(xprop -id "$box" WM_TRANSIENT_FOR)"; return 1; }
    x_is_active "$box" || { echo "the box is not active"; return 1; }
}

(cd "$tmp/work" && exec valgrind --tool=memcheck --error-exitcode=99 --leak-check=no --track-origins=no \
    --suppressions="$supp" --log-file="$tmp/corla.%p.memcheck" "$tmp/suite/corla" >"$tmp/corla.log" 2>&1) &
corla=$!
pids+=("$corla")
until_shown shown '^Corla-Version' || fail "Corla's info window did not appear: $(tail -n 5 "$tmp/corla.log")"
keys '^Corla-Version' space
until_shown gone '^Corla-Version' || fail "the info window did not close"

# The text typed into the memo (the middle of the window).
main=$(window_of '^Corla$')
x_activate "$main" || fail "Corla's window did not become active"
eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(WIDTH|HEIGHT)=')"
xdotool mousemove --window "$main" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
for line in 'DPSUBSYSTEM 1, DPADDRESS 3, "TELKAR07.GSD"' 'DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, "A", "DE8"' \
    'BEGIN' 'LOCAL_IN_ADDRESSES' 'ADDRESS  4, 0, 1' 'END'; do
    xdotool type --delay 20 "$line"
    xdotool key Return
done

# The preview of its label, over the main window; closed by the window manager.
keys '^Corla$' alt+d a
if until_shown shown '^Etiketten$'; then
    keys '^Etiketten$' alt+F4
    until_shown gone '^Etiketten$' || fail "the preview did not close"
else
    fail "no preview appeared: $(tail -n 5 "$tmp/corla.log")"
fi

# Alt+F4 with the text not saved: the question; Escape keeps Corla and the text.
keys '^Corla$' alt+F4
if until_shown shown '^Warnung$'; then
    # The window manager frames the box before it shows it, and makes it active once it is shown.
    until_shown box_on_top || fail "$(box_on_top)"
    keys '^Warnung$' Escape
    until_shown gone '^Warnung$' || fail "Escape did not close the question"
    shown '^Corla$' || fail "Abbrechen closed Corla"
else
    fail "Alt+F4 asked nothing: $(tail -n 5 "$tmp/corla.log")"
fi
# Again, answered Nein: Corla ends.
keys '^Corla$' alt+F4
until_shown shown '^Warnung$' || fail "the second Alt+F4 asked nothing"
keys '^Warnung$' n
if ! x_wait 1200 sh -c "! kill -0 $corla"; then
    fail "Corla did not end after Nein"
    kill "$corla"
fi
wait "$corla"
status=$?
if [ "$status" -ne 0 ] || grep -q "ERROR SUMMARY: [1-9]" "$tmp"/corla.*.memcheck; then
    fail "Corla ended with status $status (99: memcheck found errors)"
    cat "$tmp"/corla.*.memcheck
    tail -n 20 "$tmp/corla.log"
fi
[ "$failed" -eq 0 ] || exit 1
echo "passed"
