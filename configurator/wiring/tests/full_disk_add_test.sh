#!/usr/bin/env bash
# treechange's add on a full disk, as root in a mount namespace of its own (a small tmpfs filled to its last
# byte): each button the tree refuses for want of room says 5312 once and ends with status 1.
# Usage: full_disk_add_test.sh BUILD_DIR
set -u
build=$1
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    echo "needs root and a mount namespace of its own (a small tmpfs)"
    exit 77
fi
if [ "${FULL_DISK_INSIDE:-}" != 1 ]; then
    FULL_DISK_INSIDE=1 exec unshare -m bash "$0" "$@"
fi
mount --make-rprivate / || exit 1
work=$(mktemp -d) || exit 1
trap 'umount "$work" 2>/dev/null; rm -rf "$work"' EXIT
mount -t tmpfs -o size=3m fulldisk "$work" || exit 1
"$build/tools/make_demo_project" "$work" >/dev/null || exit 1
dd if=/dev/zero of="$work/filler" bs=4k 2>/dev/null
failed=0
# The nodes and buttons: a module below the compact slave (with and without its boxes typed), a slave
# below the master, a master below the LAN.
while IFS='|' read -r node button boxes; do
    # shellcheck disable=SC2086
    out=$(QT_QPA_PLATFORM=offscreen "$build/tests/treechange" add "$work/Demo/Profibus.kpj" "$node" "$button" $boxes 2>&1)
    status=$?
    said=$(grep -c '^message=5312$' <<<"$out")
    others=$(grep '^message=' <<<"$out" | grep -vc '^message=5312$')
    if [ "$status" != 1 ] || [ "$said" != 1 ] || [ "$others" != 0 ]; then
        echo "add $node $button $boxes: status $status, 5312 said $said times, other messages $others:"
        echo "$out"
        failed=1
    fi
done <<'CASES'
0.0.0|BBModul|
0.0.0|BBModul|type ModulEAdr 40
0.0|BBSlave|
0.0|BBSlave|type SlaveAdresse 9
0|BBHost|
CASES
exit $failed
