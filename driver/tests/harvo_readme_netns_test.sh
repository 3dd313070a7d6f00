#!/usr/bin/env bash
# Harvo's first steps as the README gives them: its harvo.ini, taken from the README as it stands, in each
# of two hosts in network namespaces, and h1peer on both ends (datagrams, a connection, a disconnect)
# through the default device socket of each host's runtime folder. Skips (exit 77) without root or
# network namespaces.
#
#   harvo_readme_netns_test.sh README PROGRAM_DIR TOOLS_DIR
set -u
readme=$1
suite=$2
tools=$3
loss=0
source "$(dirname "$0")/h1_hosts.sh"

format=$(sed -n "s|^ *printf '\(\[Linkage\][^']*\)' > build/suite/harvo.ini\$|\1|p" "$readme")
[ -n "$format" ] || { echo "FAIL: the README gives no harvo.ini"; exit 1; }
for h in A B; do
    # shellcheck disable=SC2059 # the README's printf format, as the user runs it
    printf "$format" >"$work/$h.ini"
    mkdir -m 700 "$work/run$h"
done
cat "$work/A.ini"

ip netns exec "$A" env XDG_RUNTIME_DIR="$work/runA" "$suite/harvo" --config "$work/A.ini" 2>"$work/harvoA.log" &
pids+=($!)
ip netns exec "$B" env XDG_RUNTIME_DIR="$work/runB" "$suite/harvo" --config "$work/B.ini" 2>"$work/harvoB.log" &
pids+=($!)
for _ in $(seq 200); do
    [ -S "$work/runA/Harvo.sock" ] && [ -S "$work/runB/Harvo.sock" ] && break
    sleep 0.1
done
cat "$work"/harvo*.log
[ -S "$work/runA/Harvo.sock" ] && [ -S "$work/runB/Harvo.sock" ] || { echo "FAIL: harvo does not serve"; exit 1; }

ip netns exec "$B" env XDG_RUNTIME_DIR="$work/runB" "$tools/h1peer" --role passive --peer $macA --size 4096 \
    >"$work/passive.log" 2>&1 &
passive=$!
ip netns exec "$A" env XDG_RUNTIME_DIR="$work/runA" "$tools/h1peer" --role active --peer $macB --size 4096 \
    >"$work/active.log" 2>&1
activeStatus=$?
wait $passive
passiveStatus=$?
cat "$work/active.log" "$work/passive.log" "$work"/harvo*.log
[ $activeStatus -eq 0 ] && [ $passiveStatus -eq 0 ] || { echo "FAIL: h1peer with the README's harvo.ini"; exit 1; }
echo "PASS"
