# Sourced by the desktop tests: an X display of their own (Xvfb picks a free number) with the openbox window
# manager on it. The caller defines skip() (exit 77 with a reason) and sets tmp to a folder of its own;
# x_session_start exports DISPLAY and QT_QPA_PLATFORM=xcb. Processes the test starts go into pids; at exit
# each is ended, the last first, and tmp is removed.
pids=()
x_session_cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null
        wait "${pids[$i]}" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap x_session_cleanup EXIT

# Waits until the command succeeds, polling every 0.1 s, for at most $1 tenths of a second.
x_wait() {
    local tries=$1
    shift
    for ((t = 0; t < tries; t++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

x_session_start() {
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$tmp/display" 2>"$tmp/xvfb.log" &
    pids+=($!)
    x_wait 200 grep -q '[0-9]' "$tmp/display" || skip "Xvfb did not start: $(tail -n 3 "$tmp/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$tmp/display")" QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
    pids+=($!)
    x_wait 200 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        skip "openbox did not start: $(tail -n 3 "$tmp/openbox.log")"
}
