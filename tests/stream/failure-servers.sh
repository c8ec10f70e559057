# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by capture-failures.sh and bench/failures.sh, as root, inside a
# fresh network namespace that has only the loopback device (unshare --net
# --mount), so that no packet can leave 127.0.0.1; $work is an empty
# folder that becomes the current one. Starts what a camera can fail with:
#   a name server on 127.0.0.1 that answers every question "no such name"
#   HTTP on 18080: /status/N, /basic, /digest (401), /file/NAME from $work,
#   /loop (302 to itself), /to-file/PATH (302 to file:///PATH),
#   /mjpeg-broken-boundary (MJPEG whose boundary lines lose their dashes)
#   18081 accepts and closes at once; 18082 listens and never accepts
#   GStreamer's RTSP server, user admin, password right, stream /test:
#   Basic on 18554, Digest on 18555; on 18556 without a login /sbc, /gst
#   and /multicast (failure_rtsp.py)
# and three files in $work: login.html, frame.jpg and sonic.nut (audio in a
# codec whose decoder FFmpeg keeps switched off). Multicast goes over the
# loopback device of this namespace, which has a route for it.
servers_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The routes below are for a namespace of its own: nothing but loopback.
if ip -o link show | grep -qv ': lo:'; then
    echo "failure-servers.sh: not in a network namespace of its own" >&2
    exit 1
fi
cd "$work"
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
echo "nameserver 127.0.0.1" > resolv.conf
mount --bind resolv.conf /etc/resolv.conf

printf '<html><body>Login</body></html>\n' > login.html
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=160x90 -frames:v 1 frame.jpg
ffmpeg -hide_banner -loglevel error -f lavfi -i sine -t 1 -strict -2 -c:a sonic sonic.nut

/usr/bin/python3 "$servers_dir/failure_servers.py" 18080 > servers.log 2>&1 &
/usr/bin/python3 "$servers_dir/failure_rtsp.py" 18554 > rtsp.log 2>&1 &
for log in servers.log rtsp.log; do
    for _ in $(seq 50); do grep -q READY $log && break; sleep 0.2; done
    grep -q READY $log || { cat $log; exit 1; }
done
