#!/usr/bin/env bash
# Runs one GoogleTest executable for CTest (suite_test). A run in which a case was skipped (GTEST_SKIP)
# ends with 77, the skip code suite_test declares, so CTest shows it as skipped instead of passed; a
# failure stays a failure.
log=$(mktemp) || exit 1
"$@" >"$log" 2>&1
status=$?
cat "$log"
if [[ $status == 0 ]] && grep -q '^\[  SKIPPED \]' "$log"; then
    echo "Skipped cases above: reported to CTest as skipped."
    status=77
fi
rm -f "$log"
exit $status
