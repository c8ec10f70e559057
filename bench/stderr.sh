#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What the program says on its terminal: the real program with four panes
# playing local clips, on an Xvfb with no window manager, on this machine
# (no sound card, GPU or PipeWire here: exactly where the libraries talk).
# The clips last 8 s, so that each pane opens its stream again a few
# times. Counts the lines on standard error after SHORT and LONG seconds, and
# prints them.
#   SHORT=6 LONG=30
#   QUADVIEW_EXE=path   another build of the program (an earlier one, for a
#                       before and after), run on the same files
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUADVIEW_BENCH_BUILD:-$root/build-bench}
SHORT=${SHORT:-6}
LONG=${LONG:-30}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUADVIEW_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quadview >/dev/null
exe=${QUADVIEW_EXE:-$build/app/quadview}
work=$(mktemp -d)
xpid=""
trap '[ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT

for i in 1 2 3 4; do
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=s=640x360:r=25" -f lavfi -i "sine=f=$((300 + i * 100))" \
    -t 8 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/clip$i.mp4"
done
mkdir -p "$work/app" "$work/config/quadview"
cp "$exe" "$work/app/quadview"
{
  echo "[CHANNELS]"
  for i in 1 2 3 4; do echo "Clip $i=$work/clip$i.mp4"; done
} >"$work/app/quadview.ini"
{
  echo "Windows Registry Editor Version 5.00"
  for i in 1 2 3 4; do
    printf '\n[HKEY_CURRENT_USER\\Software\\Quadview\\Cam%d]\n"Channel"="Clip %d"\n"On"="1"\n' "$i" "$i"
  done
} >"$work/config/quadview/user.reg"

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 1

run() {
  local secs=$1
  DISPLAY=$display XDG_CONFIG_HOME=$work/config HOME=$work timeout -s TERM "$secs" \
    "$work/app/quadview" >/dev/null 2>"$work/stderr-$secs.txt" || true
  printf '%3s s: %4d lines on stderr\n' "$secs" "$(wc -l <"$work/stderr-$secs.txt")"
  sed 's/^/        /' "$work/stderr-$secs.txt" | sort | uniq -c | sort -rn | head -20
}
echo "program: $exe"
echo "XDG_RUNTIME_DIR: ${XDG_RUNTIME_DIR:-(not set)}"
run "$SHORT"
run "$LONG"
