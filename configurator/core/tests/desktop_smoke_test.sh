#!/usr/bin/env bash
# Topaxa on a real X server with a window manager, driven by the X input extension as a user would: the
# demo project opens with no window's title bar under another's frame, a right click on the tree shows its
# pop-up menu, Ctrl+C then Ctrl+V on the LAN pastes a second LAN into LANS.DB, the main window's frame offers
# to close and the tree window's asks for no close, Alt+F4 leaves the tree window (it has no close box) and
# closes the parameter window, which comes back with the next record.
# Usage: desktop_smoke_test.sh PROGRAM_FOLDER. Exits 77 (skipped) where no X server can be started.
set -uo pipefail

suite=${1:?program folder}
skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    for w in $(x_search --onlyvisible --class topaxa); do
        echo "window $w '$(xdotool getwindowname "$w")' $(xdotool getwindowgeometry "$w" | tr '\n' ' ')" \
            "$(xprop -id "$w" _NET_WM_WINDOW_TYPE)"
    done
    exit 1
}
for tool in Xvfb openbox xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done
[ -x "$suite/topaxa" ] || fail "no topaxa in $suite"
[ -f "$suite/Demo/Demo.mak" ] || skip "the build made no demo project"

tmp=$(mktemp -d)
# shellcheck source=scripts/x_session.sh
source "$(dirname "$0")/../../../scripts/x_session.sh"

# Topaxa writes into its program folder: it gets its own copy, and its own runtime folder.
cp -r "$suite" "$tmp/suite"
mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run"

x_session_start

"$tmp/suite/topaxa" - - "$tmp/suite/Demo/Demo.mak" >"$tmp/topaxa.log" 2>&1 &
pids+=($!)
topaxa=$!

# The three windows of an opened project, found by their captions.
window_of() { x_window_of topaxa "$1"; }
visible() { [ -n "$(window_of "$1")" ]; }
hidden() { [ -z "$(window_of "$1")" ]; }
# Waits while Topaxa runs until a window whose caption matches $1 is shown, for at most $2 tenths of a
# second. A Topaxa that ended fails at once with its status; one that still runs at the end is shown with
# what it is doing; both with all it wrote.
shows() {
    x_wait_on "$topaxa" "$2" visible "$1"
    case $? in
    0) return 0 ;;
    1)
        wait "$topaxa"
        fail "Topaxa ended with status $? before a window '$1' appeared; it wrote:
$(cat "$tmp/topaxa.log")"
        ;;
    *)
        fail "Topaxa still runs but showed no window '$1'; it is at
$(x_where_is "$topaxa")
and it wrote:
$(cat "$tmp/topaxa.log")"
        ;;
    esac
}
shows '^Netzwerk' 200
shows '^Parameter' 50
tree=$(window_of '^Netzwerk')
main=$(window_of '^Topaxa')
param=$(window_of '^Parameter')
[ -n "$main" ] || fail "no main window"

# The frame of a window as "left top right bottom", from its client area and the frame extents that the
# window manager puts on it.
frame() {
    local id=$1 x y w h l r t b
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    x=$X y=$Y w=$WIDTH h=$HEIGHT
    read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    echo "$((x - l)) $((y - t)) $((x + w + r)) $((y + h + b))"
}
framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q =; }
for w in "$main" "$tree" "$param"; do
    x_wait 600 framed "$w" || fail "the window manager did not frame '$(xdotool getwindowname "$w")'"
done
# Topaxa places its windows once their frames are known (it sizes a window's client area by its frame):
# the title bars come clear of the main window's frame then.
title_clear() {
    local ml mt mr mb l t r b
    read -r ml mt mr mb < <(frame "$main")
    read -r l t r b < <(frame "$1")
    echo "main frame $ml,$mt-$mr,$mb; $(xdotool getwindowname "$1") frame $l,$t-$r,$b"
    [ "$t" -ge "$mb" ]
}
for w in "$tree" "$param"; do
    x_wait 600 title_clear "$w" ||
        fail "the title bar of '$(xdotool getwindowname "$w")' lies under the main window: $(title_clear "$w")"
done

