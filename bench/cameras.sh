#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Adding an ONVIF camera on the real window and player (bench_cameras.cpp),
# inside a network namespace of its own: the test camera joins the
# discovery group there, so "Find cameras..." searches as it does on a real
# network, and nothing leaves this machine. Never part of the tests.
#   RUNS=11 (runs per median)   SEARCH=multicast|unicast
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUADVIEW_BENCH_BUILD:-$root/build-bench}
RUNS=${RUNS:-11}
SEARCH=${SEARCH:-multicast}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUADVIEW_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_cameras >/dev/null
arg=
[ "$SEARCH" = unicast ] && arg=unicast
QT_QPA_PLATFORM=offscreen exec sh "$root/tests/support/in-netns.sh" "$build/bench/bench_cameras" "$RUNS" $arg
