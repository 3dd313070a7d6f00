#!/usr/bin/env bash
# Transfer rate of one H1 connection next to one TCP connection over the same veth pair between two
# network namespaces. Run by hand as root after a build:
#
#   bash bench/h1_vs_tcp.sh [BYTES]        (default 4 MiB, one way)
#
# H1_BENCH_SUITE and H1_BENCH_TOOLS name another build's program folder and test tools (the tests run it
# once at a small size that way). It ends with status 1 where a transfer failed, 77 where it cannot run.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
suite=${H1_BENCH_SUITE:-$top/build/suite}
tools=${H1_BENCH_TOOLS:-$top/build/tests}
loss=0
size=${1:-4194304}
source "$top/driver/tests/h1_hosts.sh"
start_daemons

echo "H1, $size bytes:"
HARVONET_DEVICE=$work/B.sock ip netns exec "$B" "$tools/h1peer" --role passive --peer $macA --size "$size" \
    --one-way --no-datagrams >"$work/passive.log" 2>&1 &
passive=$!
failed=0
HARVONET_DEVICE=$work/A.sock ip netns exec "$A" "$tools/h1peer" --role active --peer $macB --size "$size" \
    --one-way --no-datagrams || failed=1
wait $passive || { cat "$work/passive.log"; failed=1; }

echo "TCP, $size bytes:"
# Addresses of the two test hosts, inside their own namespaces only.
ip -n "$A" addr add 10.201.0.1/24 dev eth0
ip -n "$B" addr add 10.201.0.2/24 dev eth0
ip netns exec "$B" "$tools/h1peer" --tcp-listen 7999 --size "$size" &
listener=$!
# The connect goes out once the listener listens (or has ended, having failed).
until ip netns exec "$B" ss -Hltn 'sport = :7999' | grep -q . || ! kill -0 $listener 2>/dev/null; do
    sleep 0.05
done
ip netns exec "$A" "$tools/h1peer" --tcp-connect 10.201.0.2:7999 --size "$size" || failed=1
wait $listener || failed=1
[ "$failed" -eq 0 ] || echo "FAIL: a transfer did not complete"
exit "$failed"
