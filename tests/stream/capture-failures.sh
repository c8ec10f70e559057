#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Captures what libmpv and FFmpeg say when an open fails, into failures.txt
# beside this script. Not run by the tests; run it again (as root, for the
# network namespace) when libmpv or FFmpeg change:
#
#     sudo bash tests/stream/capture-failures.sh
#
# Everything runs in a fresh network namespace that has only the loopback
# device, so no packet can leave 127.0.0.1; a small name server there answers
# every question "no such name". Each case opens one address with libmpv the
# way the player does (rtsp over TCP, no config, no scripts; a case may add
# the options the player gives such an open) and keeps how the open ended,
# the end-file error, every log line at level info or above and FFmpeg's
# trace lines of an HTTP redirect (the only words it has for one), and how
# long the open took. Needs mpv's development files, ffmpeg, a C compiler,
# srt-tools and GStreamer's RTSP server for Python (python3-gi,
# gir1.2-gst-rtsp-server-1.0).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --inside ]; then
    exec unshare --net --mount bash "$0" --inside
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
. "$here/failure-servers.sh"

cat > probe.c <<'EOF'
#include <mpv/client.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>
static long long nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}
int main(int argc, char **argv)
{
    mpv_handle *mpv = mpv_create();
    const char *opts[][2] = {{"config", "no"},      {"terminal", "no"},         {"vo", "null"},
                             {"ao", "null"},        {"ytdl", "no"},             {"load-scripts", "no"},
                             {"idle", "yes"},       {"network-timeout", argv[2]}, {"rtsp-transport", "tcp"}};
    for (size_t i = 0; i < sizeof opts / sizeof opts[0]; ++i)
        mpv_set_option_string(mpv, opts[i][0], opts[i][1]);
    /* NAME=VALUE after the timeout: the options the player gives that open. */
    for (int i = 3; i < argc; ++i) {
        char *eq = strchr(argv[i], '=');
        if (eq) {
            *eq = 0;
            mpv_set_option_string(mpv, argv[i], eq + 1);
        }
    }
    if (mpv_initialize(mpv) < 0)
        return 3;
    /* Trace, for FFmpeg's HTTP redirects; only those are kept of it. */
    mpv_request_log_messages(mpv, "trace");
    const char *cmd[] = {"loadfile", argv[1], NULL};
    const long long start = nowMs();
    mpv_command_async(mpv, 1, cmd);
    long long elapsed = -1;
    const char *how = "none", *error = "";
    for (;;) {
        /* An open that says nothing for 20 s is given up, as a pane would;
           after its end, the lines still on their way are read. */
        mpv_event *e = mpv_wait_event(mpv, elapsed < 0 ? 1 : 0.2);
        if (elapsed < 0 && nowMs() - start >= 20000) {
            elapsed = nowMs() - start;
            break;
        }
        if (elapsed >= 0 && (e->event_id == MPV_EVENT_NONE || nowMs() - start >= elapsed + 1000))
            break;
        if (e->event_id == MPV_EVENT_LOG_MESSAGE) {
            mpv_event_log_message *m = e->data;
            const int redirect = strcmp(m->prefix, "ffmpeg") == 0
                                 && (strncasecmp(m->text, "http: header='Location:", 23) == 0
                                     || strncasecmp(m->text, "https: header='Location:", 24) == 0);
            if (m->log_level > MPV_LOG_LEVEL_INFO && !redirect)
                continue;
            size_t n = strlen(m->text);
            while (n && m->text[n - 1] == '\n')
                --n;
            printf("log\t%s\t%s\t%.*s\n", m->prefix, m->level, (int)n, m->text);
        }
        if (e->event_id == MPV_EVENT_END_FILE && elapsed < 0) {
            mpv_event_end_file *f = e->data;
            elapsed = nowMs() - start;
            how = f->reason == MPV_END_FILE_REASON_EOF     ? "eof"
                  : f->reason == MPV_END_FILE_REASON_ERROR ? "error"
                                                           : "other";
            if (f->reason == MPV_END_FILE_REASON_ERROR)
                error = mpv_error_string(f->error);
        }
    }
    printf("elapsed\t%lld\nended\t%s\nend\t%s\n", elapsed, how, error);
    mpv_terminate_destroy(mpv);
    return 0;
}
EOF
cc -O1 -o probe probe.c $(pkg-config --cflags --libs mpv)

