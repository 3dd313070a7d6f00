# Sourced by the H1 tests and benchmarks: two hosts A and B in network namespaces of their own, joined by a
# veth pair or, with loss set above 0, through h1relay in a third namespace that loses that share of the
# frames; each host's eth0 has a fixed MAC address and an INI file for its harvo daemon. Everything is
# removed on exit, also after a failure. Expects: suite (program folder), tools (test tools), loss.
# Gives: A, B, macA, macB, work, pids, relayPid, start_daemons.
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root for network namespaces and packet sockets"
command -v ip >/dev/null || skip "ip (iproute2) is not installed"

tag=h1$$
A=${tag}a
B=${tag}b
R=${tag}r
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    for n in "$A" "$B" "$R"; do ip netns del "$n" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$A" 2>/dev/null || skip "network namespaces are not available here"
ip netns add "$B" || exit 1
macA=02:00:00:00:0a:01
macB=02:00:00:00:0b:01
if [ "$loss" -eq 0 ]; then
    ip link add ${tag}x netns "$A" type veth peer name ${tag}y netns "$B" || skip "veth pairs are not available"
    ip -n "$A" link set ${tag}x name eth0
    ip -n "$B" link set ${tag}y name eth0
else
    ip netns add "$R" || exit 1
    ip link add ${tag}x netns "$A" type veth peer name ra netns "$R" || skip "veth pairs are not available"
    ip link add ${tag}y netns "$B" type veth peer name rb netns "$R" || exit 1
    ip -n "$A" link set ${tag}x name eth0
    ip -n "$B" link set ${tag}y name eth0
    ip -n "$R" link set ra up
    ip -n "$R" link set rb up
fi
ip -n "$A" link set eth0 address $macA
ip -n "$B" link set eth0 address $macB
for n in "$A" "$B"; do
    ip -n "$n" link set lo up
    ip -n "$n" link set eth0 up
done
if [ "$loss" -ne 0 ]; then
    ip netns exec "$R" "$tools/h1relay" ra rb "$loss" 12345 280 2>"$work/relay.log" &
    relayPid=$!
    pids+=($relayPid)
fi

for h in A B; do
    cat >"$work/$h.ini" <<INI
[Linkage]
Bind=eth0
Export=$work/$h.sock
[Parameters]
TP4MaxVBs=16
TP4PacketFilter=10
INI
done

start_daemons() {
    ip netns exec "$A" "$suite/harvo" --config "$work/A.ini" 2>"$work/harvoA.log" &
    pids+=($!)
    ip netns exec "$B" "$suite/harvo" --config "$work/B.ini" 2>"$work/harvoB.log" &
    pids+=($!)
    for _ in $(seq 100); do
        [ -S "$work/A.sock" ] && [ -S "$work/B.sock" ] && return 0
        sleep 0.1
    done
    cat "$work"/harvo*.log
    echo "FAIL: the daemons did not start"
    exit 1
}
