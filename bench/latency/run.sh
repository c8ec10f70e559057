#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Glass-to-glass latency of live streams on 127.0.0.1: Quadview's pane
# against mpv --profile=low-latency, mpv with its defaults and ffplay, on
# the same live source in the same run, read off the screen of an Xvfb.
# Never part of the tests.
#
#   bash bench/latency/run.sh
#
#   ONLY="table catchup"   what to run (default); also "four" (four live
#                          1080p30 streams in four panes, zoom 100 and 200,
#                          with clicks), "long" (Quadview alone, LONG_SECS)
#                          and "files" (a local file, an HTTP file and an HLS
#                          playlist in the pane: their pace, frames skipped
#                          and held; with BEFORE_EXE=path an older build too)
#                          and "kinds" (every kind of live source in KINDS,
#                          each against KIND_PLAYERS back to back: one table)
#   SECS=60                seconds each player is measured (after WARMUP=5)
#   PATHS="http rtsp"      HTTP MPEG-TS and RTSP (TCP)
#   PLAYERS="quadview mpv-low-latency mpv ffplay"   (also quadview-before:
#                          the pane of an older build, BEFORE_EXE=path; and
#                          mpv-custom: mpv with the options in MPV_CUSTOM)
#   ZOOM=200               Quadview's zoom (200: a 320 x 180 picture; the
#                          other players get a window that size)
#   ROUNDS=1               the players in turn, this many times (per kind
#                          with ONLY=kinds)
#   AUDIO=1                the source has sound (a 440 Hz tone) too
#   QUADVIEW=path          another build of quadview to measure
#   STALL_SECS=3           how long the source stalls in the catch-up runs
#   FOUR_SECS=120          seconds of the four-pane runs; CLICKS=20 clicks each
#   LONG_SECS=600
#   FILE_SECS=30
#   KINDS="http rtsp rtsp-udp rtp-sdp rtp udp srt srt-50 rtmp flv flv-listen mjpeg bursty vlc"
#   KIND_PLAYERS="quadview mpv-low-latency ffplay"
#   TS_PER_DATAGRAM=7      TS packets in each datagram of the rtp and udp kinds
#                          (6: an RTP sender held to 1316-byte packets)
#                          srt-50: the srt source with the caller asking for
#                          50 ms of SRT latency in its address (latency=50000,
#                          FFmpeg's microseconds); vlc: VLC's own HTTP
#                          MPEG-TS output restreaming the http source;
#                          bursty-even (not in the default): the bursty
#                          source's clumps 0.6 s apart exactly
# Output: a table per path; raw files in $build/bench-results/latency/.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/latency
build=${QUADVIEW_BENCH_BUILD:-$root/build-bench}
ONLY=${ONLY:-table catchup}
SECS=${SECS:-60}
WARMUP=${WARMUP:-5}
PATHS=${PATHS:-http rtsp}
PLAYERS=${PLAYERS:-quadview mpv-low-latency mpv ffplay}
ZOOM=${ZOOM:-200}
ROUNDS=${ROUNDS:-1}
AUDIO=${AUDIO:-0}
STALL_SECS=${STALL_SECS:-3}
FOUR_SECS=${FOUR_SECS:-120}
CLICKS=${CLICKS:-20}
LONG_SECS=${LONG_SECS:-600}
FILE_SECS=${FILE_SECS:-30}
KINDS=${KINDS:-http rtsp rtsp-udp rtp-sdp rtp udp srt srt-50 rtmp flv flv-listen mjpeg bursty vlc}
KIND_PLAYERS=${KIND_PLAYERS:-quadview mpv-low-latency ffplay}
want() { [[ " $ONLY " == *" $1 "* ]]; }

bash "$root/scripts/deps.sh" bench
# GStreamer's Python bindings live with the system's Python.
py=/usr/bin/python3
[ -x $py ] || py=python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUADVIEW_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quadview latency_probe >/dev/null
QUADVIEW=${QUADVIEW:-$build/app/quadview}
probe=$build/bench/latency_probe
out=$build/bench-results/latency
mkdir -p "$out"
: >"$out/players.log"

