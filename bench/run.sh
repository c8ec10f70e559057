#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the benchmarks (build-bench/, QUADVIEW_BENCH=ON), makes the clips,
# runs every benchmark and prints a table. Never part of the tests.
#   RUNS=11        runs for the medians
#   PANE_SECS=60   seconds of the four-pane runs
#   PANE_ROUNDS=3  rounds of the four-pane runs, the players taking turns
#   ONLY="ttff reopen panes big startup channels ptz"   a subset (the default);
#        ONLY=steps: four plain players with the pane's options added one by one;
#        ONLY=clips: what keeping the last 30 s costs (bench/clip-memory.sh)
#   BEFORE_EXE=path  also runs the four panes with an earlier build of quadview
#   BEFORE_BENCH=path  an earlier build's bench_quadview: takes turns in the
#        first-frame runs and reopens after this build's
#   QUADVIEW_EXE=path  the program the four panes and start-up run (default: the
#        one built here), e.g. /usr/bin/quadview from the installed package
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUADVIEW_BENCH_BUILD:-$root/build-bench}
RUNS=${RUNS:-11}
PANE_SECS=${PANE_SECS:-60}
PANE_ROUNDS=${PANE_ROUNDS:-3}
ONLY=${ONLY:-ttff reopen panes big startup channels ptz}
BEFORE_BENCH=${BEFORE_BENCH:-}
QUADVIEW_EXE=${QUADVIEW_EXE:-$build/app/quadview}
want() { [[ " $ONLY " == *" $1 "* ]]; }

