#!/usr/bin/env bash
# Qevano capturing live between two hosts in network namespaces joined by a veth pair: harvo and the H1
# test peer exchange datagrams and a connection (3000 bytes each way, then a disconnect) and host B sends
# UDP datagrams to host A, while qevano_live_test (the real windows, offscreen, in A's namespace) and
# tshark capture A's eth0. Then the saved capture file is compared with tshark's. Writes
# qevano_live.cap and qevano_live.pcap into the tests folder. Skips (exit 77) without root, network
# namespaces or tshark.
#
#   qevano_live_netns.sh PROGRAM_DIR TOOLS_DIR TEST_PROGRAM
set -u
suite=$1
tools=$2
test=$3
loss=0

command -v tshark >/dev/null || { echo "SKIP: tshark is not installed"; exit 77; }
source "$(dirname "$0")/../../../driver/tests/h1_hosts.sh"
source "$(dirname "$0")/live_qevano.sh"

ip -n "$A" addr add 10.99.0.1/24 dev eth0
ip -n "$B" addr add 10.99.0.2/24 dev eth0

ip netns exec "$A" tshark -i eth0 -F pcap -w "$work/qevano_live.pcap" -q 2>"$work/tshark.log" &
tsharkPid=$!
pids+=($tsharkPid)
start_daemons
for _ in $(seq 300); do
    grep -q "Capture started" "$work/tshark.log" && break
    sleep 0.1
done
grep -q "Capture started" "$work/tshark.log" || { cat "$work/tshark.log"; echo "FAIL: tshark did not start"; exit 1; }

start_live_qevano QEVANO_LIVE_DIR 'LiveQevano.LiveCapture*'

HARVONET_DEVICE=$work/B.sock ip netns exec "$B" "$tools/h1peer" --role passive --peer $macA --size 3000 \
    >"$work/passive.log" 2>&1 &
passive=$!
HARVONET_DEVICE=$work/A.sock ip netns exec "$A" "$tools/h1peer" --role active --peer $macB --size 3000 \
    >"$work/active.log" 2>&1
activeStatus=$?
wait $passive
passiveStatus=$?
# A refuses the datagrams (nobody listens on 5005): its count of them says when all three have arrived,
# also the first, which waits in B for the ARP reply.
udp_refused() { ip netns exec "$A" awk '/^Udp: [0-9]/ { print $3 }' /proc/net/snmp; }
refusedBefore=$(udp_refused)
for i in 1 2 3; do
    ip netns exec "$B" bash -c "echo qevano-datagram-$i >/dev/udp/10.99.0.1/5005"
done
until=$((SECONDS + 60))
while [ $(($(udp_refused) - refusedBefore)) -lt 3 ] && [ $SECONDS -lt $until ]; do
    sleep 0.05
done
mark_traffic_done traffic-done
wait $qevano
qevanoStatus=$?
cat "$work/qevano.log"
kill -INT $tsharkPid 2>/dev/null
wait $tsharkPid 2>/dev/null

failed=0
[ $activeStatus -eq 0 ] || { cat "$work/active.log"; echo "FAIL: the active end reported an error"; failed=1; }
[ $passiveStatus -eq 0 ] || { cat "$work/passive.log"; echo "FAIL: the passive end reported an error"; failed=1; }
[ $qevanoStatus -eq 0 ] || { echo "FAIL: Qevano's live capture"; failed=1; }
out=$(dirname "$test")
cp "$work/qevano_live.pcap" "$out/qevano_live.pcap"
QEVANO_LIVE_PCAP=$out/qevano_live.pcap QEVANO_LIVE_CAP=$out/qevano_live.cap "$test" \
    --gtest_filter='QevanoLiveFiles.*' || { echo "FAIL: the saved capture and tshark's differ"; failed=1; }
if [ $failed -ne 0 ]; then
    cat "$work"/harvo*.log "$work/tshark.log"
    exit 1
fi
echo "PASS"
