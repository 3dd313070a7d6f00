#!/usr/bin/env bash
# Two hosts in two network namespaces joined by a veth pair (or, with --loss N, through a relay in a third
# namespace that loses N percent of the frames), a harvo daemon in each, and h1peer on both ends:
# datagrams, a connection, 1 MB each way, a disconnect. The frames on host A's interface are captured;
# tshark must decode them as LLC, the inactive network layer and COTP, and h1check checks every TPDU
# checksum with the transport's own code. Skips (exit 77) without root or network namespaces.
#
#   h1_netns_test.sh PROGRAM_DIR TOOLS_DIR [--loss PERCENT] [--size BYTES]
set -u
suite=$1
tools=$2
shift 2
loss=0
size=$((1 << 20))
while [ $# -gt 0 ]; do
    case $1 in
    --loss) loss=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
    esac
done

command -v tshark >/dev/null || { echo "SKIP: tshark is not installed"; exit 77; }
source "$(dirname "$0")/h1_hosts.sh"

ip netns exec "$A" tshark -i eth0 -F pcap -w "$work/a.pcap" -q 2>"$work/tshark.log" &
tsharkPid=$!
pids+=($tsharkPid)
start_daemons
for _ in $(seq 300); do
    grep -q "Capture started" "$work/tshark.log" && break
    sleep 0.1
done
grep -q "Capture started" "$work/tshark.log" || { cat "$work/tshark.log"; echo "FAIL: tshark did not start"; exit 1; }

HARVONET_DEVICE=$work/B.sock ip netns exec "$B" "$tools/h1peer" --role passive --peer $macA --size "$size" \
    >"$work/passive.log" 2>&1 &
passive=$!
HARVONET_DEVICE=$work/A.sock ip netns exec "$A" "$tools/h1peer" --role active --peer $macB --size "$size" \
    >"$work/active.log" 2>&1
activeStatus=$?
wait $passive
passiveStatus=$?
cat "$work/active.log" "$work/passive.log"
sleep 0.5
kill -INT $tsharkPid 2>/dev/null
wait $tsharkPid 2>/dev/null
if [ "$loss" -ne 0 ]; then
    kill -TERM $relayPid 2>/dev/null
    wait $relayPid 2>/dev/null
    cat "$work/relay.log"
fi

failed=0
[ $activeStatus -eq 0 ] || { echo "FAIL: the active end reported an error"; failed=1; }
[ $passiveStatus -eq 0 ] || { echo "FAIL: the passive end reported an error"; failed=1; }

# Our own check of every TPDU checksum, and the TPDU kinds that must have crossed the wire.
"$tools/h1check" "$work/a.pcap" >"$work/check.log" 2>&1 || { echo "FAIL: h1check"; failed=1; }
cat "$work/check.log"
for kind in CR CC DT AK DR DC UD; do
    grep -q "^$kind [1-9]" "$work/check.log" || { echo "FAIL: no $kind in the capture"; failed=1; }
done

# tshark's decode: LLC to the ISO network layer, the inactive network layer (protocol id 0), COTP class 4
# with the expected TPDU kinds, and the datagrams as connectionless transport.
tshark -r "$work/a.pcap" -Y llc -T fields -e llc.dsap -e clnp.nlpi -e cotp.type -e cotp.class -e cltp.type \
    2>/dev/null | sort | uniq -c >"$work/decode.log"
cat "$work/decode.log"
grep -qvP "^\s*\d+\s+0xfe\s+0x00\s" "$work/decode.log" &&
    { echo "FAIL: an H1 frame that tshark does not see as LLC to the inactive network layer"; failed=1; }
for code in 0x0e 0x0d 0x0f 0x06 0x08 0x0c; do
    grep -qP "^\s*\d+\s+0xfe\s+0x00\s+$code\b" "$work/decode.log" ||
        { echo "FAIL: tshark saw no COTP TPDU of type $code"; failed=1; }
done
grep -qP "\s0x0e\s+4\s*$" "$work/decode.log" || { echo "FAIL: tshark saw no class 4 CR"; failed=1; }
grep -qP "\s0x04\s*$" "$work/decode.log" || { echo "FAIL: tshark saw no connectionless UD"; failed=1; }
tshark -r "$work/a.pcap" -V 2>/dev/null | grep -q "Inactive subset" ||
    { echo "FAIL: tshark did not decode the inactive network layer"; failed=1; }

[ -n "${H1_KEEP_DIR:-}" ] && cp "$work"/*.pcap "$work"/*.log "$H1_KEEP_DIR"/ 2>/dev/null
if [ $failed -ne 0 ]; then
    cat "$work"/harvo*.log "$work/tshark.log"
    exit 1
fi
echo "PASS"
