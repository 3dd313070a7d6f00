#!/usr/bin/env bash
# Every GUI program of the suite started under valgrind memcheck on a real X server with a window manager
# (Xvfb and openbox; the offscreen platform takes no input from outside the program), driven as a user drives
# it, and ended by the user: Topaxa opens the demo project through its make file, selects records in the tree
# and pastes a copy of the LAN; Qevano's and Velmo's info windows must appear and close by themselves,
# Corla's is closed by a key, and they end by the window manager's Alt+F4 (Velmo's address window first);
# Kiola starts the setup program of its folder with its Install button and ends. Each program must end by itself with
# status 0 and with no error of memcheck (the libraries' own are suppressed by valgrind-qt.supp), and without
# an error caught in an event handler: the box that shows it is dismissed like any other window, so only the
# line the program writes tells of it.
# Usage: desktop_memcheck_test.sh PROGRAM_FOLDER SUPPRESSIONS [PROGRAM...] (the programs to run, all five
# unless named). Exits 77 (skipped) where valgrind, Xvfb, openbox or xdotool is missing; with them
# installed, an X session that does not come up fails the run.
set -uo pipefail

suite=$(realpath "${1:?program folder}")
supp=$(realpath "${2:?suppressions file}")
shift 2
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(topaxa qevano velmo corla kiola)
wants() { [[ " ${programs[*]} " == *" $1 "* ]]; }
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
for program in "${programs[@]}"; do
    [ -x "$suite/$program" ] || { echo "FAILED: no $program in $suite"; exit 1; }
done
! wants topaxa || [ -f "$suite/Demo/Demo.mak" ] || skip "the build made no demo project"

tmp=$(mktemp -d)
x_session_failed() {
    echo "FAILED: $*"
    exit 1
}
# shellcheck source=scripts/x_session.sh
source "$(dirname "$0")/../../../scripts/x_session.sh"

# How long an info window that closes by itself may come after its main window, in seconds: it is shown in
# the same step, so this only ends the run of a program that never shows it.
info_wait=120
# Waits until the command succeeds for at most $1 seconds (memcheck makes a start take tens of seconds,
# more on a busy machine; the limit only ends a broken run).
until_true() { x_wait $(($1 * 10)) "${@:2}"; }

# The programs write into their program folder: they get a copy of their own, and a runtime folder.
cp -r "$suite" "$tmp/suite"
mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp"
# Velmo's item library answers CP requests on port 7777 unless told another port: this run must not hold
# the port that the CP tests (and another run's programs) take, so it gets one reserved for it.
x_reserve_port || skip "no free port for Nimbo's CP request server"
export NIMBO_CPSERVER_PORT=$x_port
# Qt compiles regular expressions (the file dialog's name filters) into machine code at run time, whose
# reads memcheck cannot follow: it reports them as uninitialised. The programs match them without that
# compilation here, so that memcheck checks every read.
export QT_ENABLE_REGEXP_JIT=0

x_session_start

# A visible window of the program whose title matches.
window_of() { x_window_of "$1" "$2"; }
shown() { [ -n "$(window_of "$1" "$2")" ]; }
gone() { [ -z "$(window_of "$1" "$2")" ]; }
# Waits until the program (pid $1) shows the window, for at most $4 seconds; false at once when it ended.
appears() { x_wait_on "$1" $(($4 * 10)) shown "$2" "$3"; }
# Activates the window and types the keys into it.
keys() {
    local why
    why=$(x_keys "$@") || fail "$why"
}

# Starts the program under memcheck in folder $2 with the arguments that follow.
start() {
    local name=$1 dir=$2
    shift 2
    (cd "$dir" && exec valgrind --tool=memcheck --error-exitcode=99 --leak-check=no --track-origins=no \
        --suppressions="$supp" --log-file="$tmp/$name.%p.memcheck" "$tmp/suite/$name" "$@" \
        >"$tmp/$name.log" 2>&1) &
    pid=$!
    pids+=("$pid")
}
# The lines the programs write for an error caught in an event handler (or in its handling).
handler_error='error in an event handler|error handler failed on|the error box could not be shown'
# Waits for the program to end by itself and checks its status, what memcheck found, and that no event
# handler failed.
ended() {
    local name=$1 pid=$2 status
    if ! until_true 180 sh -c "! kill -0 $pid"; then
        fail "$name did not end: $(tail -n 5 "$tmp/$name.log")"
        return
    fi
    wait "$pid"
    status=$?
    # A child the program forks and that runs another program leaves a log without a summary.
    if [ "$status" -ne 0 ] || grep -q "ERROR SUMMARY: [1-9]" "$tmp/$name".*.memcheck; then
        fail "$name ended with status $status (99: memcheck found errors)"
        cat "$tmp/$name".*.memcheck
        tail -n 20 "$tmp/$name.log"
    elif grep -Eq "$handler_error" "$tmp/$name.log"; then
        fail "$name: an event handler failed"
        grep -E "$handler_error" "$tmp/$name.log"
    else
        echo "$name: no memcheck errors"
    fi
}

