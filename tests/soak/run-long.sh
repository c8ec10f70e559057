#!/bin/sh
# Runs the long versions of the soak scenarios (not part of the test command)
# and prints their figures and targets.
#
#   tests/soak/run-long.sh BUILD_DIR [scenario...]
#
# BUILD_DIR is a configured and built tree (ninja -C BUILD_DIR soak).
# Scenarios (default: all, one after the other, about 25 minutes):
#   soakFourPanes serverKilledAndBack stalledServer rtspServerRestarted
#   unreachableAddresses
# SOAK_SCALE (default 1) scales the two ten-minute runs.
# The full output of each scenario is kept in BUILD_DIR/soak-long-<name>.log.
set -u

build=${1:?usage: run-long.sh BUILD_DIR [scenario...]}
shift
exe="$build/tests/soak/soak"
if [ ! -x "$exe" ]; then
    echo "run-long.sh: $exe is missing: build the soak target first" >&2
    exit 2
fi
scenarios=${*:-"soakFourPanes serverKilledAndBack stalledServer rtspServerRestarted unreachableAddresses"}
scale=${SOAK_SCALE:-1}

status=0
for name in $scenarios; do
    log="$build/soak-long-$name.log"
    echo "== $name  (start $(date -u +%H:%M:%S) UTC, load $(cut -d' ' -f1-3 /proc/loadavg))"
    QT_QPA_PLATFORM=offscreen "$exe" --long --scale "$scale" "$name" >"$log" 2>&1
    rc=$?
    grep -a -E 'SOAK (FIGURE|TARGET)|^(PASS|FAIL!|SKIP|XFAIL)|Loc: |Received signal' "$log" \
        | grep -v -E 'initTestCase|cleanupTestCase\(\)$'
    echo "== $name exit $rc  (end $(date -u +%H:%M:%S) UTC, load $(cut -d' ' -f1-3 /proc/loadavg))"
    [ $rc -eq 0 ] || status=1
done
exit $status
