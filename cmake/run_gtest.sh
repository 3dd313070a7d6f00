#!/usr/bin/env bash
# Runs one GoogleTest executable for CTest (suite_test). A run in which a case was skipped (GTEST_SKIP)
# ends with 77, the skip code suite_test declares, so CTest shows it as skipped instead of passed; a
# failure stays a failure.
# The output is passed on as it comes, never held back: CTest ends a test at its time-out without a signal
# the script could catch (it stops and kills the whole tree), and what the test wrote until then, down to
# the "[ RUN      ]" line of the case that did not finish, is all it shows. A run that ends inside a case
# names it; ended by a signal it can catch (Ctrl+C, a runner that sends SIGTERM), the script ends the test
# and names the case that was running.
# The output goes to a file that is removed at once (nothing is left behind, however the run ends) and is
# followed only while the test runs, so that a process the test leaves behind cannot hold the run.
exec {stdin}<&0
file=$(mktemp) || exit 1
exec {write}>"$file" {read}<"$file"
rm -f "$file"
"$@" <&"$stdin" >&"$write" 2>&1 {stdin}<&- {write}>&- {read}<&- &
test_pid=$!
exec {stdin}<&- {write}>&-
tail -c +1 -s 0.1 -f --pid="$test_pid" <&"$read" &
follower=$!

# Once the output is all passed on: ends its last line, names a case that started and did not end, and
# says whether a case was skipped (status 3).
summary() {
    wait "$follower"
    [[ -z $(tail -c 1 "/dev/fd/$read") ]] || echo
    awk '
        /^\[ RUN      \] / { running = substr($0, 14) }
        /^\[       OK \] |^\[  FAILED  \] / { running = "" }
        /^\[  SKIPPED \] / { running = ""; skipped = 1 }
        END {
            if (running != "") print "The test ended while this case ran: " running
            exit skipped ? 3 : 0
        }' "/dev/fd/$read"
}
stopped() {
    trap - TERM INT HUP
    kill "$test_pid" 2>/dev/null
    summary
    echo "Stopped by SIG$1"
    exit 1
}
trap 'stopped TERM' TERM
trap 'stopped INT' INT
trap 'stopped HUP' HUP

wait "$test_pid"
status=$?
summary
skipped=$?
if [[ $status == 0 && $skipped == 3 ]]; then
    echo "Skipped cases above: reported to CTest as skipped."
    status=77
fi
exit $status
