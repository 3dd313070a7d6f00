#!/usr/bin/env bash
# Topaxa started slowly on a real X server with a window manager: it shares one processor with a busy
# loop, at a lower priority, so the window manager activates its stay-on-top info window before the
# program goes on. Its main, tree and parameter windows then come up under the info window and keep their
# own layer: none stays above every other program once the info window has gone.
# Usage: desktop_slow_start_test.sh PROGRAM_FOLDER. Exits 77 (skipped) where no X server can be started.
set -uo pipefail

suite=${1:?program folder}
skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    for w in $(xdotool search --onlyvisible --class topaxa 2>/dev/null); do
        echo "window $w '$(xdotool getwindowname "$w")' $(xprop -id "$w" _NET_WM_STATE)"
    done
    exit 1
}
for tool in Xvfb openbox xdotool xprop taskset; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done
[ -x "$suite/topaxa" ] || fail "no topaxa in $suite"
[ -f "$suite/Demo/Demo.mak" ] || skip "the build made no demo project"

tmp=$(mktemp -d)
# shellcheck source=scripts/x_session.sh
source "$(dirname "$0")/../../../scripts/x_session.sh"

cp -r "$suite" "$tmp/suite"
mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run"

x_session_start

# The last processor this test may use: the busy loop and Topaxa share it; the X server and the window
# manager run on as before.
cpu=$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')
taskset -c "$cpu" sh -c 'while :; do :; done' &
pids+=($!)
taskset -c "$cpu" nice -n 10 "$tmp/suite/topaxa" - - "$tmp/suite/Demo/Demo.mak" >"$tmp/topaxa.log" 2>&1 &
pids+=($!)
topaxa=$!

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -q .; }
window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
shows() {
    x_wait_on "$topaxa" 600 "$@"
    case $? in
    0) return 0 ;;
    1) fail "Topaxa ended before it showed its project: $(cat "$tmp/topaxa.log")" ;;
    *) fail "Topaxa still runs but did not show its project; it is at
$(x_where_is "$topaxa")" ;;
    esac
}
shows visible '^Netzwerk'
shows visible '^Parameter'
shows sh -c "! xdotool search --onlyvisible --name '^Topaxa-Version' | grep -q ."
main=$(window_of '^Topaxa -')
tree=$(window_of '^Netzwerk')
param=$(window_of '^Parameter')
[ -n "$main" ] || fail "no main window"

# The window manager's state of each window, once every request of the program has reached it.
for w in "$main" "$tree" "$param"; do
    x_wait 100 sh -c "! xprop -id $w _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
        fail "'$(xdotool getwindowname "$w")' stays above every other window: $(xprop -id "$w" _NET_WM_STATE)"
done
x_alive "$topaxa" || fail "Topaxa ended: $(tail -n 5 "$tmp/topaxa.log")"
echo "passed"
