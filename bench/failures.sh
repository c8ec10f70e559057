#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What a pane says for each way a camera can fail, a screenshot of four
# panes failing in four ways at zoom 100, and how soon a camera that went
# away (15 s, 120 s) is seen again after it returns. Writes into
# build-bench/bench-results/failures/ (table.tsv, return.tsv,
# four-reasons.png).
#
#     sudo bash bench/failures.sh
#
# Runs as root in a fresh network namespace with only the loopback device,
# so that no packet leaves 127.0.0.1 (an unknown host name is asked of a
# name server there that knows none). Builds build-bench/ as bench/run.sh
# does.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QUADVIEW_BENCH_BUILD:-$root/build-bench}
out=$build/bench-results/failures
if [ "${1:-}" != --inside ]; then
    bash "$root/scripts/deps.sh" bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUADVIEW_BENCH=ON >/dev/null
    cmake --build "$build" -j "$(nproc)" --target bench_failures quadview > "$build/bench-failures-build.log" \
        || { tail -30 "$build/bench-failures-build.log"; exit 1; }
    mkdir -p "$out"
    exec unshare --net --mount bash "$0" --inside
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
. "$root/tests/stream/failure-servers.sh"

http=http://127.0.0.1:18080
echo "case	address	status line	tooltip" > "$out/table.tsv"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_failures" table \
    "http-404=$http/status/404" "http-500=$http/status/500" "http-403=$http/status/403" \
    "http-401-basic=http://admin:wrong@127.0.0.1:18080/basic" \
    "http-401-digest=http://admin:wrong@127.0.0.1:18080/digest" \
    "rtsp-401-basic=rtsp://admin:wrong@127.0.0.1:18554/test" \
    "rtsp-401-digest=rtsp://admin:wrong@127.0.0.1:18555/test" \
    "rtsp-no-path=rtsp://admin:right@127.0.0.1:18554/nosuch" \
    "refused=rtsp://127.0.0.1:18099/cam" "no-answer=http://127.0.0.1:18082/cam" \
    "closed=rtsp://127.0.0.1:18081/cam" "unknown-host=http://camera.invalid/cam" \
    "tls=https://127.0.0.1:18080/cam" "codec=$http/file/sonic.nut" "login-page=$http/file/login.html" \
    "scheme=gopher://127.0.0.1/cam" "rtp-without-sdp=rtp://127.0.0.1:18300" >> "$out/table.tsv"

# Four panes, four reasons, at zoom 100, on a screen of its own.
mkdir -p home/.config/quadview
cp "$build/app/quadview" .
cat > quadview.ini <<CHANNELS
[CHANNELS]
Shop=$http/status/404
Gate=rtsp://admin:wrong@127.0.0.1:18554/test
Yard=rtsp://127.0.0.1:18099/cam
Door=http://camera.invalid/cam
CHANNELS
{
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\n"Zoom"="100"\n"Align"="1"\n"Left"="20"\n"Top"="20"\n\n'
    i=1
    for name in Shop Gate Yard Door; do
        printf '[HKEY_CURRENT_USER\\Software\\Quadview\\Cam%d]\n"On"="1"\n"Channel"="%s"\n\n' $i $name
        i=$((i + 1))
    done
} > home/.config/quadview/user.reg
Xvfb :77 -screen 0 480x460x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config DISPLAY=:77 ./quadview >/dev/null 2>&1 &
quadview=$!
# Long enough for the slowest reason (the RTSP password) to be on screen.
sleep 8
DISPLAY=:77 import -window root "$out/four-reasons.png"
kill $quadview
wait $quadview 2>/dev/null || true

QT_QPA_PLATFORM=offscreen "$build/bench/bench_failures" return "$root/tests/support/rtsp_server.py" 18600 15 120 15 120 \
    > "$out/return.tsv"
cat "$out/table.tsv" "$out/return.tsv"
