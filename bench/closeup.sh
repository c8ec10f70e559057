#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One 1080p30 stream up close on a 1920 x 1080 X screen with a window
# manager: Quadview's pane full screen against mpv showing the same stream
# full screen. Never part of the tests.
#   ROUNDS="q m t q m p"   what to run, in order:
#     q  Quadview: RUNS double-clicks timed to the first full-size frame,
#        then SECS full screen (CPU, frames, drops, stream clock), then
#        five snapshots timed from the request to the file written
#     p  Quadview: SECS with the picture in the pane
#     s  Quadview with a close-up address: the pane plays a 640 x 360 stream
#        of the same picture, its close-up address is the 1080p30 clip; RUNS
#        double-clicks timed to the switch to the sharp stream and its first
#        paint, with the longest time without a new frame shown; then SECS
#        full screen on the sharp stream
#     n  the same 640 x 360 pane without a close-up address: RUNS double-clicks
#        with the longest time without a new frame shown, for comparison
#     m  mpv --vo=x11 --fs, its defaults
#     t  mpv --vo=x11 --fs with the pane's decoder options
#     g  mpv --vo=gpu --gpu-context=x11egl --fs (software GL under Xvfb)
#   RUNS=11 SECS=60
# CPU is user + system of the player's process; the X server's is given
# beside it, since it puts every frame on the screen.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUADVIEW_BENCH_BUILD:-$root/build-bench}
ROUNDS=${ROUNDS:-q m t q m p}
RUNS=${RUNS:-11}
SECS=${SECS:-60}

for p in xvfb openbox mpv ffmpeg time; do
  command -v "${p/xvfb/Xvfb}" >/dev/null || { echo "missing: $p (apt-get install $p)" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUADVIEW_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_closeup >/dev/null

clip=$build/clips/close1080p30.ts
mkdir -p "$build/clips"
if [ ! -s "$clip" ]; then
  echo "Making $clip (110 s 1080p30 H.264 6 Mbit/s + AAC)"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -f lavfi -i sine=f=440:r=48000 \
    -t 110 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -b:v 6M -maxrate 6M -bufsize 12M \
    -c:a aac -b:a 64k "$clip"
fi

small=$build/clips/close360p30.ts
if [ ! -s "$small" ]; then
  echo "Making $small (the same picture, 640 x 360, 1 Mbit/s, as a camera's sub stream)"
  ffmpeg -hide_banner -loglevel error -y -i "$clip" -vf scale=640:360 -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -g 60 -b:v 1M -maxrate 1M -bufsize 2M -c:a copy "$small"
fi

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
# Snapshots of the bench go to a throw-away pictures folder.
home=$(mktemp -d)
load() { cut -d' ' -f1 /proc/loadavg; }
xcpu() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' /proc/$xpid/stat; }
quiet() { grep -v -E "ALSA|pw.conf|libva|VDPAU|XDG_RUNTIME|^\[|^ *$" || true; }
# mpv plays the part of the stream the full-screen run of Quadview plays.
mpvrun() { # label options...
  local label=$1; shift
  local x0 x1
  x0=$(xcpu)
  /usr/bin/time -f "TIME %U %S %e" mpv --no-config --fs --ao=null --mute=yes --start=24 --length="$SECS" \
    --term-status-msg='DROPS ${frame-drop-count} ${decoder-frame-drop-count} ${vo-delayed-frame-count}' \
    "$@" "$clip" >"$out/closeup-mpv.txt" 2>&1 || true
  x1=$(xcpu)
  local t d
  t=$(sed -n 's/^TIME //p' "$out/closeup-mpv.txt" | tail -1)
  d=$(tr '\r' '\n' <"$out/closeup-mpv.txt" | sed -n 's/.*DROPS //p' | tail -1)
  awk -v t="$t" -v d="$d" -v x0="$x0" -v x1="$x1" -v l="$label" 'BEGIN {
    split(t, a, " "); split(d, b, " ");
    printf "%s: cpu_s %.2f (user %.2f sys %.2f, wall %.1f s) x_server_cpu_s %.2f frame-drop-count %s decoder-frame-drop-count %s vo-delayed-frame-count %s\n",
      l, a[1] + a[2], a[1], a[2], a[3], x1 - x0, b[1], b[2], b[3] }'
}
for r in $ROUNDS; do
  echo "-- load $(load)"
  case $r in
    q) HOME=$home "$build/bench/bench_closeup" --x-pid "$xpid" "$clip" "$RUNS" "$SECS" 2>&1 | quiet ;;
    p) HOME=$home "$build/bench/bench_closeup" --x-pid "$xpid" "$clip" 0 "$SECS" pane 2>&1 | quiet ;;
    s) HOME=$home "$build/bench/bench_closeup" --x-pid "$xpid" "$small" "$RUNS" "$SECS" sharp "$clip" 2>&1 | quiet ;;
    n) HOME=$home "$build/bench/bench_closeup" --x-pid "$xpid" "$small" "$RUNS" "$SECS" sharp - 2>&1 | quiet ;;
    m) mpvrun "mpv --vo=x11 --fs" --vo=x11 ;;
    t) mpvrun "mpv --vo=x11 --fs, pane's decoder options" --vo=x11 --vd-lavc-threads=1 --zimg-threads=1 \
         --profile=sw-fast --vd-lavc-skiploopfilter=all ;;
    g) mpvrun "mpv --vo=gpu --gpu-context=x11egl --fs" --vo=gpu --gpu-context=x11egl ;;
  esac
done