load() { cut -d' ' -f1 /proc/loadavg; }

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${stage_dir:-}" ] && rm -rf "$stage_dir"
  return 0
}
trap cleanup EXIT

# A free X display.
n=90
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1600x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
export DISPLAY=:$n
unset QT_QPA_PLATFORM

# A live source: prints "URL kind url" lines, then "READY http=P rtsp=P".
# Sets src_pid, http_url, rtsp_url and kind_url[kind].
declare -A kind_url
start_source() { # log args...
  local log=$1 ready=
  shift
  : >"$log"
  $py "$here/live_source.py" --log "$log" "$@" >"$log.ready" 2>>"$out/source.err" &
  src_pid=$!
  pids+=("$src_pid")
  for _ in $(seq 300); do
    ready=$(grep -m1 -E '^(READY|MISSING)' "$log.ready" || true)
    [ -n "$ready" ] && break
    kill -0 "$src_pid" 2>/dev/null || break
    sleep 0.1
  done
  case $ready in READY*) ;; *) echo "the live source did not start: $ready" >&2; exit 1 ;; esac
  local k u
  while read -r _ k u; do kind_url[$k]=$u; done < <(grep '^URL ' "$log.ready")
  local hp rp
  hp=$(echo "$ready" | sed 's/.*http=\([0-9]*\).*/\1/')
  rp=$(echo "$ready" | sed 's/.*rtsp=\(-\?[0-9]*\).*/\1/')
  http_url=http://127.0.0.1:$hp/live.ts
  rtsp_url=rtsp://127.0.0.1:$rp/live
  kind_url[http]=$http_url
  kind_url[rtsp]=$rtsp_url
}
stop_source() { kill "$src_pid" 2>/dev/null || true; wait "$src_pid" 2>/dev/null || true; }

# The real program with the panes on the given URLs (one per pane), at a
# zoom, window at 0,0 (no window manager: no frame).
stage_quadview() { # zoom url...
  local zoom=$1 i=1
  shift
  stage_dir=$(mktemp -d)
  cp "$QUADVIEW" "$stage_dir/quadview"
  mkdir -p "$stage_dir/cfg/quadview"
  echo "[CHANNELS]" >"$stage_dir/quadview.ini"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\r\n"Zoom"="%s"\r\n"Align"="0"\r\n"Audio"="1"\r\n"Left"="0"\r\n"Top"="0"\r\n\r\n' "$zoom"
  } >"$stage_dir/cfg/quadview/user.reg"
  for url in "$@"; do
    echo "live$i=$url" >>"$stage_dir/quadview.ini"
    printf '[HKEY_CURRENT_USER\\Software\\Quadview\\Cam%d]\r\n"On"="1"\r\n"Channel"="live%d"\r\n\r\n' $i $i \
      >>"$stage_dir/cfg/quadview/user.reg"
    i=$((i + 1))
  done
  for ((; i <= 4; i++)); do
    printf '[HKEY_CURRENT_USER\\Software\\Quadview\\Cam%d]\r\n"On"="0"\r\n\r\n' $i >>"$stage_dir/cfg/quadview/user.reg"
  done
}

