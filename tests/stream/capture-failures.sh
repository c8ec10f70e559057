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
# way the player does (rtsp over TCP, no config, no scripts) and keeps the
# end-file error, every log line at level info or above, and how long the
# open took. Needs mpv's development files, ffmpeg, a C compiler and
# GStreamer's RTSP server for Python (python3-gi, gir1.2-gst-rtsp-server-1.0).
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
    if (mpv_initialize(mpv) < 0)
        return 3;
    mpv_request_log_messages(mpv, "info");
    const char *cmd[] = {"loadfile", argv[1], NULL};
    const long long start = nowMs();
    mpv_command_async(mpv, 1, cmd);
    for (;;) {
        /* An open that says nothing for 20 s is given up, as a pane would. */
        mpv_event *e = mpv_wait_event(mpv, 1);
        if (e->event_id == MPV_EVENT_NONE && nowMs() - start >= 20000) {
            printf("elapsed\t%lld\nend\t\n", nowMs() - start);
            break;
        }
        if (e->event_id == MPV_EVENT_LOG_MESSAGE) {
            mpv_event_log_message *m = e->data;
            size_t n = strlen(m->text);
            while (n && m->text[n - 1] == '\n')
                --n;
            printf("log\t%s\t%s\t%.*s\n", m->prefix, m->level, (int)n, m->text);
        }
        if (e->event_id == MPV_EVENT_END_FILE) {
            mpv_event_end_file *f = e->data;
            printf("elapsed\t%lld\nend\t%s\n", nowMs() - start,
                   f->reason == MPV_END_FILE_REASON_ERROR ? mpv_error_string(f->error) : "");
            break;
        }
    }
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
    echo "# how long the open took (ms), libmpv's end-file error (empty: no end"
    echo "# within 20 s) and the log lines at level info and above."
} > "$out"
probe() { # name url [network-timeout]
    { echo; echo "case	$1"; echo "url	$2"; echo "timeout	${3:-5}"; ./probe "$2" "${3:-5}"; } >> "$out"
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
echo "wrote $out"
