# Sourced by the live capture scripts after driver/tests/h1_hosts.sh: starts qevano_live_test's case
# FILTER (the real windows, offscreen) in host A's namespace with its working folder in the variable
# DIR_VARIABLE, and returns once the test has started capturing (it then writes $work/capturing). Sets
# $qevano to the test's process and appends it to $pids; the test's output goes to $work/qevano.log.
# The hosts speak no IPv6, so A's eth0 carries only the frames the script makes: mark_traffic_done tells
# the test how many frames eth0 carried since the capture started, and the test polls until the capture
# has counted that many (each one read, or dropped by the system), never until it has been quiet a while.
#
#   start_live_qevano DIR_VARIABLE FILTER
#   mark_traffic_done NAME [WORD...]    writes "<frames carried> WORD..." into $work/NAME, whole
start_live_qevano() {
    for n in "$A" "$B"; do
        ip netns exec "$n" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.eth0.disable_ipv6=1 \
            >/dev/null 2>&1
    done
    env "$1=$work" QT_QPA_PLATFORM=offscreen ip netns exec "$A" "$test" \
        --gtest_filter="$2" >"$work/qevano.log" 2>&1 &
    qevano=$!
    pids+=($qevano)
    local until=$((SECONDS + 60))
    while [ ! -e "$work/capturing" ] && [ $SECONDS -lt $until ] && kill -0 $qevano 2>/dev/null; do
        sleep 0.1
    done
    [ -e "$work/capturing" ] || { cat "$work/qevano.log"; echo "FAIL: Qevano did not start capturing"; exit 1; }
    framesBefore=$(eth0_frames)
}

# The frames A's eth0 received and sent so far; each one passes the capture's socket.
eth0_frames() {
    local rx tx
    rx=$(ip netns exec "$A" cat /sys/class/net/eth0/statistics/rx_packets)
    tx=$(ip netns exec "$A" cat /sys/class/net/eth0/statistics/tx_packets)
    echo $((rx + tx))
}

mark_traffic_done() {
    local name=$1
    shift
    echo "$(($(eth0_frames) - framesBefore)) $*" >"$work/$name.tmp" && mv "$work/$name.tmp" "$work/$name"
}
