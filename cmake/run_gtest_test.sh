#!/usr/bin/env bash
# The CTest wrapper of the GoogleTest executables (run_gtest.sh), driven with small stand-ins for a test:
# a skipped case makes the run a skip, a failure keeps its status and names the case that was running,
# the output comes while the test still runs, a test stopped by a signal is ended and its case named,
# a process the test leaves behind does not hold the run, and no file is left in the temporary folder.
set -uo pipefail

wrapper=$(dirname "$(realpath "$0")")/run_gtest.sh
work=$(mktemp -d)
leftover=()
cleanup() {
    for pid in "${leftover[@]}"; do
        kill "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
# The wrapper runs with a temporary folder of its own, which must stay empty.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
stand_in() { printf '%s\n' "$2" >"$work/$1.sh"; }
# Waits until the command succeeds, for at most 20 s.
eventually() {
    for ((i = 0; i < 200; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Cases that end by themselves: the expected status and a line the output must hold.
stand_in skipped 'echo "[ RUN      ] A.one"; echo "[       OK ] A.one (0 ms)"
echo "[ RUN      ] A.two"; echo "[  SKIPPED ] A.two (0 ms)"; printf "[  SKIPPED ] 1 test, listed below:"'
stand_in passed 'echo "[ RUN      ] A.one"; echo "[       OK ] A.one (0 ms)"; echo "[  PASSED  ] 1 test."'
stand_in crashed 'echo "[ RUN      ] A.one"; echo "[       OK ] A.one (0 ms)"; echo "[ RUN      ] A.two"
kill -SEGV $$'
stand_in failed 'echo "[ RUN      ] A.one"; echo "[  FAILED  ] A.one (0 ms)"; exit 1'
while IFS='|' read -r name want line; do
    out=$(bash "$wrapper" bash "$work/$name.sh" </dev/null)
    status=$?
    [[ $status == "$want" ]] || fail "$name: status $status, not $want: $out"
    grep -qxF -- "$line" <<<"$out" || fail "$name: no line '$line' in: $out"
done <<'EOF'
skipped|77|[  SKIPPED ] 1 test, listed below:
passed|0|[  PASSED  ] 1 test.
crashed|139|The test ended while this case ran: A.two
failed|1|[  FAILED  ] A.one (0 ms)
EOF
grep -q "while this case ran" <<<"$(bash "$wrapper" bash "$work/failed.sh")" &&
    fail "a failed case that ended was named as still running"

# A case that hangs: its "[ RUN      ]" line is out while it runs; SIGTERM ends the wrapper, which ends
# the test and names the case.
stand_in hangs 'echo $$ >"'"$work"'/hangs.pid"; echo "[ RUN      ] A.hangs"; exec sleep 600'
bash "$wrapper" bash "$work/hangs.sh" >"$work/hangs.out" </dev/null &
wrapper_pid=$!
leftover+=("$wrapper_pid")
eventually grep -qxF "[ RUN      ] A.hangs" "$work/hangs.out" ||
    fail "the running case's line did not come while it ran: $(cat "$work/hangs.out")"
test_pid=$(cat "$work/hangs.pid")
leftover+=("$test_pid")
kill -TERM "$wrapper_pid"
wait "$wrapper_pid"
status=$?
[[ $status != 0 ]] || fail "a run stopped by SIGTERM ended with status 0"
grep -qxF "The test ended while this case ran: A.hangs" "$work/hangs.out" &&
    grep -qxF "Stopped by SIGTERM" "$work/hangs.out" ||
    fail "the stopped run did not name its case and the signal: $(cat "$work/hangs.out")"
eventually sh -c "! kill -0 $test_pid 2>/dev/null" || fail "the stopped run left its test running"

# A test that leaves a process behind which holds its output open: the run ends with the test.
# (The process id is written aside and renamed, so that the file is whole when it appears.)
stand_in leaves 'sleep 600 & echo $! >"'"$work"'/left.pid.tmp" && mv "'"$work"'/left.pid.tmp" "'"$work"'/left.pid"
echo "[  PASSED  ] 1 test."'
bash "$wrapper" bash "$work/leaves.sh" >"$work/leaves.out" </dev/null &
wrapper_pid=$!
leftover+=("$wrapper_pid")
eventually test -e "$work/left.pid"
leftover+=("$(cat "$work/left.pid")")
eventually sh -c "! kill -0 $wrapper_pid 2>/dev/null" || fail "a process left behind by the test held the run"
grep -qxF "[  PASSED  ] 1 test." "$work/leaves.out" || fail "the output was lost: $(cat "$work/leaves.out")"

left=$(ls -A "$TMPDIR")
[[ -z $left ]] || fail "files left in the temporary folder: $left"
[[ $failed == 0 ]] || exit 1
echo "passed"
