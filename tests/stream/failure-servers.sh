# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by capture-failures.sh and bench/failures.sh, as root, inside a
# fresh network namespace that has only the loopback device (unshare --net
# --mount), so that no packet can leave 127.0.0.1; $work is an empty
# folder that becomes the current one. Starts what a camera can fail with:
#   a name server on 127.0.0.1 that answers every question "no such name"
#   HTTP on 18080: /status/N, /basic, /digest (401), /file/NAME from $work
#   18081 accepts and closes at once; 18082 listens and never accepts
#   GStreamer's RTSP server, user admin, password right, stream /test:
#   Basic on 18554, Digest on 18555
# and two files in $work: login.html and sonic.nut (audio in a codec whose
# decoder FFmpeg keeps switched off).
servers_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$work"
ip link set lo up
echo "nameserver 127.0.0.1" > resolv.conf
mount --bind resolv.conf /etc/resolv.conf

printf '<html><body>Login</body></html>\n' > login.html
ffmpeg -hide_banner -loglevel error -f lavfi -i sine -t 1 -strict -2 -c:a sonic sonic.nut

/usr/bin/python3 "$servers_dir/failure_servers.py" 18080 > servers.log 2>&1 &
/usr/bin/python3 "$servers_dir/failure_rtsp.py" 18554 > rtsp.log 2>&1 &
for log in servers.log rtsp.log; do
    for _ in $(seq 50); do grep -q READY $log && break; sleep 0.2; done
    grep -q READY $log || { cat $log; exit 1; }
done
