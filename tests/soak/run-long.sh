#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the long versions of the soak scenarios (not part of the test command),
# prints their figures and holds them against their targets.
#
#   tests/soak/run-long.sh BUILD_DIR [scenario...]
#
# BUILD_DIR is a configured and built tree (ninja -C BUILD_DIR soak).
# Scenarios (default: all, one after the other, about 25 minutes):
#   soakFourPanes serverKilledAndBack stalledServer rtspServerRestarted
#   unreachableAddresses
# SOAK_SCALE (default 1) scales the two ten-minute runs.
# The full output of each scenario is kept in BUILD_DIR/soak-long-<name>.log.
# Exits 1 when a scenario failed or a figure missed its target.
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

# The targets, on the figures a scenario printed ("SOAK FIGURE name = value
# unit"): each is printed with its value and limit, "met" or "missed".
# Exits 1 when one is missed.
targets() { # log
    awk '
        { i = index($0, "SOAK FIGURE ") }
        i { split(substr($0, i + 12), f, " "); v[f[1]] = f[3] }
        function check(name, limit, unit) {
            if (!(name in v))
                return
            met = v[name] + 0 < limit
            printf "SOAK TARGET %s = %s %s (limit %.2f %s): %s\n", name, v[name], unit, limit, unit, met ? "met" : "missed"
            if (!met)
                missed = 1
        }
        END {
            # Memory levels off once the pools are warm; the window answers at once.
            check("soak.rss.growthMb", 10, "MB")
            check("soak.answer.p99Ms", 100, "ms")
            # A server that is back plays within 2 s of the wait the pane showed.
            if ("restart.waitAtReturnMs" in v)
                check("restart.playedAgainAfterReturnMs", v["restart.waitAtReturnMs"] + 2000, "ms")
            # A stalled stream is opened again within 3 s of the watchdog.
            for (k in v) {
                if (k ~ /^stall\.[a-z]+\.stallTimeoutMs$/) {
                    tag = substr(k, 1, length(k) - length("stallTimeoutMs"))
                    check(tag "reopenAfterPicturesStoppedMs", v[k] + 3000, "ms")
                }
            }
            # Four panes that cannot connect cost next to nothing.
            check("unreachable.cpu", 2, "%")
            exit missed
        }' "$1"
}

status=0
for name in $scenarios; do
    log="$build/soak-long-$name.log"
    echo "== $name  (start $(date -u +%H:%M:%S) UTC, load $(cut -d' ' -f1-3 /proc/loadavg))"
    QT_QPA_PLATFORM=offscreen "$exe" --long --scale "$scale" "$name" >"$log" 2>&1
    rc=$?
    grep -a -E 'SOAK FIGURE|^(PASS|FAIL!|SKIP|XFAIL)|Loc: |Received signal' "$log" \
        | grep -v -E 'initTestCase|cleanupTestCase\(\)$'
    targets "$log" || rc=1
    echo "== $name exit $rc  (end $(date -u +%H:%M:%S) UTC, load $(cut -d' ' -f1-3 /proc/loadavg))"
    [ $rc -eq 0 ] || status=1
done
exit $status
