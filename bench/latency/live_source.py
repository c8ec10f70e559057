#!/usr/bin/python3
"""A camera-like live source for the latency benchmark.

ffmpeg makes a picture that carries its own frame number as two rows of
16 black/white blocks (row A: the bits of the number, lowest bit left;
row B: the same bits inverted) on a magenta ground, with moving colour
below; encodes it with x264 -tune zerolatency in real time (-re) and hands
it to this script, which sends it on and writes down when each frame left:

  HTTP MPEG-TS   http://127.0.0.1:<http-port>/live.ts  (any number of clients)
  RTSP (H.264)   rtsp://127.0.0.1:<rtsp-port>/live     (GStreamer's RTSP server)

    live_source.py --log FILE [--http-port N] [--rtsp-port N] [--size 640x360]
                   [--fps 25] [--gop 25] [--bitrate 1M] [--audio] [--input FILE.ts]
                   [--stall-secs 3] [--seconds S]
    live_source.py --make FILE.ts --seconds S [--size 1920x1080 --fps 30 ...]

The log has one line per frame and path, "http N T" and "rtp N T": frame N
(the number drawn into it) left at T, CLOCK_MONOTONIC nanoseconds (the
clock of the probe). SIGUSR1 stalls the source for --stall-secs (ffmpeg is
stopped, then goes on and sends what it owes at once, as a camera whose
network stalled): "stall_begin T" and "stall_end T" lines.

--input sends a file made with --make instead (ffmpeg -re -c copy), for
large pictures whose live encoding would take the cores the players need.
Prints "READY http=<port> rtsp=<port>" once both listen. Exits by itself
after --seconds (default 3600), or on SIGTERM/SIGINT.
"""

import argparse
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

MISSING = 77


