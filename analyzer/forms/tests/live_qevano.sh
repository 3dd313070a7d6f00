# Sourced by the live capture scripts after driver/tests/h1_hosts.sh: starts qevano_live_test's case
# FILTER (the real windows, offscreen) in host A's namespace with its working folder in the variable
# DIR_VARIABLE, and returns once the test has started capturing (it then writes $work/capturing). Sets
# $qevano to the test's process and appends it to $pids; the test's output goes to $work/qevano.log.
#
#   start_live_qevano DIR_VARIABLE FILTER
start_live_qevano() {
    env "$1=$work" QT_QPA_PLATFORM=offscreen ip netns exec "$A" "$test" \
        --gtest_filter="$2" >"$work/qevano.log" 2>&1 &
    qevano=$!
    pids+=($qevano)
    local until=$((SECONDS + 60))
    while [ ! -e "$work/capturing" ] && [ $SECONDS -lt $until ] && kill -0 $qevano 2>/dev/null; do
        sleep 0.1
    done
    [ -e "$work/capturing" ] || { cat "$work/qevano.log"; echo "FAIL: Qevano did not start capturing"; exit 1; }
}