# What building and testing needs, then what the benchmarks add.
bash "$root/scripts/deps.sh" test
extra=()
for p in xvfb mpv python3 time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || extra+=("$p")
done
if [ ${#extra[@]} -gt 0 ]; then
  echo "Installing: ${extra[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); elif command -v sudo >/dev/null; then sudo=(sudo); else
    echo "Missing packages (${extra[*]}) and no way to become root" >&2; exit 1; fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq "${extra[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUADVIEW_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quadview bench_quadview bare_mpv wait_window bench_ptz >/dev/null

clips=$build/clips
bash "$root/bench/make-clips.sh" "$clips"
out=$build/bench-results
mkdir -p "$out"
: >"$out/stderr.log"
bq=$build/bench/bench_quadview
bare=$build/bench/bare_mpv
# The pane player's picture at zoom 100.
W=160
H=136
# The four start options of platform/media/MpvOptions.cpp that bare_mpv.cpp
# leaves out (they are tuned for four small panes), for the like-for-like
# plain runs.
TUNED=(--opt vd-lavc-threads=1 --opt zimg-threads=1 --opt profile=sw-fast --opt vd-lavc-skiploopfilter=all)

rows=()
row() { rows+=("$(printf '%-58s %12s  %s' "$1" "$2" "$3")"); echo "  $1: $2 $3"; }
load() { cut -d' ' -f1 /proc/loadavg; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
pick() { sed -n "s/^$1 //p" "$2" | tail -1; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# A local HTTP server for the clips.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$clips" >"$out/http.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
http=http://127.0.0.1:$port

export QT_QPA_PLATFORM=offscreen QT_QPA_FONTDIR=/usr/share/fonts/truetype/liberation

med() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
values() { sed -n "s/^$1:\? //p" "$2" | tr ' ' '\n' | grep .; }

if want ttff; then
  echo "Time to first frame ($RUNS runs each, the pane and the plain player taking turns)"
  for src in file http; do
    url=$clips/short720.mp4
    [ $src = http ] && url=$http/short720.mp4
    l=$(load)
    : >"$out/ttff-quadview-$src.txt"
    : >"$out/ttff-bare-$src.txt"
    : >"$out/ttff-before-$src.txt"
    for _ in $(seq "$RUNS"); do
      "$bq" ttff "$url" 1 >>"$out/ttff-quadview-$src.txt" 2>>"$out/stderr.log"
      "$bare" ttff "$url" 1 $W $H "${TUNED[@]}" >>"$out/ttff-bare-$src.txt" 2>>"$out/stderr.log"
      [ -z "$BEFORE_BENCH" ] || "$BEFORE_BENCH" ttff "$url" 1 >>"$out/ttff-before-$src.txt" 2>>"$out/stderr.log"
    done
    q=$(values first_frame_painted_ms "$out/ttff-quadview-$src.txt" | med)
    b=$(values first_frame_ms "$out/ttff-bare-$src.txt" | med)
    qs=$(values started_painted_ms "$out/ttff-quadview-$src.txt" | med)
    bs=$(values started_ms "$out/ttff-bare-$src.txt" | med)
    row "first frame, 720p $src: Quadview pane, first frame painted" "$q ms" "load $l"
    row "first frame, 720p $src: plain libmpv, first frame rendered" "$b ms" "Quadview/plain $(div "$q" "$b")"
    row "  playing, 720p $src: Quadview playbackStarted + paint" "$qs ms" ""
    row "  playing, 720p $src: plain libmpv, playback restart + frame" "$bs ms" "Quadview/plain $(div "$qs" "$bs")"
    if [ -n "$BEFORE_BENCH" ]; then
      p=$(values first_frame_painted_ms "$out/ttff-before-$src.txt" | med)
      row "first frame, 720p $src: older build's pane, first frame painted" "$p ms" "Quadview/older $(div "$q" "$p")"
    fi
  done
fi

if want reopen; then
  echo "Reopen gap ($RUNS reopens each, 2 s clip: the 1 s restart pacing adds nothing)"
  for src in file http; do
    url=$clips/short720.mp4
    [ $src = http ] && url=$http/short720.mp4
    l=$(load)
    "$bq" reopen "$url" "$RUNS" >"$out/reopen-$src.txt" 2>>"$out/stderr.log"
    row "reopen gap, 720p $src: end of stream to first paint" "$(pick median_ms "$out/reopen-$src.txt") ms" "load $l"
    if [ -n "$BEFORE_BENCH" ]; then
      l=$(load)
      "$BEFORE_BENCH" reopen "$url" "$RUNS" >"$out/reopen-before-$src.txt" 2>>"$out/stderr.log"
      row "reopen gap, 720p $src: older build's pane" "$(pick median_ms "$out/reopen-before-$src.txt") ms" "load $l"
    fi
  done
fi

# A free X display for the real program.
xvfb_start() {
  local n=90
  while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
  Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
  display=:$n
}

# A private copy of the program with its channel file, and settings with
# the four panes on at zoom 100 in one row.
stage() {
  stage_dir=$(mktemp -d)
  cp "$QUADVIEW_EXE" "$stage_dir/quadview"
  {
    echo "[CHANNELS]"
    for i in 1 2 3 4; do echo "pane$i=$clips/pane$i.mp4"; done
  } >"$stage_dir/quadview.ini"
  mkdir -p "$stage_dir/cfg/quadview"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\r\n"Zoom"="100"\r\n"Align"="0"\r\n"Audio"="1"\r\n"Left"="0"\r\n"Top"="0"\r\n\r\n'
    for i in 1 2 3 4; do
      printf '[HKEY_CURRENT_USER\\Software\\Quadview\\Cam%d]\r\n"On"="1"\r\n"Channel"="pane%d"\r\n\r\n' $i $i
    done
  } >"$stage_dir/cfg/quadview/user.reg"
  cp "$stage_dir/cfg/quadview/user.reg" "$stage_dir/user.reg.orig"
}
reset_settings() { cp "$stage_dir/user.reg.orig" "$stage_dir/cfg/quadview/user.reg"; }

# CPU seconds (user + system) and peak RSS of a command and its children.
timed() { # file command...
  local f=$1; shift
  /usr/bin/time -f '%U %S %M' -o "$f" "$@" >/dev/null 2>&1 || true
  tail -1 "$f" | awk '{ printf "%.1f %.0f\n", $1 + $2, $3 / 1024 }'
}

if want panes; then
  # The players take turns, PANE_ROUNDS times, so that a load that comes
  # and goes on the shared machine falls on each of them; the table gives
  # the median of the rounds (every round's figure in the raw output).
  echo "Four panes, four 720p30 clips, $PANE_SECS s, $PANE_ROUNDS rounds taking turns"
  xvfb_start
  stage
  players=(quadview)
  [ -n "${BEFORE_EXE:-}" ] && players+=(before)
  players+=(ffmpeg bare bare-tuned mpv)
  : >"$out/panes-rounds.txt"
  for r in $(seq "$PANE_ROUNDS"); do
    for p in "${players[@]}"; do
      l=$(load)
      case $p in
        quadview | before)
          # BEFORE_EXE: an earlier build of the program, for before/after figures.
          if [ "$p" = before ]; then cp "$BEFORE_EXE" "$stage_dir/quadview"; else cp "$QUADVIEW_EXE" "$stage_dir/quadview"; fi
          reset_settings
          read -r cpu rss < <(cd "$stage_dir" && DISPLAY=$display XDG_CONFIG_HOME=$stage_dir/cfg QT_QPA_PLATFORM=xcb \
            timed "$out/panes-$p.time" timeout -s TERM "$PANE_SECS" ./quadview)
          ;;
        ffmpeg)
          read -r cpu rss < <(timed "$out/panes-ffmpeg.time" bash -c "
            for i in 1 2 3 4; do ffmpeg -nostdin -loglevel error -threads 1 -re -i '$clips/pane'\$i.mp4 -t $PANE_SECS -f null - & done; wait")
          ;;
        bare)
          read -r cpu rss < <(timed "$out/panes-bare.time" bash -c "
            for i in 1 2 3 4; do '$bare' play '$clips/pane'\$i.mp4 $PANE_SECS $W $H & done; wait")
          ;;
        bare-tuned)
          read -r cpu rss < <(timed "$out/panes-bare-tuned.time" bash -c "
            for i in 1 2 3 4; do '$bare' play '$clips/pane'\$i.mp4 $PANE_SECS $W $H ${TUNED[*]} & done; wait")
          ;;
        mpv)
          read -r cpu rss < <(timed "$out/panes-mpv.time" bash -c "
            for i in 1 2 3 4; do mpv --no-config --really-quiet --vo=null --ao=null --no-audio-display --end=$PANE_SECS '$clips/pane'\$i.mp4 & done; wait")
          ;;
      esac
      echo "$p $r $cpu $rss $l" >>"$out/panes-rounds.txt"
      echo "  round $r $p: $cpu CPU s, peak $rss MB, load $l"
    done
  done
  # The median over the rounds of a player's CPU seconds, its largest
  # peak, and the loads its rounds began at.
  cpu_of() { awk -v p="$1" '$1 == p { print $3 }' "$out/panes-rounds.txt" | med; }
  rss_of() { awk -v p="$1" '$1 == p { print $4 }' "$out/panes-rounds.txt" | sort -n | tail -1; }
  loads_of() { awk -v p="$1" '$1 == p { printf "%s%s", (n++ ? " " : ""), $5 }' "$out/panes-rounds.txt"; }
  row "four panes: Quadview (real program, Xvfb)" "$(cpu_of quadview) CPU s" "peak $(rss_of quadview) MB, loads $(loads_of quadview)"
  [ -n "${BEFORE_EXE:-}" ] && row "  the same, $BEFORE_EXE" "$(cpu_of before) CPU s" "peak $(rss_of before) MB, loads $(loads_of before)"
  row "  (a) ffmpeg -threads 1 -re -f null, four clips" "$(cpu_of ffmpeg) CPU s" "peak $(rss_of ffmpeg) MB (largest), loads $(loads_of ffmpeg)"
  row "  (b) four plain libmpv, pane size, plain options" "$(cpu_of bare) CPU s" "peak $(rss_of bare) MB (largest), loads $(loads_of bare)"
  row "  (b') four plain libmpv, pane size, the pane's options" "$(cpu_of bare-tuned) CPU s" "peak $(rss_of bare-tuned) MB (largest), loads $(loads_of bare-tuned)"
  row "  (c) four mpv --vo=null --ao=null" "$(cpu_of mpv) CPU s" "peak $(rss_of mpv) MB (largest), loads $(loads_of mpv)"
  row "  Quadview / (b), target <= 0.75" "$(div "$(cpu_of quadview)" "$(cpu_of bare)")" ""
  row "  Quadview / (a), target <= 1.15" "$(div "$(cpu_of quadview)" "$(cpu_of ffmpeg)")" ""
  if [ -n "${BEFORE_EXE:-}" ]; then
    row "  $BEFORE_EXE / (b)" "$(div "$(cpu_of before)" "$(cpu_of bare)")" ""
    row "  $BEFORE_EXE / (a)" "$(div "$(cpu_of before)" "$(cpu_of ffmpeg)")" ""
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$stage_dir"
fi

if want steps; then
  # What each of the pane's options buys: four plain players, the options
  # added one at a time (not in the default set: ONLY=steps).
  echo "Four plain libmpv players, options added one at a time, $PANE_SECS s"
  step=()
  for add in "" vd-lavc-threads=1 zimg-threads=1 profile=sw-fast vd-lavc-skiploopfilter=all; do
    [ -n "$add" ] && step+=(--opt "$add")
    l=$(load)
    read -r scpu srss < <(timed "$out/steps.time" bash -c "
      for i in 1 2 3 4; do '$bare' play '$clips/pane'\$i.mp4 $PANE_SECS $W $H ${step[*]} & done; wait")
    row "  plain options${add:+, then + $add}" "$scpu CPU s" "peak ${srss} MB (largest), load $l"
  done
fi

if want big; then
  echo "One large stream in one pane (zoom 200), real time?"
  for c in big1080p60 big2160p30; do
    secs=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clips/$c.mp4" | cut -d. -f1)
    secs=$((secs - 2))
    l=$(load)
    "$bq" play "$secs" 200 "$clips/$c.mp4" >"$out/big-$c.txt" 2>>"$out/stderr.log"
    line=$(grep '^pane 1' "$out/big-$c.txt")
    row "$c, ${secs} s wall: $(echo "$line" | sed 's/.*time-pos \([0-9.]*\).*/time-pos \1/')" \
      "$(echo "$line" | sed 's/.*frame-drop-count \([0-9-]*\) decoder-frame-drop-count \([0-9-]*\).*/drops \1+\2/')" \
      "$(sed -n 's/^wall_s .* cpu_s \([0-9.]*\).*/\1 CPU s/p' "$out/big-$c.txt"), load $l"
  done
fi

if want startup; then
  echo "Start-up ($RUNS runs, $QUADVIEW_EXE)"
  xvfb_start
  stage
  ww=$build/bench/wait_window
  : >"$out/startup-window.txt"
  : >"$out/startup-inproc.txt"
  for _ in $(seq "$RUNS"); do
    reset_settings
    # Real program: exec to its window mapped, and to a spot of the control
    # panel painted black (watched from outside by an X client).
    (
      cd "$stage_dir"
      export DISPLAY=$display XDG_CONFIG_HOME=$stage_dir/cfg QT_QPA_PLATFORM=xcb
      "$ww" 10 148 6 4 1.5 ./quadview 2>>"$out/stderr.log"
    ) >>"$out/startup-window.txt" || echo "a start-up run failed" >&2
    reset_settings
    # The same window in process: exec to its first paint and to every pane playing.
    (
      cd "$stage_dir"
      export DISPLAY=$display XDG_CONFIG_HOME=$stage_dir/cfg QT_QPA_PLATFORM=xcb
      QV_EXEC_NS=$(date +%s%N) exec "$bq" startup "$stage_dir/quadview.ini"
    ) >>"$out/startup-inproc.txt" 2>>"$out/stderr.log" || echo "a start-up run failed" >&2
  done
  l=$(load)
  row "start-up: exec to window mapped (real program)" "$(values mapped_ms "$out/startup-window.txt" | med) ms" "load $l"
  row "start-up: exec to window painted (real program)" "$(values painted_ms "$out/startup-window.txt" | med) ms" ""
  row "start-up: exec to window first painted (in process)" \
    "$(sed -n 's/^exec_to_window_painted_ms //p' "$out/startup-inproc.txt" | med) ms" ""
  row "start-up: exec to all four panes playing (in process)" \
    "$(sed -n 's/^panes_on 4 exec_to_all_playing_ms //p' "$out/startup-inproc.txt" | med) ms" ""
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$stage_dir"
fi

if want channels; then
  echo "Channel file, 100000 channels"
  l=$(load)
  "$bq" channels 100000 5 >"$out/channels.txt" 2>>"$out/stderr.log"
  row "channel file: SaveChannels 100000" "$(pick median_save_ms "$out/channels.txt") ms" "load $l"
  row "channel file: LoadChannels 100000" "$(pick median_load_ms "$out/channels.txt") ms" ""
fi

if want ptz; then
  echo "Steering a camera: key release to Stop at the test camera (20 rounds)"
  l=$(load)
  "$build/bench/bench_ptz" 20 >"$out/ptz.txt" 2>>"$out/stderr.log"
  row "PTZ: key release to Stop at the camera, median" "$(pick median_release_to_stop_ms "$out/ptz.txt") ms" \
    "max $(pick max_release_to_stop_ms "$out/ptz.txt") ms, load $l"
  row "PTZ: key press to ContinuousMove, median" "$(pick median_press_to_move_ms "$out/ptz.txt") ms" \
    "first press $(pick first_press_to_move_ms "$out/ptz.txt") ms (reads the camera)"
fi

if want clips; then
  echo "Keeping the last 30 s at 2 and 8 Mbit/s (bench/clip-memory.sh)"
  bash "$root/bench/clip-memory.sh" >"$out/clips.txt" 2>>"$out/stderr.log"
  while IFS= read -r line; do row "Last 30 s kept: $line" "" ""; done < <(tail -n +2 "$out/clips.txt")
fi

echo
echo "Machine: $(nproc) cores, $(sed -n 's/^model name\t: //p' /proc/cpuinfo | head -1); $(date -u '+%Y-%m-%d %H:%M UTC'); load now $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${rows[@]}"
echo "Raw output: $out"