# Starts a player on a URL in the background: sets player_pid. The kind
# tells mpv and ffplay what a user would have to tell them: the RTSP
# transport the server offers, and that an SDP file may open RTP.
start_player() { # name url [kind]
  local name=$1 url=$2 kind=${3:-} tcp=() ftcp=()
  case $kind:$url in
    rtsp-udp:*) tcp=(--rtsp-transport=udp) ftcp=(-rtsp_transport udp) ;;
    rtp-sdp:*) tcp=(--demuxer-lavf-o=protocol_whitelist=[file,udp,rtp]) ftcp=(-protocol_whitelist file,udp,rtp) ;;
    *:rtsp*) tcp=(--rtsp-transport=tcp) ftcp=(-rtsp_transport tcp) ;;
  esac
  local mpv_common=(mpv --no-config --really-quiet --vo=x11 --ao=null --geometry=320x180+0+0 --no-border "${tcp[@]}")
  echo "== $name $url" >>"$out/players.log"
  case $name in
    quadview | quadview-before)
      local exe=$QUADVIEW
      [ "$name" = quadview-before ] && exe=${BEFORE_EXE:?BEFORE_EXE=path to the older quadview}
      QUADVIEW=$exe stage_quadview "$ZOOM" "$url"
      (cd "$stage_dir" && XDG_CONFIG_HOME=$stage_dir/cfg QT_QPA_PLATFORM=xcb exec ./quadview) >>"$out/players.log" 2>&1 &
      ;;
    mpv-low-latency) "${mpv_common[@]}" --profile=low-latency "$url" >>"$out/players.log" 2>&1 & ;;
    mpv) "${mpv_common[@]}" "$url" >>"$out/players.log" 2>&1 & ;;
    mpv-custom) "${mpv_common[@]}" $MPV_CUSTOM "$url" >>"$out/players.log" 2>&1 & ;;
    ffplay)
      ffplay -hide_banner -loglevel error -an -fflags nobuffer -flags low_delay -framedrop -x 320 -y 180 \
        -left 0 -top 0 -noborder "${ftcp[@]}" "$url" >>"$out/players.log" 2>&1 &
      ;;
    *) echo "unknown player $name" >&2; exit 2 ;;
  esac
  player_pid=$!
  pids+=("$player_pid")
}
stop_player() {
  # ffplay sometimes hangs on SIGTERM (seen on rtp://): 3 s, then SIGKILL.
  kill "$player_pid" 2>/dev/null || true
  for _ in $(seq 30); do kill -0 "$player_pid" 2>/dev/null && [ "$(cut -d' ' -f3 "/proc/$player_pid/stat" 2>/dev/null)" != Z ] || break; sleep 0.1; done
  kill -KILL "$player_pid" 2>/dev/null || true
  wait "$player_pid" 2>/dev/null || true
  if [ -n "${stage_dir:-}" ]; then rm -rf "$stage_dir"; stage_dir=; fi
  sleep 0.5
}

# One measured run: the player on the path for SECS after WARMUP; the
# probe's output and the figures (JSON) land in $out/<tag>.*.
measure() { # tag player path secs [stall_at]
  local tag=$1 player=$2 path=$3 secs=$4 stall_at=${5:-} url log
  url=$http_url
  log=http
  [ "$path" = rtsp ] && url=$rtsp_url && log=rtp
  start_player "$player" "$url"
  if [ -n "$stall_at" ]; then (sleep "$stall_at"; kill -USR1 "$src_pid") & fi
  "$probe" $((secs + WARMUP + 3)) >"$out/$tag.probe"
  stop_player
  analyze_run "$out/source.log" "$tag" "$log"
}

# The figures of one run (JSON, $out/<tag>.json) from the probe's output
# ($out/<tag>.probe), counted from WARMUP after the first frame seen.
analyze_run() { # source_log tag log_key [more analyze.py options]
  local source_log=$1 tag=$2 key=$3 first
  shift 3
  first=$(awk '$1 == "seen" { print $4; exit }' "$out/$tag.probe")
  if [ -z "$first" ]; then
    echo '{"frames_seen": 0}' >"$out/$tag.json"
    return
  fi
  python3 "$here/analyze.py" "$source_log" "$out/$tag.probe" --path "$key" \
    --from $((first + WARMUP * 1000000000)) "$@" --json >"$out/$tag.json"
}

field() { python3 -c "import json,sys; r=json.load(open(sys.argv[1])); v=r.get(sys.argv[2]); print('-' if v is None else (('%.1f' % v) if isinstance(v, float) else v))" "$1" "$2"; }