# Topaxa with the demo project: records selected in the tree, the LAN copied and pasted (a second row
# in LANS.DB), then the main window closed.
if wants topaxa; then
start topaxa "$tmp" - - "$tmp/suite/Demo/Demo.mak"
topaxa=$pid
appears "$topaxa" topaxa '^Netzwerk' 300 || fail "Topaxa's tree window did not appear: $(tail -n 5 "$tmp/topaxa.log")"
lans=$(find "$tmp/suite/Demo" -iname lans.db | head -n 1)
records() { od -An -tu4 -j6 -N4 "$lans" | tr -d ' '; }
before=$(records)
tree=$(window_of topaxa '^Netzwerk')
x_activate "$tree" || fail "Topaxa's tree window did not become active"
xdotool mousemove --window "$tree" 40 40 click 1
keys topaxa '^Netzwerk' Down Up ctrl+c ctrl+v
until_true 120 sh -c "[ \"\$(od -An -tu4 -j6 -N4 '$lans' | tr -d ' ')\" -gt $before ]" ||
    fail "Ctrl+C, Ctrl+V pasted nothing into LANS.DB"
keys topaxa '^Topaxa' alt+F4
ended topaxa "$topaxa"
fi

# Qevano, Velmo and Corla: the info window shown and gone (Qevano's and Velmo's by themselves, Corla's by a
# key), then the main window closed by Alt+F4 (and any other window of the program before it).
for program_windows in "qevano|^Qevano-Version|^Qevano$|by itself" "velmo|^Velmo-Version|^Bedienen|by itself" \
    "corla|^Corla-Version|^Corla$|by a key"; do
    IFS='|' read -r name info main closes <<<"$program_windows"
    wants "$name" || continue
    x_watch_windows "$name"
    start "$name" "$tmp"
    program=$pid
    appears "$program" "$name" "$main" 300 || fail "$name's main window did not appear: $(tail -n 5 "$tmp/$name.log")"
    # An info window that closes by itself a few seconds after the start gets no key: typed once it has
    # gone, the key would reach the main window (a space there opens Qevano's file dialog).
    if [ "$closes" = "by a key" ]; then
        appears "$program" "$name" "$info" 300 || fail "$name's info window did not appear"
        keys "$name" "$info" space
    # The info window comes with the main window or after it (under memcheck about a second after it, more
    # on a busy machine), and may have come and gone while the main window was awaited: the list of the
    # windows the window manager took on tells when it came. Only then does its absence mean it has closed.
    elif ! x_wait_on "$program" $((info_wait * 10)) x_was_shown "$name" "$info"; then
        fail "$name's info window did not appear within ${info_wait} s of its main window"
        info=
    fi
    [ -z "$info" ] || until_true 120 gone "$name" "$info" || fail "$name's info window did not close $closes"
    for ((i = 0; i < 10; i++)); do
        kill -0 "$program" 2>/dev/null || break
        for w in $(x_search --onlyvisible --classname "$name"); do
            [ "$w" = "$(window_of "$name" "$main")" ] && continue
            x_activate "$w" && xdotool key --clearmodifiers alt+F4
        done
        # The main window may go while it is looked for (the program ends): the loop then ends too.
        x_keys "$name" "$main" alt+F4 >/dev/null
        until_true 30 sh -c "! kill -0 $program" && break
    done
    ended "$name" "$program"
done

# Kiola in a folder with a setup program: Install starts it and Kiola ends.
if wants kiola; then
mkdir "$tmp/setup"
printf '#!/bin/sh\ntouch "%s/setup/started"\n' "$tmp" >"$tmp/setup/Setup.exe"
chmod +x "$tmp/setup/Setup.exe"
start kiola "$tmp/setup"
kiola=$pid
appears "$kiola" kiola '^Install' 300 || fail "Kiola's window did not appear: $(tail -n 5 "$tmp/kiola.log")"
xdotool mousemove --window "$(window_of kiola '^Install')" 180 440 click 1
ended kiola "$kiola"
until_true 30 test -f "$tmp/setup/started" || fail "Install did not start the folder's setup program"
fi

[ "$failed" -eq 0 ] || exit 1
echo "passed"
