#!/usr/bin/env bash
# Qevano capturing live on host A's eth0 while host B, over a veth pair, sends a burst of frames faster
# than the capture fetches them: qevano_live_test (the real windows, offscreen, in A's namespace) starts
# the capture, the script sends 6000 frames of 1000 bytes from B's packet socket, and the test then polls
# and compares the window's two counters. Skips (exit 77) without root, network namespaces or python3.
#
#   qevano_drops_netns.sh PROGRAM_DIR TOOLS_DIR TEST_PROGRAM
set -u
suite=$1
tools=$2
test=$3
loss=0
count=6000

command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
source "$(dirname "$0")/../../../driver/tests/h1_hosts.sh"
source "$(dirname "$0")/live_qevano.sh"

start_live_qevano QEVANO_DROPS_DIR 'LiveQevano.FramesTheSystemDropped*'

# 802.3 frames with a length field and LLC FE FE 03, from B to A.
ip netns exec "$B" python3 - "$count" "$macA" "$macB" <<'PY' || { echo "FAIL: the burst was not sent"; exit 1; }
import socket, sys
count, dst, src = int(sys.argv[1]), bytes.fromhex(sys.argv[2].replace(":", "")), bytes.fromhex(sys.argv[3].replace(":", ""))
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
s.bind(("eth0", 0))
payload = bytes([0xFE, 0xFE, 0x03]) + bytes(983)
frame = dst + src + len(payload).to_bytes(2, "big") + payload
for i in range(count):
    s.send(frame)
PY
# The frames eth0 carried and the count sent, read by the test once the file is there (it appears whole).
mark_traffic_done burst-done "$count"
wait $qevano
status=$?
cat "$work/qevano.log"
[ $status -eq 0 ] || { echo "FAIL: Qevano's counters"; exit 1; }
grep -q "\[  SKIPPED \]" "$work/qevano.log" && { echo "SKIP: the test skipped"; exit 77; }
echo "PASS"