label_of() {
  case $1 in
    quadview) echo "Quadview pane (zoom $ZOOM)" ;;
    quadview-before) echo "Quadview pane, older build (zoom $ZOOM)" ;;
    mpv-low-latency) echo "mpv --profile=low-latency" ;;
    mpv) echo "mpv, default options" ;;
    mpv-custom) echo "mpv $MPV_CUSTOM" ;;
    ffplay) echo "ffplay -fflags nobuffer -flags low_delay -framedrop" ;;
  esac
}

results=()
src_args=(--http-port 0 --rtsp-port 0 --stall-secs "$STALL_SECS")
[ "$AUDIO" = 1 ] && src_args+=(--audio)

if want table; then
  start_source "$out/source.log" "${src_args[@]}"
  for path in $PATHS; do
    for r in $(seq "$ROUNDS"); do
      for p in $PLAYERS; do
        l=$(load)
        measure "$path-$p-$r" "$p" "$path" "$SECS"
        echo "  $path round $r $(label_of "$p"): median $(field "$out/$path-$p-$r.json" median_ms) ms, load $l"
        echo "$l" >"$out/$path-$p-$r.load"
      done
    done
  done
  stop_source
  for path in $PATHS; do
    title="HTTP MPEG-TS"
    [ "$path" = rtsp ] && title="RTSP (TCP)"
    results+=("" "$title, 25 fps 640x360 x264 zerolatency GOP 25, $SECS s per player after $WARMUP s")
    results+=("$(printf '%-52s %6s %8s %8s %9s %10s %8s %7s %5s' player round 'median' p90 'p90-med' 'slope' shown 'ratio' load)")
    for r in $(seq "$ROUNDS"); do
      ref=$(field "$out/$path-mpv-low-latency-$r.json" median_ms 2>/dev/null || echo -)
      for p in $PLAYERS; do
        j=$out/$path-$p-$r.json
        med=$(field "$j" median_ms)
        p90=$(field "$j" p90_ms)
        gap=$(python3 -c "import json; r=json.load(open('$j')); print('%.1f' % (r['p90_ms'] - r['median_ms']) if r.get('frames_seen') else '-')")
        shown=$(python3 -c "import json; r=json.load(open('$j')); print('%d/%d' % (r['frames_seen'], r['frames_sent']) if r.get('frames_seen') else '0')")
        ratio=-
        if [ "$ref" != - ] && [ "$med" != - ]; then ratio=$(awk -v a="$med" -v b="$ref" 'BEGIN { printf "%.2f", a / b }'); fi
        results+=("$(printf '%-52s %6s %6s ms %5s ms %6s ms %5s ms/min %9s %6s %5s' "$(label_of "$p")" "$r" "$med" "$p90" "$gap" \
          "$(field "$j" slope_ms_per_min)" "$shown" "$ratio" "$(cat "$out/$path-$p-$r.load")")")
      done
    done
  done
  poll=$(grep -h poll_cost_us "$out"/*-quadview-1.probe | head -1)
  results+=("" "probe: every 2 ms, $poll (two XGetImage strips per picture)")
fi

if want catchup; then
  # The source stalls STALL_SECS after 15 s of play and then sends what it
  # owes at once; catch-up: from its return to the first frame after which
  # the picture stays within 2 frames of its latency before the stall.
  start_source "$out/source.log" "${src_args[@]}"
  results+=("" "Catch-up after the source stalls $STALL_SECS s (then sends what it owes at once)")
  for path in $PATHS; do
    for p in quadview mpv-low-latency; do
      l=$(load)
      measure "catchup-$path-$p" "$p" "$path" 30 15
      c=$(python3 -c "
import json; r = json.load(open('$out/catchup-$path-$p.json'))
c = (r.get('catchups') or [{}])[0]
print('former %.1f ms, back within 2 frames after %s, peak %.0f ms' % (c['former_ms'], '%.2f s' % c['catch_up_s'] if c.get('catch_up_s') is not None else 'never', c['peak_after_ms']) if c else 'no stall seen')")
      results+=("$(printf '  %-6s %-52s %s, load %s' "$path" "$(label_of "$p")" "$c" "$l")")
      echo "  catch-up $path $p: $c"
    done
  done
  stop_source
fi

if want long; then
  start_source "$out/source.log" "${src_args[@]}"
  for path in $PATHS; do
    l=$(load)
    measure "long-$path" quadview "$path" "$LONG_SECS"
    j=$out/long-$path.json
    results+=("" "$(printf 'Quadview alone, %s, %d s (load at start %s, at end %s): median %s ms, p90 %s ms, slope %s ms/min, min %s, max %s, shown %s/%s' \
      "$path" "$LONG_SECS" "$l" "$(load)" "$(field "$j" median_ms)" "$(field "$j" p90_ms)" "$(field "$j" slope_ms_per_min)" \
      "$(field "$j" min_ms)" "$(field "$j" max_ms)" "$(field "$j" frames_seen)" "$(field "$j" frames_sent)")")
  done
  stop_source
fi

if want four; then
  # Four live 1080p30 H.264 4 Mbit/s streams (a file made once, sent in
  # real time with -re -c copy by four sources), four panes, then clicks on
  # the Mute check box timed until its box changes on screen.
  clip=$out/live1080p30.ts
  if [ ! -s "$clip" ]; then
    echo "Making the 1080p30 clip (once)"
    $py "$here/live_source.py" --make "$clip" --seconds $((FOUR_SECS + 60)) --size 1920x1080 --fps 30 --gop 30 \
      --bitrate 4M --preset veryfast
  fi
  for zoom in 100 200; do
    urls=()
    srcs=()
    for i in 1 2 3 4; do
      start_source "$out/four-source$i.log" --http-port 0 --fps 30 --input "$clip"
      urls+=("$http_url")
      srcs+=("$src_pid")
    done
    l=$(load)
    stage_quadview "$zoom" "${urls[@]}"
    (cd "$stage_dir" && XDG_CONFIG_HOME=$stage_dir/cfg QT_QPA_PLATFORM=xcb exec ./quadview) >>"$out/players.log" 2>&1 &
    player_pid=$!
    pids+=("$player_pid")
    sleep 2
    cpu0=$(awk '{ print $14 + $15 }' /proc/$player_pid/stat)
    t0=$(date +%s%N)
    (sleep 20; "$probe" click 12 12 6 4 17 17 "$CLICKS" 3000 >"$out/four-$zoom.clicks") &
    clicker=$!
    "$probe" "$FOUR_SECS" >"$out/four-$zoom.probe"
    wait $clicker || true
    cpu1=$(awk '{ print $14 + $15 }' /proc/$player_pid/stat)
    t1=$(date +%s%N)
    stop_player
    for s in "${srcs[@]}"; do kill "$s" 2>/dev/null || true; wait "$s" 2>/dev/null || true; done
    hz=$(getconf CLK_TCK)
    cpu=$(awk -v a="$cpu0" -v b="$cpu1" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
      'BEGIN { printf "%.1f%% of a core per pane (%.1f CPU s in %.0f s, whole program)", (b - a) / hz / ((t1 - t0) / 1e9) * 100 / 4, (b - a) / hz, (t1 - t0) / 1e9 }')
    clicks=$(awk '$1 == "click" && $3 != "timeout" { print $3 }' "$out/four-$zoom.clicks" | sort -n |
      awk '{ v[NR] = $1 } END { if (NR) printf "median %.1f ms, max %.1f ms of %d", v[int((NR + 1) / 2)], v[NR], NR; else print "none answered" }')
    timeouts=$(grep -c timeout "$out/four-$zoom.clicks" || true)
    results+=("" "Four live 1080p30 4 Mbit/s HTTP MPEG-TS streams, zoom $zoom, $FOUR_SECS s (load at start $l, at end $(load)):")
    for i in 0 1 2 3; do
      first=$(awk -v p=$i '$1 == "seen" && $2 == p { print $4; exit }' "$out/four-$zoom.probe")
      if [ -z "$first" ]; then
        results+=("  pane $((i + 1)): no frame read")
        continue
      fi
      python3 "$here/analyze.py" "$out/four-source$((i + 1)).log" "$out/four-$zoom.probe" --path http --picture $i --fps 30 \
        --from $((first + WARMUP * 1000000000)) --json >"$out/four-$zoom-$i.json"
      j=$out/four-$zoom-$i.json
      results+=("$(printf '  pane %d: median %s ms, p90 %s ms, max %s ms, slope %s ms/min, frames shown %s of %s' $((i + 1)) \
        "$(field "$j" median_ms)" "$(field "$j" p90_ms)" "$(field "$j" max_ms)" "$(field "$j" slope_ms_per_min)" \
        "$(field "$j" frames_seen)" "$(field "$j" frames_sent)")")
    done
    results+=("  CPU: $cpu" "  click on Mute to its box redrawn: $clicks${timeouts:+, $timeouts timed out}")
  done
fi

if want files; then
  # A 25 fps clip with the numbers and a tone, as MP4 (local and over
  # HTTP) and as an HLS playlist of 2 s segments; the pane should show
  # every number once, 40 ms each, at the clip's own speed.
  files=$out/files
  if [ ! -s "$files/hls/index.m3u8" ]; then
    mkdir -p "$files/hls"
    $py "$here/live_source.py" --make "$files/clip.ts" --seconds $((FILE_SECS + 20)) --audio
    ffmpeg -nostdin -loglevel error -y -i "$files/clip.ts" -c copy -movflags +faststart "$files/clip.mp4"
    ffmpeg -nostdin -loglevel error -y -i "$files/clip.ts" -c copy -f hls -hls_time 2 -hls_list_size 0 \
      -hls_playlist_type vod "$files/hls/index.m3u8"
  fi
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$files" >"$out/files-http.log" 2>&1 &
  http_pid=$!
  pids+=("$http_pid")
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
  results+=("" "Files in the pane (zoom $ZOOM), $FILE_SECS s each after $WARMUP s: numbers seen, skipped, held over 1.5 frames, steps back; speed 1.00 = the clip's own pace")
  exes=("$QUADVIEW")
  [ -n "${BEFORE_EXE:-}" ] && exes+=("$BEFORE_EXE")
  for exe in "${exes[@]}"; do
    for kind in local http hls; do
      case $kind in
        local) url=$files/clip.mp4 ;;
        http) url=http://127.0.0.1:$port/clip.mp4 ;;
        hls) url=http://127.0.0.1:$port/hls/index.m3u8 ;;
      esac
      l=$(load)
      if [ "$exe" = "$QUADVIEW" ]; then start_player quadview "$url"; else start_player quadview-before "$url"; fi
      "$probe" $((FILE_SECS + WARMUP + 3)) >"$out/files-$kind.probe"
      stop_player
      first=$(awk '$1 == "seen" { print $4; exit }' "$out/files-$kind.probe")
      r=$(python3 "$here/analyze.py" --pace "$out/files-$kind.probe" --from $((${first:-0} + WARMUP * 1000000000)) --json |
        python3 -c "import json,sys; r=json.load(sys.stdin); print('seen %d, skipped %d, held %d, steps back %d, stay median %.1f ms p90 %.1f ms, speed %.3f' % (r['frames_seen'], r['skipped'], r['held'], r['steps_back'], r['stay_median_ms'], r['stay_p90_ms'], r['speed']) if r['frames_seen'] > 1 else 'no frames read')")
      results+=("$(printf '  %-5s %s: %s, load %s' "$kind" "$exe" "$r" "$l")")
      echo "  files $kind $exe: $r"
    done
  done
  kill "$http_pid" 2>/dev/null || true
fi

if want kinds; then
  # Every kind of live source against the pane, mpv's low-latency profile
  # and ffplay, each SECS after WARMUP, one after the other on one source.
  # The log key of a kind: the RTSP kinds and the SDP file carry the RTP
  # that the source logs as "rtp"; MPEG-TS in RTP is "rtp-ts".
  log_key() { case $1 in rtsp | rtsp-udp | rtp-sdp) echo rtp ;; rtp) echo rtp-ts ;; srt-50) echo srt ;; vlc) echo http ;; *) echo "$1" ;; esac; }
  # The player's CPU clock ticks every 0.2 s with the probe's clock, until it ends.
  cpu_sampler() { # pid file
    $py -c '
import sys, time
pid, out = sys.argv[1], open(sys.argv[2], "w")
while True:
    try:
        f = open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()
    except OSError:
        break
    if f[0] == "Z":
        break
    out.write("%d %d\n" % (time.monotonic_ns(), int(f[11]) + int(f[12])))
    out.flush()
    time.sleep(0.2)
' "$1" "$2" &
    pids+=($!)
  }
  # The TCP connections made to the source's port while the player runs:
  # both ends of a loopback connection are in /proc/net/tcp, and the one
  # that closes first stays there (TIME_WAIT) for a minute, so a sample
  # every 50 ms misses none. Those there before the player (a publisher, a
  # relay's own feed) are left out. One line per new connection.
  conn_sampler() { # url file
    local port
    port=$(echo "$1" | sed -n 's,^[a-z]*://[^/:]*:\([0-9]*\).*,\1,p')
    case $1 in udp:* | rtp:* | srt:* | /*) port= ;; esac
    if [ -z "$port" ]; then echo none >"$2"; return; fi
    $py -c '
import sys, time
port, out = int(sys.argv[1]), open(sys.argv[2], "w")
def conns():
    found = set()
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            w = line.split()
            local, remote = (int(a.split(":")[1], 16) for a in w[1:3])
            if w[3] == "0A":
                continue  # a listener
            if local == port:
                found.add(remote)
            elif remote == port:
                found.add(local)
    return found
known = conns()
while True:
    for c in conns() - known:
        out.write("%d %d\n" % (time.monotonic_ns(), c))
        out.flush()
        known.add(c)
    time.sleep(0.05)
' "$port" "$2" &
    conn_pid=$!
    pids+=("$conn_pid")
  }
  extra=()
  for k in $KINDS; do case $k in http | rtsp) ;; srt-50) [[ " ${extra[*]} $KINDS " == *" srt "* ]] || extra+=(srt) ;; *) extra+=("$k") ;; esac; done
  start_source "$out/kinds-source.log" --http-port 0 --rtsp-port 0 --kinds "${extra[*]}" --stall-secs "$STALL_SECS" \
    --ts-per-datagram "${TS_PER_DATAGRAM:-7}" $([ "$AUDIO" = 1 ] && echo --audio)
  # The same SRT source, the caller asking for 50 ms (FFmpeg counts in us).
  [ -n "${kind_url[srt]:-}" ] && kind_url[srt-50]="${kind_url[srt]}?mode=caller&latency=50000"
  for kind in $KINDS; do
    for r in $(seq "$ROUNDS"); do
      for p in $KIND_PLAYERS; do
        tag=kind-$kind-$p-$r
        echo "$(load)" >"$out/$tag.load"
        conn_pid=
        conn_sampler "${kind_url[$kind]}" "$out/$tag.conns"
        start_player "$p" "${kind_url[$kind]}" "$kind"
        cpu_sampler "$player_pid" "$out/$tag.cpu"
        "$probe" $((SECS + WARMUP + 3)) >"$out/$tag.probe"
        stop_player
        [ -n "$conn_pid" ] && kill "$conn_pid" 2>/dev/null
        analyze_run "$out/kinds-source.log" "$tag" "$(log_key "$kind")" --cpu "$out/$tag.cpu"
        echo "  $kind round $r $(label_of "$p"): median $(field "$out/$tag.json" median_ms) ms, load $(cat "$out/$tag.load")"
      done
    done
  done
  stop_source
  results+=("" "Every kind: 25 fps 640x360 (x264 zerolatency GOP 25 1 Mbit/s; MJPEG q 5), $SECS s per player after $WARMUP s;"
    "first picture: from the player's start to the first number read; CPU: the player process's user + system"
    "seconds over the measured frames; ratio: the pane's median / the faster median of mpv-ll and ffplay;"
    "shortest stay: the least time a frame stayed on screen before the next showed;"
    "freezes: how many frames stayed on screen over 2.5 frame periods (100 ms) in the measured part;"
    "requests/s: TCP connections the player made to the source from its start to its end, a second"
    "(- where it only receives datagrams: UDP, RTP, SRT);"
    "start freeze: the longest a frame stayed on screen in the first $WARMUP s after the first picture" ""
    "| kind | round | player | median | p90 | frames shown | freezes | shortest stay | CPU s | requests/s | first picture | start freeze | ratio | load |"
    "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
  while IFS= read -r row; do results+=("$row"); done < <(python3 - "$out" "$KIND_PLAYERS" "$ROUNDS" "$((SECS + WARMUP + 3))" $KINDS <<'EOF'
import json, math, os, sys
out, players, rounds, secs, kinds = sys.argv[1], sys.argv[2].split(), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:]
names = {"quadview": "Quadview pane", "mpv-low-latency": "mpv-ll", "mpv": "mpv", "ffplay": "ffplay",
         "mpv-custom": "mpv " + os.environ.get("MPV_CUSTOM", "")}
def get(kind, p, n):
    try:
        return json.load(open(os.path.join(out, "kind-%s-%s-%d.json" % (kind, p, n))))
    except (OSError, ValueError):
        return {}
notes = []
for kind, n in ((k, n) for k in kinds for n in range(1, rounds + 1)):
    rows = {p: get(kind, p, n) for p in players}
    shown = {p: r for p, r in rows.items() if r.get("frames_seen")}
    refs = [shown[p]["median_ms"] for p in ("mpv-low-latency", "ffplay") if p in shown]
    for p in players:
        r = rows[p]
        load = open(os.path.join(out, "kind-%s-%s-%d.load" % (kind, p, n))).read().strip()
        if not r.get("frames_seen"):
            print("| %s | %d | %s | - | - | - | - | - | - | - | - | - | - | %s |" % (kind, n, names.get(p, p), load))
            continue
        try:
            conns = open(os.path.join(out, "kind-%s-%s-%d.conns" % (kind, p, n))).read().split("\n")
            requests = "-" if conns[0] == "none" else "%.2f" % (sum(1 for c in conns if c) / secs)
        except OSError:
            requests = "-"
        ratio = "%.2f" % (r["median_ms"] / min(refs)) if p == "quadview" and refs else ""
        cpu = "%.1f" % r["cpu_s"] if r.get("cpu_s") is not None else "-"
        first = "%.2f s" % r["first_picture_s"] if r.get("first_picture_s") is not None else "-"
        v = r.get("stay_min_ms")
        stay = "%.1f ms" % v if isinstance(v, float) and not math.isnan(v) else "-"
        v = r.get("start_freeze_ms")
        freeze = "%.1f ms" % v if isinstance(v, float) and not math.isnan(v) else "-"
        print("| %s | %d | %s | %.1f ms | %.1f ms | %d/%d | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            kind, n, names.get(p, p), r["median_ms"], r["p90_ms"], r["frames_seen"], r["frames_sent"],
            r.get("freezes", "-"), stay, cpu, requests, first, freeze, ratio, load))
        if r.get("seen_before_sent"):
            notes.append("%s round %d, %s: %d frames on screen before the source logged them (shown, no latency)" % (
                kind, n, names.get(p, p), r["seen_before_sent"]))
if notes:
    print("")
    print("\n".join(notes))
EOF
  )
fi

echo
echo "Machine: $(nproc) cores, $(sed -n 's/^model name\t: //p' /proc/cpuinfo | head -1); $(date -u '+%Y-%m-%d %H:%M UTC'); load now $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${results[@]}"
echo "Raw output: $out"
