#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Four 720p30 streams on a 1920 x 1080 X screen with a window manager: the
# window at zoom 200 (2 x 2) against the wall view, and pane 1 full screen
# not zoomed against zoomed 2 x. Never part of the tests.
#   ROUNDS="window wall window wall full zoom"   what to run, in order
#   SECS=40      seconds measured per round (the clips last 62 s)
#   SHOTS=dir    a screenshot of the screen (import -window root) in each
#                round, as dir/wall-<round>.png
#   QUADVIEW_BENCH_BUILD=dir   the build folder (default build-bench/,
#                Release); BUILD_TYPE=... for another type
# CPU is user + system of the program's process; the X server's is given
# beside it, since it puts every frame on the screen.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUADVIEW_BENCH_BUILD:-$root/build-bench}
ROUNDS=${ROUNDS:-window wall window wall full zoom}
SECS=${SECS:-40}
SHOTS=${SHOTS:-}

for p in xvfb openbox ffmpeg import; do
  command -v "${p/xvfb/Xvfb}" >/dev/null || { echo "missing: $p (apt-get install ${p/import/imagemagick})" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DQUADVIEW_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_wall >/dev/null
clips=$build/clips
bash "$root/bench/make-clips.sh" "$clips"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${home:-}" ] && rm -rf "$home"
}
trap cleanup EXIT
n=90
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
pids+=($xpid)
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
export DISPLAY=:$n
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

out=$build/bench-results
mkdir -p "$out"
[ -n "$SHOTS" ] && mkdir -p "$SHOTS"
# The program's settings stay in memory; nothing of the user's is read.
home=$(mktemp -d)
load() { cut -d' ' -f1 /proc/loadavg; }
quiet() { grep -v -E "ALSA|pw.conf|libva|VDPAU|XDG_RUNTIME|^\[|^ *$" || true; }
for r in $ROUNDS; do
  echo "-- $r, load $(load)"
  log=$out/wall-$r.txt
  HOME=$home XDG_CONFIG_HOME=$home "$build/bench/bench_wall" --x-pid "$xpid" "$r" "$SECS" \
    "$clips/pane1.mp4" "$clips/pane2.mp4" "$clips/pane3.mp4" "$clips/pane4.mp4" >"$log" 2>&1 &
  bpid=$!
  if [ -n "$SHOTS" ]; then
    for _ in $(seq 600); do grep -q '^measuring' "$log" && break; sleep 0.1; done
    sleep 2
    import -window root "$SHOTS/wall-$r.png"
  fi
  wait "$bpid" || { quiet <"$log"; echo "bench_wall $r failed" >&2; exit 1; }
  quiet <"$log" | grep -v '^measuring'
done