# The frames: the main window offers to close; the tree window (no system menu) asks for no close function
# in its window-manager hints (bit 0 of the flags makes the functions count, 0x20 is close). openbox lists
# the close action for every normal window whatever the hints ask, so the tree refuses it itself (below).
# Whether a window's hints ask for a function: $2 is its bit (0x20 close, 0x10 maximise); bit 0 of the
# functions means all.
asks_for() {
    local hints flags functions
    hints=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= *//p')
    [ -n "$hints" ] || return 0
    IFS=', ' read -r flags functions _ <<<"$hints"
    (((flags & 1) == 0 || (functions & ($2 | 1)) != 0))
}
asks_for "$main" 0x20 || fail "the main window offers no close: $(xprop -id "$main" _MOTIF_WM_HINTS)"
xprop -id "$main" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_CLOSE || fail "the main window cannot be closed"
# The main window has a system menu and a minimise box only: its hints ask for no maximise.
asks_for "$main" 0x10 && fail "the main window asks for a maximise box: $(xprop -id "$main" _MOTIF_WM_HINTS)"
asks_for "$tree" 0x20 && fail "the tree window asks for a close function: $(xprop -id "$tree" _MOTIF_WM_HINTS)"

# A right click on the LAN node shows a pop-up menu: a further window of Topaxa's that, as pop-ups are,
# is placed by the program itself (override-redirect), not by the window manager.
popup_shown() {
    for id in $(x_search --onlyvisible --class topaxa | grep -vx -e "$main" -e "$tree" -e "$param"); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
x_activate "$tree" || fail "the tree window did not become active"
xdotool mousemove --window "$tree" 40 40 click 1
xdotool mousemove --window "$tree" 40 40 click 3
x_wait 50 popup_shown || fail "no pop-up menu after a right click on the tree"
xdotool key Escape
for ((i = 0; i < 50; i++)); do
    popup_shown || break
    sleep 0.1
done

# Ctrl+C then Ctrl+V on the LAN: LANS.DB holds a second row (its record count sits at offset 6).
lans="$tmp/suite/Demo/Demo/LANS.DB"
[ -f "$lans" ] || lans=$(find "$tmp/suite/Demo" -iname lans.db | head -n 1)
records() { od -An -tu4 -j6 -N4 "$lans" | tr -d ' '; }
before=$(records)
xdotool key ctrl+c
xdotool key ctrl+v
x_wait 50 sh -c "[ \"\$(od -An -tu4 -j6 -N4 '$lans' | tr -d ' ')\" -gt $before ]" ||
    fail "Ctrl+C, Ctrl+V pasted nothing: LANS.DB still has $(records) records"
echo "LANS.DB: $before records before, $(records) after the paste"
x_alive "$topaxa" || fail "Topaxa ended: $(tail -n 5 "$tmp/topaxa.log")"

# The tree window has no close box: the window manager's Alt+F4 leaves it. The parameter window closes
# with it and comes back, whole and where it was, when another record is shown (Up and Down select
# another node). The requests arrive in order: once the parameter window is gone, the tree's has been
# answered.
read -r pl pt pr pb < <(frame "$param")
why=$(x_keys topaxa '^Netzwerk' alt+F4) || fail "$why"
why=$(x_keys topaxa '^Parameter' alt+F4) || fail "$why"
x_wait 50 hidden '^Parameter' || fail "Alt+F4 left the parameter window open"
visible '^Netzwerk' || fail "Alt+F4 closed the tree window, which has no close box"
why=$(x_keys topaxa '^Netzwerk' Up Down) || fail "$why"
x_wait 50 visible '^Parameter' || fail "the parameter window did not come back with the next record"
param=$(window_of '^Parameter')
x_wait 600 framed "$param" || fail "the parameter window is not framed"
# Framed anew, the window is placed as before once its frame is known.
back() { [ "$(frame "$param")" = "$pl $pt $pr $pb" ]; }
x_wait 600 back || fail "the parameter window came back at $(frame "$param"), not whole where it was ($pl,$pt-$pr,$pb)"
echo "parameter window before $pl,$pt-$pr,$pb, back at $(frame "$param")"
echo "passed"