def picture_graph(w, h, fps, seconds=None):
    """The lavfi graph: magenta ground, the number band, testsrc2 below."""
    bw = (w * 9 // 10) // 16
    x0 = w // 20
    ya, yb, bh = h // 10, h * 3 // 10, h // 5
    dur = ":d=%d" % seconds if seconds else ""
    g = "color=c=0xFF00FF:s=%dx%d:r=%d%s[bg];" % (w, h, fps, dur)
    g += "testsrc2=s=%dx%d:r=%d%s[fg];" % (bw * 16, h * 2 // 5, fps, dur)
    g += "[bg][fg]overlay=x=%d:y=%d:shortest=1" % (x0, h * 11 // 20)
    g += ",drawbox=x=%d:y=%d:w=%d:h=%d:color=black:t=fill" % (x0, ya, bw * 16, bh * 2)
    for i in range(16):
        x = x0 + i * bw
        bit = "mod(floor(n/%d),2)" % (1 << i)
        g += ",drawbox=x=%d:y=%d:w=%d:h=%d:color=white:t=fill:enable='%s'" % (x, ya, bw, bh, bit)
        g += ",drawbox=x=%d:y=%d:w=%d:h=%d:color=white:t=fill:enable='1-%s'" % (x, yb, bw, bh, bit)
    return g


def encoder_args(args):
    rate = args.bitrate
    return ["-c:v", "libx264", "-preset", args.preset, "-tune", "zerolatency", "-g", str(args.gop),
            "-bf", "0", "-pix_fmt", "yuv420p", "-b:v", rate, "-maxrate", rate, "-bufsize", rate]


def size_of(text):
    w, h = text.lower().split("x")
    return int(w), int(h)


def make_file(args):
    w, h = size_of(args.size)
    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
           picture_graph(w, h, args.fps, args.seconds)]
    if args.audio:
        cmd += ["-f", "lavfi", "-i", "sine=f=440:r=48000:d=%d" % args.seconds, "-c:a", "aac", "-b:a", "64k"]
    cmd += encoder_args(args) + ["-f", "mpegts", args.make]
    return subprocess.call(cmd)


class Log:
    def __init__(self, path):
        self.f = open(path, "a", buffering=1)
        self.lock = threading.Lock()

    def write(self, *words):
        with self.lock:
            self.f.write(" ".join(str(w) for w in words) + "\n")


class HttpRelay:
    """Sends the MPEG-TS from ffmpeg to every HTTP client as it comes."""

    def __init__(self, port, log, fps):
        self.log = log
        self.ticks = 90000 // fps
        self.clients = []
        self.lock = threading.Lock()
        self.first_pts = None
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            s, _ = self.listener.accept()
            threading.Thread(target=self.greet, args=(s,), daemon=True).start()

    def greet(self, s):
        s.settimeout(5)
        head = b""
        try:
            while b"\r\n\r\n" not in head:
                more = s.recv(4096)
                if not more:
                    s.close()
                    return
                head += more
            s.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\nCache-Control: no-cache\r\n\r\n")
        except OSError:
            s.close()
            return
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.lock:
            self.clients.append(s)

    def frames_in(self, data):
        """Frame numbers of the video PES packets that start in data."""
        out = []
        for i in range(0, len(data) - 187, 188):
            p = data[i:i + 188]
            if p[0] != 0x47 or not p[1] & 0x40:
                continue
            af = (p[3] >> 4) & 3
            j = 4
            if af & 2:
                j += 1 + p[4]
            if not af & 1 or j + 14 > 188:
                continue
            if p[j:j + 3] != b"\x00\x00\x01" or not 0xE0 <= p[j + 3] <= 0xEF or not p[j + 7] & 0x80:
                continue
            b = p[j + 9:j + 14]
            pts = ((b[0] >> 1) & 7) << 30 | b[1] << 22 | (b[2] >> 1) << 15 | b[3] << 7 | b[4] >> 1
            if self.first_pts is None:
                self.first_pts = pts
            out.append(round(((pts - self.first_pts) % (1 << 33)) / self.ticks))
        return out

    def run(self, pipe):
        pending = b""
        while True:
            more = os.read(pipe, 1 << 16)
            if not more:
                return
            pending += more
            n = len(pending) // 188 * 188
            data, pending = pending[:n], pending[n:]
            if not data:
                continue
            frames = self.frames_in(data)
            t = time.monotonic_ns()
            for f in frames:
                self.log.write("http", f, t)
            with self.lock:
                clients = list(self.clients)
            for s in clients:
                try:
                    s.sendall(data)
                except OSError:
                    with self.lock:
                        self.clients.remove(s)
                    s.close()


class RtspRelay:
    """RTP from ffmpeg into GStreamer's RTSP server (one shared stream)."""

    def __init__(self, port, log, fps):
        import gi

        gi.require_version("Gst", "1.0")
        gi.require_version("GstRtspServer", "1.0")
        from gi.repository import Gst, GstRtspServer

        self.Gst = Gst
        Gst.init(None)
        self.log = log
        self.ticks = 90000 // fps
        self.first_ts = None
        self.last_ts = None
        self.appsrc = None
        self.rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rtp.bind(("127.0.0.1", 0))
        self.rtp.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        # ffmpeg sends its RTCP to the next port up; take it so that no
        # "port unreachable" comes back to it.
        self.rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            self.rtcp.bind(("127.0.0.1", self.rtp.getsockname()[1] + 1))
        except OSError:
            pass
        self.in_port = self.rtp.getsockname()[1]

        self.server = GstRtspServer.RTSPServer()
        self.server.set_address("127.0.0.1")
        self.server.set_service(str(port))
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(
            "( appsrc name=src is-live=true format=time do-timestamp=true "
            "caps=application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96 "
            "! rtph264depay ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=0 )")
        factory.set_shared(True)
        factory.connect("media-configure", self.configure)
        self.server.get_mount_points().add_factory("/live", factory)
        if self.server.attach(None) == 0:
            raise OSError("cannot listen on port %d" % port)
        self.port = int(self.server.get_bound_port())

    def configure(self, factory, media):
        self.appsrc = media.get_element().get_child_by_name("src")
        media.connect("unprepared", lambda m: setattr(self, "appsrc", None))

    def run(self):
        while True:
            data = self.rtp.recv(65536)
            if len(data) < 12:
                continue
            ts = struct.unpack("!I", data[4:8])[0]
            if ts != self.last_ts:
                self.last_ts = ts
                if self.first_ts is None:
                    self.first_ts = ts
                self.log.write("rtp", round(((ts - self.first_ts) % (1 << 32)) / self.ticks), time.monotonic_ns())
            src = self.appsrc
            if src is not None:
                src.emit("push-buffer", self.Gst.Buffer.new_wrapped(data))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--log")
    p.add_argument("--http-port", type=int, default=0)
    p.add_argument("--rtsp-port", type=int, default=-1, help="-1: no RTSP")
    p.add_argument("--size", default="640x360")
    p.add_argument("--fps", type=int, default=25)
    p.add_argument("--gop", type=int, default=25)
    p.add_argument("--bitrate", default="1M")
    p.add_argument("--preset", default="ultrafast")
    p.add_argument("--audio", action="store_true")
    p.add_argument("--input")
    p.add_argument("--make")
    p.add_argument("--stall-secs", type=float, default=3)
    p.add_argument("--seconds", type=int, default=3600)
    args = p.parse_args()

    if args.make:
        return make_file(args)

    log = Log(args.log)
    http = HttpRelay(args.http_port, log, args.fps)
    rtsp = None
    if args.rtsp_port >= 0:
        try:
            rtsp = RtspRelay(args.rtsp_port, log, args.fps)
        except (ImportError, ValueError) as e:
            print("MISSING %s" % e, flush=True)
            return MISSING

    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"]
    if args.input:
        cmd += ["-re", "-i", args.input, "-map", "0", "-c", "copy"]
    else:
        w, h = size_of(args.size)
        cmd += ["-re", "-f", "lavfi", "-i", picture_graph(w, h, args.fps)]
        if args.audio:
            cmd += ["-re", "-f", "lavfi", "-i", "sine=f=440:r=48000", "-map", "0:v", "-map", "1:a",
                    "-c:a", "aac", "-b:a", "64k"]
        else:
            cmd += ["-map", "0:v"]
        cmd += encoder_args(args)
    outputs = "[f=mpegts]pipe:1"
    if rtsp:
        outputs += "|[f=rtp:select=v:onfail=ignore]rtp://127.0.0.1:%d?pkt_size=1200" % rtsp.in_port
    cmd += ["-flush_packets", "1", "-f", "tee", outputs]
    ff = subprocess.Popen(cmd, stdout=subprocess.PIPE)

    def stall(*_):
        def run():
            log.write("stall_begin", time.monotonic_ns())
            os.kill(ff.pid, signal.SIGSTOP)
            time.sleep(args.stall_secs)
            os.kill(ff.pid, signal.SIGCONT)
            log.write("stall_end", time.monotonic_ns())
        threading.Thread(target=run, daemon=True).start()

    done = threading.Event()
    signal.signal(signal.SIGUSR1, stall)
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    threading.Thread(target=lambda: (http.run(ff.stdout.fileno()), done.set()), daemon=True).start()
    if rtsp:
        threading.Thread(target=rtsp.run, daemon=True).start()
        from gi.repository import GLib

        loop = GLib.MainLoop()
        threading.Thread(target=lambda: (done.wait(), loop.quit()), daemon=True).start()
        GLib.timeout_add_seconds(args.seconds, lambda: done.set() or False)
        print("READY http=%d rtsp=%d" % (http.port, rtsp.port), flush=True)
        loop.run()
    else:
        print("READY http=%d rtsp=-1" % http.port, flush=True)
        done.wait(args.seconds)
    ff.send_signal(signal.SIGCONT)
    ff.terminate()
    try:
        ff.wait(5)
    except subprocess.TimeoutExpired:
        ff.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
