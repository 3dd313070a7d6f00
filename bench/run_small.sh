#!/usr/bin/env bash
# Runs one benchmark once among the tests (suite_bench_run), as a user runs it by hand, but in folders of
# its own: a new working folder (the item library writes its ring log and CP image there) and a new
# runtime folder (DDE and device sockets), so that it meets no test running beside it. Both are removed
# afterwards. The benchmark's status is passed on; its figures are not checked.
set -u
work=$(mktemp -d) || exit 1
runtime=$(mktemp -d) || exit 1
trap 'rm -rf "$work" "$runtime"' EXIT
cd "$work" || exit 1
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$@"
status=$?
[ "$status" -eq 0 ] || echo "the benchmark ended with status $status"
exit "$status"
