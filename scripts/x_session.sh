# Sourced by the desktop tests: an X display of their own (Xvfb picks a free number) with the openbox window
# manager on it. The caller defines skip() (exit 77 with a reason) and sets tmp to a folder of its own;
# x_session_start exports DISPLAY and QT_QPA_PLATFORM=xcb. A session that does not come up skips the test,
# unless the caller defines x_session_failed() to say otherwise. Processes the test starts go into pids; at
# exit each is ended, the last first, and tmp is removed.
pids=()
declare -F x_session_failed >/dev/null || x_session_failed() { skip "$@"; }
x_session_cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null
        wait "${pids[$i]}" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap x_session_cleanup EXIT

# The time in tenths of a second, from bash's clock (its decimal mark follows the locale). The waits below
# are bounded by this clock, not by a count of looks: on a busy machine one look (an xprop or xdotool
# call) can take longer than the pause between two, and a limit counted in looks would grow with the load.
x_tenths() { local now=${EPOCHREALTIME//[!0-9]/}; echo $((now / 100000)); }

# Waits until the command succeeds, polling every 0.1 s, for at most $1 tenths of a second.
x_wait() {
    local end=$(($(x_tenths) + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        (($(x_tenths) < end)) || return 1
        sleep 0.1
    done
}

# True while the process runs (a process that has ended but was not yet waited for does not count).
x_alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

# Waits until the command succeeds while the program (pid $1) runs, polling every 0.1 s, for at most $2
# tenths of a second. Returns 0 once the command succeeds, 1 at once when the program has ended, 2 when
# the time is up and the program still runs.
x_wait_on() {
    local pid=$1 end=$(($(x_tenths) + $2))
    shift 2
    until "$@" >/dev/null 2>&1; do
        x_alive "$pid" || return 1
        (($(x_tenths) < end)) || return 2
        sleep 0.1
    done
}

# What a program that still runs is doing: its state and times, and where each of its threads is (where
# gdb is installed).
x_where_is() {
    ps -o pid=,stat=,etime=,time=,wchan:32= -p "$1"
    if command -v gdb >/dev/null; then
        timeout 60 gdb -p "$1" -batch -nx -ex "thread apply all bt 12" 2>/dev/null | grep -E '^(Thread|#)'
    fi
}

x_session_start() {
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$tmp/display" 2>"$tmp/xvfb.log" &
    pids+=($!)
    x_wait_on "$!" 200 grep -q '[0-9]' "$tmp/display" ||
        x_session_failed "Xvfb did not start: $(tail -n 3 "$tmp/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$tmp/display")" QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
    pids+=($!)
    x_wait_on "$!" 200 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        x_session_failed "openbox did not start: $(tail -n 3 "$tmp/openbox.log")"
}
