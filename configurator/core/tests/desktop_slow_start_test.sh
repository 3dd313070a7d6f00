#!/usr/bin/env bash
# Topaxa started slowly on a real X server with a window manager: under valgrind memcheck, which slows every
# step of the start-up alike, on any machine, and at a lower priority than the X server and the window
# manager, which so keep up with it on a busy machine. Its stay-on-top info window is then up, and made
# active by the window manager, while the main, tree and parameter windows come one after the other (at
# full speed they come only once the info window has gone). Those windows keep their own layer: none stays
# above every other program, neither while the info window is still up nor once it has gone. Each is looked
# at while Topaxa is held (SIGSTOP) as soon as the window manager has taken it on.
# Usage: desktop_slow_start_test.sh PROGRAM_FOLDER SUPPRESSIONS. Exits 77 (skipped) where valgrind or the X
# tools are missing or no X server can be started.
set -uo pipefail

suite=${1:?program folder}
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
[ -x "$suite/topaxa" ] || { echo "FAILED: no topaxa in $suite"; exit 1; }
[ -f "$suite/Demo/Demo.mak" ] || skip "the build made no demo project"

tmp=$(mktemp -d)
# shellcheck source=scripts/x_session.sh
source "$(dirname "$0")/../../../scripts/x_session.sh"

cp -r "$suite" "$tmp/suite"
mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run" QT_ENABLE_REGEXP_JIT=0

x_session_start

# Every change of the window manager's list of the windows it took on, from before Topaxa starts.
coproc clients { exec xprop -root -spy _NET_CLIENT_LIST 2>/dev/null; }
pids+=("$clients_PID")
exec {listed}<&"${clients[0]}"
read -r -t 10 _ <&"$listed" || fail "the window manager's list of windows cannot be read"

# Topaxa runs at a lower priority than the X server and the window manager, so that on a busy machine they
# keep up with it: each of its windows is taken on while the program is still at its next step.
nice -n 10 valgrind --tool=memcheck --leak-check=no --track-origins=no --suppressions="$supp" \
    --log-file="$tmp/memcheck" "$tmp/suite/topaxa" - - "$tmp/suite/Demo/Demo.mak" >"$tmp/topaxa.log" 2>&1 &
topaxa=$!
pids+=("$topaxa")

title() { xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p'; }
topaxas() { xprop -id "$1" WM_CLASS 2>/dev/null | grep -q '"topaxa"'; }
above() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }

# Each of Topaxa's windows as the window manager takes it on, until the main, tree and parameter windows
# have come. Whether the info window was up when one came is read from the same change of the list (the
# window manager drops a window from it when it goes), not from the screen when the test gets to look.
# Topaxa is held while its windows are looked at.
declare -A seen=()
info= came=0 under_info=0
end=$(($(x_tenths) + 6000))
while ((came < 3)) && (($(x_tenths) < end)) && x_alive "$topaxa"; do
    read -r -t 5 line <&"$listed" || continue
    kill -STOP "$topaxa"
    listed_now=$(grep -o '0x[0-9a-f]*' <<<"$line")
    for w in $listed_now; do
        [ -z "${seen[$w]:-}" ] && topaxas "$w" || continue
        seen[$w]=1
        name=$(title "$w")
        case $name in
        Topaxa-Version*) info=$w ;;
        "Topaxa -"* | Netzwerk* | Parameter*)
            came=$((came + 1))
            if [ -n "$info" ] && grep -qx "$info" <<<"$listed_now"; then
                under_info=$((under_info + 1))
                echo "'$name' came while the info window was up"
                above "$w" && fail "'$name' stays above every other window: $(xprop -id "$w" _NET_WM_STATE)"
            else
                echo "'$name' came after the info window had gone"
            fi
            ;;
        esac
    done
    kill -CONT "$topaxa"
done
((under_info > 0)) || fail "none of Topaxa's windows came while its info window was up: the start was not slow enough"
((came == 3)) || fail "Topaxa showed $came of its main, tree and parameter windows: $(tail -n 5 "$tmp/topaxa.log")"

# Once the info window has gone, and every request of the program has reached the window manager, none of
# them stays above every other window either.
info_gone() { [ -z "$(x_window_of topaxa '^Topaxa-Version')" ]; }
x_wait_on "$topaxa" 600 info_gone ||
    fail "the info window did not go: $(tail -n 5 "$tmp/topaxa.log")"
for name in '^Topaxa -' '^Netzwerk' '^Parameter'; do
    w=$(x_window_of topaxa "$name")
    [ -n "$w" ] || { fail "no window $name"; continue; }
    x_wait 100 sh -c "! xprop -id $w _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
        fail "'$(title "$w")' stays above every other window: $(xprop -id "$w" _NET_WM_STATE)"
done
x_alive "$topaxa" || fail "Topaxa ended: $(tail -n 5 "$tmp/topaxa.log")"
[ "$failed" -eq 0 ] || {
    for w in $(x_search --onlyvisible --class topaxa); do
        echo "window $w '$(title "$w")' $(xprop -id "$w" _NET_WM_STATE)"
    done
    exit 1
}
echo "passed"
