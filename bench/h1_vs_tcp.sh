#!/usr/bin/env bash
# Transfer rate of one H1 connection next to one TCP connection over the same veth pair between two
# network namespaces. Run by hand as root after a build:
#
#   bash bench/h1_vs_tcp.sh [BYTES]        (default 4 MiB, one way)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
suite=$top/build/suite
tools=$top/build/tests
loss=0
size=${1:-4194304}
source "$top/driver/tests/h1_hosts.sh"
start_daemons

echo "H1, $size bytes:"
HARVONET_DEVICE=$work/B.sock ip netns exec "$B" "$tools/h1peer" --role passive --peer $macA --size "$size" \
    --one-way --no-datagrams >"$work/passive.log" 2>&1 &
passive=$!
HARVONET_DEVICE=$work/A.sock ip netns exec "$A" "$tools/h1peer" --role active --peer $macB --size "$size" \
    --one-way --no-datagrams
wait $passive || cat "$work/passive.log"

echo "TCP, $size bytes:"
# Addresses of the two test hosts, inside their own namespaces only.
ip -n "$A" addr add 10.201.0.1/24 dev eth0
ip -n "$B" addr add 10.201.0.2/24 dev eth0
ip netns exec "$B" "$tools/h1peer" --tcp-listen 7999 --size "$size" &
listener=$!
sleep 0.5
ip netns exec "$A" "$tools/h1peer" --tcp-connect 10.201.0.2:7999 --size "$size"
wait $listener
