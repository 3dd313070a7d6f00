#!/usr/bin/env bash
# The data server's H1 worker against the simulated PLC's H1 face across two network namespaces: a harvo
# daemon on each host's end of a veth pair, s5plc serving a passive connection on host B, h1probe (the
# worker as the scans start it, over Harvonet.so) reading and writing through an active one on host A.
# The frames on host A's interface are captured; tshark must decode the connection as COTP (CR, CC, DT).
# Skips (exit 77) without root or network namespaces; without tshark the decode is skipped with a note.
#
#   h1_netns_test.sh PROGRAM_DIR TOOLS_DIR SIM_DIR H1_HOSTS_SCRIPT
set -u
suite=$1
tools=$2
simdir=$3
loss=0
source "$4"

haveTshark=0
command -v tshark >/dev/null && haveTshark=1
if [ $haveTshark -eq 1 ]; then
    ip netns exec "$A" tshark -i eth0 -F pcap -w "$work/a.pcap" -q 2>"$work/tshark.log" &
    tsharkPid=$!
    pids+=($tsharkPid)
fi
start_daemons
if [ $haveTshark -eq 1 ]; then
    for _ in $(seq 300); do
        grep -q "Capture started" "$work/tshark.log" && break
        sleep 0.1
    done
fi

HARVONET_DEVICE=$work/B.sock ip netns exec "$B" "$simdir/s5plc" --no-tcp --h1 PLCH1 BRISKOH1 --lib "$suite" \
    --set 1:10:8:1234 >"$work/plc.log" 2>&1 &
pids+=($!)
HARVONET_DEVICE=$work/A.sock ip netns exec "$A" "$tools/h1probe" --lib "$suite" --peer $macB --local BRISKOH1 \
    --remote PLCH1 --expect 1234 >"$work/probe.log" 2>&1
probeStatus=$?
cat "$work/plc.log" "$work/probe.log"

failed=0
[ $probeStatus -eq 0 ] || { echo "FAIL: the worker did not read and write the PLC over H1"; failed=1; }
if [ $haveTshark -eq 1 ]; then
    sleep 0.5
    kill -INT $tsharkPid 2>/dev/null
    wait $tsharkPid 2>/dev/null
    tshark -r "$work/a.pcap" -Y cotp -T fields -e cotp.type 2>/dev/null | sort | uniq -c >"$work/decode.log"
    cat "$work/decode.log"
    for code in 0x0e 0x0d 0x0f; do
        grep -qP "^\s*\d+\s+$code\s*$" "$work/decode.log" ||
            { echo "FAIL: tshark saw no COTP TPDU of type $code"; failed=1; }
    done
    # The telegrams travel as the data of DT TPDUs: a fetch of DB 10 from word 4, two words (opcode 5), its
    # acknowledgement (6), the write of DB 10 word 5 (3) and its acknowledgement (4).
    tshark -r "$work/a.pcap" -Y "cotp.type == 0x0f" -T fields -e h1.opcode -e h1.org -e h1.dbnr -e h1.dwnr \
        -e h1.dlen 2>/dev/null | sort | uniq -c >"$work/telegrams.log"
    cat "$work/telegrams.log"
    for t in "0x05\s+0x01\s+10\s+4\s+2" "0x06" "0x03\s+0x01\s+10\s+5\s+1" "0x04"; do
        grep -qP "^\s*\d+\s+$t\s*$" "$work/telegrams.log" || { echo "FAIL: no telegram $t in a DT TPDU"; failed=1; }
    done
else
    echo "NOTE: tshark is not installed; the COTP decode is not checked"
fi
[ -n "${H1_KEEP_DIR:-}" ] && cp "$work"/*.pcap "$work"/*.log "$H1_KEEP_DIR"/ 2>/dev/null
if [ $failed -ne 0 ]; then
    cat "$work"/harvo*.log
    exit 1
fi
echo "PASS"
