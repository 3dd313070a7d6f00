#!/bin/bash
# Velmo started with the README's commands, typed in the repository's root as the README says: the item
# library's ring log and CP image land in the folder of Velmo's own, never in the checkout.
# Arguments: the README, the program folder (build/suite), the simulators' folder (build/sim).
set -u
readme=$1 suite=$2 simdir=$3

# The indented lines of the first block below the heading "### Velmo, the variable tables".
block=$(awk '/^### Velmo, the variable tables/ {on = 1; next}
             on && /^    / {print substr($0, 5); seen = 1; next}
             on && seen && !/^$/ {exit}' "$readme")
if [ -z "$block" ]; then
    echo "no command block below \"### Velmo, the variable tables\" in $readme"
    exit 1
fi
echo "the README's commands:"
echo "$block"

work=$(mktemp -d)
pgid=""
cleanup() {
    [ -n "$pgid" ] && kill -TERM -- "-$pgid" 2>/dev/null
    sleep 0.2
    [ -n "$pgid" ] && kill -KILL -- "-$pgid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A checkout of our own: the program folder copied (Velmo writes velmo.ini into it), the simulator
# linked; HOME of our own.
repo=$work/repo
mkdir -p "$repo/build/suite" "$repo/build/sim" "$work/home"
for f in velmo wenlo.so Nimbo.so; do cp "$suite/$f" "$repo/build/suite/"; done
cp -r "$suite/Language" "$suite/icon" "$repo/build/suite/"
ln -s "$simdir/s5plc" "$repo/build/sim/s5plc"
before=$(cd "$repo" && find . -path ./build -prune -o -print | sort)

cd "$repo" || exit 1
HOME=$work/home QT_QPA_PLATFORM=offscreen NIMBO_CPSERVER_PORT=${NIMBO_CPSERVER_PORT:-17777} \
    setsid bash -c "$block" > "$work/out.txt" 2>&1 &
pgid=$!

# Nimbo writes its CP image at its start; wait for it wherever it lands (the limit only guards a hang).
image=""
for _ in $(seq 1 600); do
    image=$(find "$work" -name Keltrix.tpx -print -quit)
    [ -n "$image" ] && [ -n "$(find "$work" -name dravolog.log -print -quit)" ] && break
    sleep 0.1
done
if [ -z "$image" ]; then
    echo "Velmo never started: no Keltrix.tpx"
    cat "$work/out.txt"
    exit 1
fi
echo "Nimbo's files: $(dirname "$image")"

status=0
after=$(find . -path ./build -prune -o -print | sort)
if [ "$before" != "$after" ]; then
    echo "the checkout got files of its own:"
    diff <(echo "$before") <(echo "$after")
    status=1
fi
case "$(dirname "$image")" in
"$repo" | "$repo"/*)
    echo "Nimbo's files are in the checkout"
    status=1
    ;;
esac
[ -f "$(dirname "$image")/dravolog.log" ] || { echo "no dravolog.log beside Keltrix.tpx"; status=1; }
exit $status
