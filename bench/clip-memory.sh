#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What keeping the last 30 s of a live stream costs: a live H.264 + AAC
# MPEG-TS source on 127.0.0.1 (ffmpeg's own HTTP listener) at each rate, and
# mpv 0.35 playing it with Quadview's demuxer cache options, once with the
# 1 MiB kept behind before (with the 4 MiB ahead lent to it when unused, as
# libmpv does by default) and once with what a pane keeps now (30 s of the
# stream at the rate its cache holds it, plus a tenth, at most 32 MiB, as
# media::keptBackBytes says; nothing lent). After SECS seconds: the bytes the cache holds
# (demuxer-cache-state/total-bytes), the seconds it spans, and mpv's RSS.
# Never part of the tests.
#
#   bash bench/clip-memory.sh            RATES="2 8" (Mbit/s) SECS=45
set -euo pipefail

RATES=${RATES:-2 8}
SECS=${SECS:-45}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

ask() { # socket, JSON command: prints the answer's data
    python3 - "$1" "$2" <<'EOF'
import json, socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall((sys.argv[2] + "\n").encode())
buf = b""
while True:
    buf += s.recv(65536)
    for line in buf.split(b"\n"):
        if b'"request_id"' in line:
            print(json.dumps(json.loads(line).get("data")))
            sys.exit(0)
EOF
}

measure() { # rate, back bytes, donate: prints held MiB, seconds held, RSS MiB
    local rate=$1 back=$2 donate=$3 port sock
    port=$(free_port)
    sock=$work/mpv.sock
    ffmpeg -hide_banner -loglevel error -nostdin -re -f lavfi -i "testsrc2=s=1280x720:r=25" \
        -f lavfi -i "sine=f=440:sample_rate=48000" -c:v libx264 -preset ultrafast -tune zerolatency -g 25 \
        -b:v "${rate}M" -maxrate "${rate}M" -bufsize "${rate}M" -c:a aac -b:a 64k \
        -f mpegts -listen 1 "http://127.0.0.1:$port/live.ts" &
    local source=$!
    sleep 1
    mpv --no-config --vo=null --ao=null --cache-pause=no --untimed --demuxer-max-bytes=4MiB --cache-secs=10 \
        --demuxer-max-back-bytes="$back" --demuxer-donate-buffer="$donate" --input-ipc-server="$sock" --really-quiet \
        "http://127.0.0.1:$port/live.ts" &
    local player=$!
    if [ "$back" = 32MiB ]; then
        # As the pane does once its cache spans 5 s and more: 30 s of the
        # stream at the rate the cache holds it, a tenth more, at most 32 MiB.
        sleep 10
        local kept
        kept=$(python3 -c 'import json,sys; s=json.loads(sys.argv[1]); r=s["seekable-ranges"][-1]
rate=s["total-bytes"]/(s["cache-end"]-r["start"]); print(int(min(32*2**20, max(2**20, rate*30*1.1))))' \
            "$(ask "$sock" '{"command":["get_property","demuxer-cache-state"]}')")
        ask "$sock" "{\"command\":[\"set_property\",\"demuxer-max-back-bytes\",\"$kept\"]}" >/dev/null
        sleep $((SECS - 10))
    else
        sleep "$SECS"
    fi
    local state rss
    state=$(ask "$sock" '{"command":["get_property","demuxer-cache-state"]}')
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$player/status")
    kill "$player" "$source" 2>/dev/null || true
    wait "$player" "$source" 2>/dev/null || true
    python3 - "$state" "$rss" <<'EOF'
import json, sys
s = json.loads(sys.argv[1])
r = s["seekable-ranges"][-1] if s.get("seekable-ranges") else {"start": 0, "end": 0}
print("%.1f MiB held, %.1f s, RSS %.0f MiB" % (s["total-bytes"] / 2**20, s["cache-end"] - r["start"],
                                                int(sys.argv[2]) / 1024))
EOF
}

printf '%-8s %-38s %-38s\n' "Mbit/s" "1 MiB behind (before)" "30 s behind (now)"
for rate in $RATES; do
    before=$(measure "$rate" 1MiB yes)
    held=$(measure "$rate" 32MiB no)
    printf '%-8s %-38s %-38s\n' "$rate" "$before" "$held"
done