out="$here/failures.txt"
{
    echo "# What libmpv $(pkg-config --modversion mpv) and $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
    echo "# said about failed opens on 127.0.0.1; made by capture-failures.sh."
    echo "# case NAME starts a case: the address opened, the network timeout (s),"
    echo "# the log lines at level info and above (and FFmpeg's trace lines of an"
    echo "# HTTP redirect), how long the open took (ms), how libmpv ended it"
    echo "# (none: no end within 20 s) and its end-file error."
} > "$out"
# The options the player gives such an open (platform/media/MpvOptions.cpp):
# a live stream's probing, an HTTP stream's, and RTSP's transports.
live="demuxer-lavf-probe-info=nostreams demuxer-lavf-analyzeduration=0.1"
network="demuxer-lavf-probe-info=yes demuxer-lavf-analyzeduration=1"
rtsp_auto="rtsp-transport=lavf demuxer-lavf-o=timeout=10000000,rtsp_transport=tcp+udp+udp_multicast,rtsp_flags=prefer_tcp"
rtsp_multicast="rtsp-transport=lavf demuxer-lavf-o=timeout=10000000,rtsp_transport=udp_multicast"
probe() { # name address [network-timeout [option=value...]]
    local name=$1 url=$2 timeout=${3:-5}
    shift $(($# < 3 ? $# : 3))
    # An RTSP address's "#transport=..." is the player's, taken off before
    # the open (its options say the transport).
    { echo; echo "case	$name"; echo "url	$url"; echo "timeout	$timeout"; ./probe "${url%#transport=*}" "$timeout" "$@"; } >> "$out"
}
# Waits until something listens on UDP port $1.
udp_bound() {
    for _ in $(seq 50); do ss -Huln "sport = :$1" | grep -q . && return; sleep 0.1; done
    echo "nothing listens on UDP $1" >&2; exit 1
}
probe http-404 http://127.0.0.1:18080/status/404
probe http-500 http://127.0.0.1:18080/status/500
probe http-503 http://127.0.0.1:18080/status/503
probe http-403 http://127.0.0.1:18080/status/403
probe http-401-basic http://admin:wrong@127.0.0.1:18080/basic
probe http-401-digest http://admin:wrong@127.0.0.1:18080/digest
probe rtsp-401-basic rtsp://admin:wrong@127.0.0.1:18554/test
probe rtsp-401-digest rtsp://admin:wrong@127.0.0.1:18555/test
probe rtsp-no-path rtsp://admin:right@127.0.0.1:18554/nosuch
probe http-refused http://127.0.0.1:18099/cam
probe rtsp-refused rtsp://127.0.0.1:18099/cam
probe http-no-answer http://127.0.0.1:18082/cam 2
probe rtsp-no-answer rtsp://127.0.0.1:18082/cam 2
probe http-closed http://127.0.0.1:18081/cam
probe rtsp-closed rtsp://127.0.0.1:18081/cam
probe http-unknown-host http://camera.invalid/cam
probe rtsp-unknown-host rtsp://camera.invalid/cam
probe https-to-http https://127.0.0.1:18080/cam
probe codec-sonic http://127.0.0.1:18080/file/sonic.nut
probe login-page http://127.0.0.1:18080/file/login.html
probe scheme-unknown foo://127.0.0.1:18080/cam
probe scheme-srt srt://127.0.0.1:18099
# A login asked of an address that gives none.
probe http-401-no-login http://127.0.0.1:18080/basic
probe rtsp-401-no-login rtsp://127.0.0.1:18554/test
# A refused RTSP open as the player makes it (its transports, its socket
# timeout in the address FFmpeg names).
probe rtsp-refused-auto rtsp://127.0.0.1:18099/cam 5 $rtsp_auto $live
probe http-redirect-loop http://127.0.0.1:18080/loop
probe http-redirect-to-file http://127.0.0.1:18080/to-file/etc/passwd
# The first picture comes; the next boundary has lost its dashes.
probe mjpeg-broken-boundary http://127.0.0.1:18080/mjpeg-broken-boundary 5 $network
probe rtsp-unknown-payload rtsp://127.0.0.1:18556/sbc 5 $rtsp_auto $live
probe rtsp-data-only rtsp://127.0.0.1:18556/gst 5 $rtsp_auto $live
probe rtsp-multicast-port-taken "rtsp://127.0.0.1:18556/multicast#transport=multicast" 5 $rtsp_multicast $live
# Nobody sends to the port.
probe udp-no-data udp://127.0.0.1:18300 5 $live
# RTP without an SDP file, read as MPEG-TS as the player reads it.
probe rtp-no-data rtp://127.0.0.1:18304 5 $live demuxer-lavf-format=mpegts
# An SRT listener that takes the caller and never sends (its source is a
# UDP port nobody sends to); and the port of a sender that has gone.
srt-live-transmit -q udp://127.0.0.1:18301 "srt://127.0.0.1:18302?mode=listener" > srt-quiet.log 2>&1 &
udp_bound 18302
probe srt-no-data srt://127.0.0.1:18302 5 $live
ffmpeg -hide_banner -loglevel error -re -f lavfi -i testsrc=size=160x90:rate=10 -c:v mpeg2video -f mpegts \
    "srt://127.0.0.1:18303?mode=listener" > srt-gone.log 2>&1 &
sender=$!
udp_bound 18303
kill $sender
wait $sender || true
probe srt-sender-gone srt://127.0.0.1:18303 5 $live
echo "wrote $out"
