# Sourced by the desktop tests: an X display of their own (Xvfb picks a free number) with the openbox window
# manager on it. The caller defines skip() (exit 77 with a reason) and sets tmp to a folder of its own;
# x_session_start exports DISPLAY and QT_QPA_PLATFORM=xcb. A session that does not come up skips the test,
# unless the caller defines x_session_failed() to say otherwise. Processes the test starts go into pids; at
# exit each is ended, the last first, and tmp is removed.
pids=()
reserved_ports=() # the lock files of the ports x_reserve_port reserved, removed at exit as their holder
declare -F x_session_failed >/dev/null || x_session_failed() { skip "$@"; }
x_session_cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null
        wait "${pids[$i]}" 2>/dev/null
    done
    rm -rf "$tmp"
    ((${#reserved_ports[@]} == 0)) || rm -f "${reserved_ports[@]}"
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

# The windows `xdotool search` finds with these arguments, one id a line. A window that goes while xdotool
# walks the window tree (a box just closed, the frame the window manager drops with it) ends the search
# with an X error, and xdotool then lists nothing, as if no window matched: the search is made again until
# one walks the tree whole (status 2 when none does).
x_search() {
    local out try
    for ((try = 0; try < 100; try++)); do
        out=$(xdotool search "$@" 2>&1)
        if ! grep -q '^X Error' <<<"$out"; then
            grep -E '^[0-9]+$' <<<"$out"
            return 0
        fi
    done
    return 2
}

# The visible window of the program (its WM_CLASS, $1) whose title matches the expression $2.
x_window_of() {
    local w
    for w in $(x_search --onlyvisible --name "$2"); do
        xprop -id "$w" WM_CLASS 2>/dev/null | grep -q "\"$1\"" && echo "$w" && return
    done
}

# True while the window manager names the window as the active one, which it does once the window has the
# input focus.
x_is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Asks the window manager to make the window active and waits until it reports it so, for at most a minute
# (the window manager gives the focus without the program's help; the limit only ends a broken run).
x_activate() {
    x_is_active "$1" && return 0
    xdotool windowactivate "$1" >/dev/null 2>&1 || return 1
    x_wait 600 x_is_active "$1"
}

# Types the keys (xdotool's names) into the program's ($1) window whose title matches $2, once the window
# manager reports that window active; says why on standard output and fails where there is no such window
# or it does not become active.
x_keys() {
    local w
    w=$(x_window_of "$1" "$2")
    [ -n "$w" ] || { echo "no window '$2' of $1 to type $3 into"; return 1; }
    x_activate "$w" || { echo "the window '$2' of $1 did not become active for $3: $(xprop -root _NET_ACTIVE_WINDOW)"; return 1; }
    shift 2
    xdotool key --clearmodifiers "$@"
}

# Lists every window the window manager takes on from now, into $tmp/$1.clients, whether it stays shown
# or not: openbox lists each window it manages in the root window's _NET_CLIENT_LIST, and xprop writes
# every change of that list as it comes, so a window that appears for a moment between two looks of
# x_window_of is listed too.
x_watch_windows() {
    xprop -root -spy _NET_CLIENT_LIST >"$tmp/$1.clients" 2>/dev/null &
    pids+=($!)
    x_wait 100 test -s "$tmp/$1.clients"
}
# True when one of the windows listed since x_watch_windows ran belongs to the program ($1) and has a title
# that matches $2: a window that was shown and is now hidden still has both until the program ends.
x_was_shown() {
    local w
    for w in $(grep -o '0x[0-9a-f]*' "$tmp/$1.clients" | sort -u); do
        xprop -id "$w" WM_CLASS 2>/dev/null | grep -q "\"$1\"" || continue
        xprop -id "$w" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p' | grep -Eq "$2" &&
            return 0
    done
    return 1
}

# A TCP port for a server that the test's programs open (Nimbo's CP request server), reserved as the C++
# tests reserve theirs (platform/net/testing/TestPort.h), and put into x_port: below the kernel's range of
# local ports, so that no outgoing connection of another test takes it as its own while a program starts;
# locked in /tmp/suite-port-<port>.lock while this shell or a program it started runs, so that no other test
# hands it out; used by no socket (listening, connected or closing) when it is taken. Fails when there is
# none.
x_reserve_port() {
    local low high first last port fd try
    read -r low high </proc/sys/net/ipv4/ip_local_port_range
    first=10000 last=$((low - 1))
    ((last - first >= 1000)) || first=$((high + 1)) last=65535
    for ((try = 0; try < 1000; try++)); do
        port=$((first + (RANDOM * 32768 + RANDOM) % (last - first + 1)))
        local file="/tmp/suite-port-$port.lock"
        exec {fd}>>"$file" || continue
        # The lock counts while the file still has the name (its holder removes it when it ends).
        if flock -n "$fd" && [ "/proc/$$/fd/$fd" -ef "$file" ] && [ -z "$(ss -Htan "sport = :$port")" ]; then
            x_port=$port
            reserved_ports+=("$file")
            return 0
        fi
        exec {fd}>&-
    done
    return 1
}

x_session_start() {
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$tmp/display" 2>"$tmp/xvfb.log" &
    pids+=($!)
    x_wait_on "$!" 200 grep -q '[0-9]' "$tmp/display" ||
        x_session_failed "Xvfb did not start: $(tail -n 3 "$tmp/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$tmp/display")" QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    # While further X servers start beside this one (a parallel test run), each looking for a free display
    # number, openbox can fail to open the display that the X server already serves: it ends at once
    # saying so. It is then started again, as long as the X server answers.
    local try openbox
    for ((try = 1; ; try++)); do
        openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
        openbox=$!
        x_wait_on "$openbox" 200 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' && break
        if ((try < 5)) && ! x_alive "$openbox" && grep -q "Failed to open the display" "$tmp/openbox.log" &&
            xprop -root >/dev/null 2>&1; then
            echo "openbox could not open the display $DISPLAY, which the X server serves: started again"
            continue
        fi
        pids+=("$openbox")
        x_session_failed "openbox did not start: $(tail -n 3 "$tmp/openbox.log")"
    done
    pids+=("$openbox")
}
