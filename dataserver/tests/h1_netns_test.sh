#!/usr/bin/env bash
# The data server's H1 worker against the simulated PLC's H1 face across two network namespaces: a harvo
# daemon on each host's end of a veth pair, s5plc serving a passive connection on host B, h1probe (the
# worker as the scans start it, over Harvonet.so) reading and writing through an active one on host A.
# Then the data server program itself, brisko, runs on host A with an image that holds the H1 connection
# PLC1 to a second PLC on host B, and ddeprobe (a DDE client) reads DB10DW4 and writes DB10DW5 through it.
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
plcPid=$!
pids+=($plcPid)
HARVONET_DEVICE=$work/A.sock ip netns exec "$A" "$tools/h1probe" --lib "$suite" --peer $macB --local BRISKOH1 \
    --remote PLCH1 --expect 1234 >"$work/probe.log" 2>&1
probeStatus=$?
cat "$work/plc.log" "$work/probe.log"

failed=0
[ $probeStatus -eq 0 ] || { echo "FAIL: the worker did not read and write the PLC over H1"; failed=1; }

# The probe's connection stays at the first PLC until that side's inactivity check: a process that
# disconnects and closes the driver at once sends no disconnect request. A new connection from host A takes
# the same reference again (every process's driver instance numbers its connections from 1), so the first
# PLC's side would take the second connection's data and answer for it. The first PLC goes before the
# second connection is made; the second PLC has TSAPs of its own all the same.
kill -TERM $plcPid 2>/dev/null
for _ in $(seq 100); do
    kill -0 $plcPid 2>/dev/null || break
    sleep 0.05
done
kill -KILL $plcPid 2>/dev/null
wait $plcPid 2>/dev/null
HARVONET_DEVICE=$work/B.sock ip netns exec "$B" "$simdir/s5plc" --no-tcp --h1 PLCH2 BRISKOH2 --lib "$suite" \
    --set 1:10:8:1234 >"$work/plc2.log" 2>&1 &
pids+=($!)
# brisko in a program folder of its own (with the libraries it loads by name), a working folder holding
# the image, and a runtime folder for the DDE sockets.
prog=$work/prog
bwork=$work/bwork
run=$work/run
mkdir -p "$prog" "$bwork" "$run"
chmod 700 "$run"
for f in brisko DURED32A.so DZSL.so DZDEBUG.so Harvonet.so; do
    cp "$suite/$f" "$prog/" || { echo "FAIL: $suite/$f is missing"; exit 1; }
done
"$tools/h1probe" --image "$bwork/Brisko.tpx" --peer $macB --local BRISKOH2 --remote PLCH2 ||
    { echo "FAIL: no image"; exit 1; }
(cd "$bwork" && HARVONET_DEVICE=$work/A.sock XDG_RUNTIME_DIR=$run exec ip netns exec "$A" "$prog/brisko" \
    -DebugLevel3) >"$work/brisko.log" 2>&1 &
briskoPid=$!
pids+=($briskoPid)
for _ in $(seq 200); do
    [ -S "$run/dde/brisko" ] && break
    sleep 0.1
done
# 0x1234 and 0x5678 as the DDE text shows them. The last poke's client leaves at once: its write still
# goes out, after the first one.
XDG_RUNTIME_DIR=$run "$simdir/ddeprobe" --timeout 30000 --app Brisko --topic PLC1 advise DB10DW4 advise DB10DW5 \
    wait DB10DW4 4660 poke DB10DW5 22136 wait DB10DW5 22136 poke DB10DW4 1 >"$work/dde.log" 2>&1
ddeStatus=$?
for _ in $(seq 200); do
    grep -q "s5plc: write 1:10:8 0001" "$work/plc2.log" && break
    sleep 0.1
done
grep -q "s5plc: write 1:10:8 0001" "$work/plc2.log" ||
    { echo "FAIL: the write of a client that left at once did not reach the PLC over H1"; failed=1; }
pokes=$(grep -c "s5plc: write 1:10:10 5678" "$work/plc2.log")
[ "$pokes" -eq 1 ] || { echo "FAIL: one poke reached the PLC as $pokes writes over H1"; failed=1; }
probeWrites=$(grep -c "s5plc: write" "$work/plc.log")
[ "$probeWrites" -eq 1 ] || { echo "FAIL: the probe's PLC served $probeWrites writes, not its one"; failed=1; }
kill -TERM $briskoPid 2>/dev/null
briskoStatus=124
for _ in $(seq 100); do
    if ! kill -0 $briskoPid 2>/dev/null; then
        wait $briskoPid
        briskoStatus=$?
        break
    fi
    sleep 0.05
done
echo "--- brisko"
cat "$work/plc2.log" "$work/brisko.log" "$work/dde.log"
[ $ddeStatus -eq 0 ] || { echo "FAIL: ddeprobe did not read and write DB10 through brisko over H1"; failed=1; }
[ $briskoStatus -eq 0 ] || { echo "FAIL: brisko did not end with 0 on SIGTERM within 5 s ($briskoStatus)"; failed=1; }
if [ -f "$bwork/dravolog.log" ] && [ $failed -ne 0 ]; then tail -50 "$bwork/dravolog.log"; fi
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
