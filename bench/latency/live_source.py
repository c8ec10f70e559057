#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A camera-like live source for the latency benchmark.

ffmpeg makes a picture that carries its own frame number as two rows of
16 black/white blocks (row A: the bits of the number, lowest bit left;
row B: the same bits inverted) on a magenta ground, with moving colour
below; encodes it with x264 -tune zerolatency in real time (-re) and hands
it to this script, which sends it on and writes down when each frame left:

  HTTP MPEG-TS   http://127.0.0.1:<http-port>/live.ts  (any number of clients)
  RTSP (H.264)   rtsp://127.0.0.1:<rtsp-port>/live     (GStreamer's RTSP server)

and, named with --kinds, the other kinds of live source a camera or its
server speaks (all on 127.0.0.1; the players are the receivers of the
UDP kinds, so one player at a time):

  rtsp-udp    rtsp://127.0.0.1:<rtsp-port>/udp        the same RTSP server, UDP only
  rtp-sdp     an SDP file: the H.264 RTP of the RTSP server sent to a port
  rtp         rtp://127.0.0.1:<port>    MPEG-TS in RTP (payload 33)
  udp         udp://127.0.0.1:<port>    MPEG-TS, 7 packets a datagram
  srt         srt://127.0.0.1:<port>    srt-live-transmit's listener, fed MPEG-TS over UDP
  rtmp        rtmp://127.0.0.1:<port>/live/cam  nginx's RTMP module, fed by an
              ffmpeg that remuxes the MPEG-TS to FLV and publishes it
  flv         http://127.0.0.1:<port>/live.flv  HTTP-FLV: an ffmpeg remuxes the
              MPEG-TS to FLV; each client gets the FLV header, metadata and
              sequence header, then the stream from the next keyframe
  flv-listen  http://127.0.0.1:<port>/live.flv  HTTP-FLV from ffmpeg's own listener
              (-f flv -listen 1): one ffmpeg per client encodes the picture from
              frame 0 when the client comes and ends when it goes; the client
              reaches it through a TCP relay that passes every byte on as it comes
  mjpeg       http://127.0.0.1:<port>/video.mjpg  multipart/x-mixed-replace JPEGs
              (a camera's MJPEG stream; a second ffmpeg draws the same picture)
  bursty      http://127.0.0.1:<port>/bursty.ts  the HTTP MPEG-TS sent in clumps
              every 0.15 to 0.7 s, an imitation of VLC's HTTP output
  bursty-even the same in clumps every 0.6 s exactly
  vlc         http://127.0.0.1:<port>/  VLC's own HTTP MPEG-TS output (cvlc
              --sout '#standard{access=http,mux=ts,...}', as user nobody when
              run as root: VLC refuses root), restreaming the HTTP MPEG-TS

    live_source.py --log FILE [--http-port N] [--rtsp-port N] [--kinds "udp rtp ..."]
                   [--size 640x360] [--fps 25] [--gop 25] [--bitrate 1M] [--audio]
                   [--input FILE.ts] [--stall-secs 3] [--seconds S]
    live_source.py --make FILE.ts --seconds S [--size 1920x1080 --fps 30 ...]

The log has one line per frame and path, "http N T", "rtp N T" or
"<kind> N T" ("rtp-ts" for the rtp kind): frame N (the number drawn into it) left at T,
CLOCK_MONOTONIC nanoseconds (the clock of the probe). For srt, rtmp and
flv, T is when the frame went into the relay (srt-live-transmit, the
remuxing ffmpeg and nginx), which every player then shares (vlc logs as
"http": VLC is the relay, reading the HTTP MPEG-TS); the RTSP kinds
and rtp-sdp log when the frame's RTP reached the relay, as before; for
flv-listen, when the frame's FLV tag from the listener's ffmpeg was whole in
the TCP relay the player reaches it through, before the relay passed it on. SIGUSR1
stalls the source for --stall-secs (ffmpeg is
stopped, then goes on and sends what it owes at once, as a camera whose
network stalled): "stall_begin T" and "stall_end T" lines.

--input sends a file made with --make instead (ffmpeg -re -c copy), for
large pictures whose live encoding would take the cores the players need.
Prints "URL <kind> <url>" per kind, then "READY http=<port> rtsp=<port>"
once all listen. Exits by itself
after --seconds (default 3600), or on SIGTERM/SIGINT.
"""

import argparse
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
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

    def run(self, pipe, sinks=()):
        """Reads the MPEG-TS from ffmpeg; sends it to the HTTP clients, then
        to each other sink, logging when each frame left by each."""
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
            self.send(data)
            for sink in sinks:
                try:
                    sink.send(data)
                except OSError as e:
                    print("%s: %s" % (sink.key, e), file=sys.stderr)
                    continue
                if getattr(sink, "logs_itself", False):
                    continue
                t = time.monotonic_ns()
                for f in frames:
                    self.log.write(sink.key, f, t)

    def send(self, data):
        with self.lock:
            clients = list(self.clients)
        for s in clients:
            try:
                s.sendall(data)
            except OSError:
                with self.lock:
                    self.clients.remove(s)
                s.close()


def free_port(kind=socket.SOCK_DGRAM, pair=False):
    """A free port on 127.0.0.1 (even, with the next one free too: RTP and
    its RTCP)."""
    while True:
        a = socket.socket(socket.AF_INET, kind)
        a.bind(("127.0.0.1", 0))
        port = a.getsockname()[1]
        if not pair:
            a.close()
            return port
        if port % 2 == 0 and port < 65535:
            b = socket.socket(socket.AF_INET, kind)
            try:
                b.bind(("127.0.0.1", port + 1))
                return port
            except OSError:
                pass
            finally:
                b.close()
        a.close()


class UdpSink:
    """MPEG-TS in datagrams of `packets` TS packets (7: ffmpeg's default;
    6: an RTP sender held to 1316-byte packets) to a player that listens, as
    plain UDP or in RTP (payload type 33, 90 kHz clock)."""

    def __init__(self, key, group, port, rtp=False, packets=7):
        self.key = key
        self.addr = (group, port)
        self.rtp = rtp
        self.packets = packets
        self.seq = 0
        self.ssrc = 0x51564C42
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))

    def send(self, data):
        for i in range(0, len(data), self.packets * 188):
            chunk = data[i:i + self.packets * 188]
            if self.rtp:
                ts = (time.monotonic_ns() * 9 // 100000) & 0xFFFFFFFF
                chunk = struct.pack("!BBHII", 0x80, 33, self.seq, ts, self.ssrc) + chunk
                self.seq = (self.seq + 1) & 0xFFFF
            try:
                self.sock.sendto(chunk, self.addr)
            except ConnectionRefusedError:
                pass  # nobody listens yet: a camera sends all the same


class PipeSink:
    """MPEG-TS into a relay process's standard input."""

    def __init__(self, key, proc):
        self.key = key
        self.proc = proc

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()


def remuxer(out):
    """An ffmpeg that remuxes the MPEG-TS on its standard input to out."""
    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-fflags", "nobuffer", "-f", "mpegts",
           "-i", "pipe:0", "-map", "0:v", "-c", "copy", "-flush_packets", "1"] + out
    return subprocess.Popen(cmd, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE if out[-1] == "pipe:1" else subprocess.DEVNULL)


class StreamServer:
    """An HTTP server that sends one stream to any number of clients; a new
    client first gets the stream's header (head()), then what comes once
    join(data) says a client may start."""

    def __init__(self, path, content_type):
        self.path = path.encode()
        self.content_type = content_type
        self.clients = []  # [socket, started]
        self.lock = threading.Lock()
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def head(self):
        return b""

    def accept(self):
        while True:
            s, _ = self.listener.accept()
            threading.Thread(target=self.greet, args=(s,), daemon=True).start()

    def greet(self, s):
        s.settimeout(5)
        req = b""
        try:
            while b"\r\n\r\n" not in req:
                more = s.recv(4096)
                if not more:
                    s.close()
                    return
                req += more
            if req.split(b" ")[1].split(b"?")[0] != self.path:
                s.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                s.close()
                return
            s.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: " + self.content_type.encode() +
                      b"\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n" + self.head())
        except (OSError, IndexError):
            s.close()
            return
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.lock:
            self.clients.append([s, False])

    def send(self, data, may_start=True):
        with self.lock:
            clients = list(self.clients)
        for c in clients:
            if not c[1]:
                if not may_start:
                    continue
                c[1] = True
            try:
                c[0].sendall(data)
            except OSError:
                with self.lock:
                    self.clients.remove(c)
                c[0].close()


class BurstySink(StreamServer):
    """HTTP MPEG-TS sent in clumps, as VLC's HTTP output sends it: what the
    encoder makes is held and let go together every 0.15 to 0.7 s (a fixed
    pseudo-random sequence), so a player gets a few frames at once, then
    nothing for a while. Logs when each frame left, at its clump's time.
    With `every`, the clumps come that many seconds apart exactly."""

    def __init__(self, key, log, frames_in, every=None):
        super().__init__("/bursty.ts", "video/mp2t")
        self.key = key
        self.every = every
        self.log = log
        self.frames_in = frames_in
        self.held = []
        self.hold_lock = threading.Lock()
        self.logs_itself = True
        threading.Thread(target=self.run, daemon=True).start()

    def send(self, data, may_start=True):
        if may_start is None:  # a clump let go
            return super().send(data)
        with self.hold_lock:
            self.held.append(data)

    def run(self):
        seed = 12345
        while True:
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            time.sleep(self.every or 0.15 + 0.55 * (seed % 1000) / 999)
            with self.hold_lock:
                data, self.held = b"".join(self.held), []
            if not data:
                continue
            t = time.monotonic_ns()
            for f in self.frames_in(data):
                self.log.write(self.key, f, t)
            self.send(data, None)


class FlvServer(StreamServer):
    """HTTP-FLV from the FLV of a remuxing ffmpeg."""

    def __init__(self, proc):
        super().__init__("/live.flv", "video/x-flv")
        self.proc = proc
        self.header = b""  # FLV header, metadata, AVC sequence header

    def head(self):
        return self.header

    def run(self):
        f = self.proc.stdout
        self.header = f.read(13)  # FLV header and the first "previous tag size"
        while True:
            th = f.read(11)
            if len(th) < 11:
                return
            size = int.from_bytes(th[1:4], "big")
            tag = th + f.read(size + 4)
            kind = th[0] & 0x1F
            body = tag[11:11 + size]
            if kind == 18 or (kind == 9 and len(body) > 1 and body[0] & 0x0F == 7 and body[1] == 0):
                self.header += tag  # metadata or sequence header: every client needs them
                continue
            key = kind == 9 and body[0] >> 4 == 1
            self.send(tag, may_start=key)


class FlvListener:
    """ffmpeg's own HTTP-FLV listener, as a camera set up with "-f flv -listen
    1" serves: it encodes the picture itself, waits for one client, starts
    from frame 0 once it has one and ends when the client goes; then the next
    one listens. The player reaches it through a TCP relay that hands on
    every byte both ways as it comes and tells when each frame left: the
    time is taken as the frame's FLV tag is complete in the relay, before it
    goes on, so no player can show a frame before its time. (Read from a
    second output of the same ffmpeg instead, the time came late now and
    then, the pane showed some frames before it, and those counted as never
    shown.)"""

    def __init__(self, args, log):
        self.args = args
        self.log = log
        self.inner = free_port(socket.SOCK_STREAM)  # ffmpeg's own port
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.proc = None
        self.done = False

    def stop(self):
        self.done = True
        if self.proc:
            self.proc.terminate()

    def run(self):
        w, h = size_of(self.args.size)
        cmd = (["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i",
                picture_graph(w, h, self.args.fps)] + encoder_args(self.args) +
               ["-f", "flv", "-listen", "1", "http://127.0.0.1:%d/live.flv" % self.inner])
        while not self.done:
            self.proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            end = time.monotonic() + 10
            while not listening(self.inner) and time.monotonic() < end and self.proc.poll() is None:
                time.sleep(0.02)
            player, _ = self.listener.accept()
            try:
                ffmpeg = socket.create_connection(("127.0.0.1", self.inner), 5)
            except OSError:
                player.close()
                self.proc.kill()
                self.proc.wait()
                continue
            for s in (player, ffmpeg):
                s.settimeout(None)
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self.pass_on, args=(player, ffmpeg), daemon=True).start()
            self.pass_on(ffmpeg, player, FlvFrames(self.args.fps))
            for s in (player, ffmpeg):
                s.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def pass_on(self, src, dst, frames=None):
        """Bytes from src to dst until either end goes; frames, when given,
        reads the FLV in them and names the frames each read completes."""
        while True:
            try:
                data = src.recv(1 << 16)
            except OSError:
                data = b""
            t = time.monotonic_ns()
            if not data:
                break
            done = frames.feed(data) if frames else []
            try:
                dst.sendall(data)
            except OSError:
                break
            for n in done:
                self.log.write("flv-listen", n, t)
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class FlvFrames:
    """Reads an HTTP response that carries FLV (chunked or not) as it comes:
    the numbers of the pictures whose tags each piece completes, from their
    presentation time (frame N at N frame periods)."""

    def __init__(self, fps):
        self.fps = fps
        self.head = b""
        self.chunked = None  # None: still in the response's header
        self.chunk_left = 0  # bytes of the chunk still to come
        self.raw = b""  # chunked framing not yet read
        self.flv = b""  # FLV bytes not yet read
        self.skip = None  # bytes of the FLV header still to skip (None: not read yet)

    def feed(self, data):
        if self.chunked is None:
            self.head += data
            end = self.head.find(b"\r\n\r\n")
            if end < 0:
                return []
            self.chunked = b"transfer-encoding: chunked" in self.head[:end].lower()
            data, self.head = self.head[end + 4:], b""
        if self.chunked:
            self.raw += data
            data = b""
            while self.raw:
                if self.chunk_left > 0:
                    take = self.raw[:self.chunk_left]
                    data += take
                    self.raw = self.raw[len(take):]
                    self.chunk_left -= len(take)
                    continue
                line = self.raw.find(b"\r\n")
                if line < 0:
                    break
                size = self.raw[:line].split(b";")[0].strip()
                self.raw = self.raw[line + 2:]
                if size:  # an empty line ends the chunk before
                    self.chunk_left = int(size, 16)
        self.flv += data
        return self.tags()

    def tags(self):
        out = []
        if self.skip is None:
            if len(self.flv) < 9:
                return out
            self.skip = int.from_bytes(self.flv[5:9], "big") + 4  # header and the first "previous tag size"
        if self.skip:
            cut = min(self.skip, len(self.flv))
            self.flv = self.flv[cut:]
            self.skip -= cut
            if self.skip:
                return out
        while len(self.flv) >= 11:
            size = int.from_bytes(self.flv[1:4], "big")
            if len(self.flv) < 11 + size + 4:
                break
            kind = self.flv[0] & 0x1F
            ms = int.from_bytes(self.flv[4:7], "big") | self.flv[7] << 24
            body = self.flv[11:11 + size]
            self.flv = self.flv[11 + size + 4:]
            if kind == 9 and len(body) > 4 and body[0] & 0x0F == 7 and body[1] == 1:
                shift = int.from_bytes(body[2:5], "big", signed=True)  # composition time
                out.append(round((ms + shift) * self.fps / 1000))
        return out


class MjpegServer(StreamServer):
    """A camera's MJPEG over HTTP: its own ffmpeg draws the numbered picture
    and encodes each frame as a JPEG; frame N is the N-th JPEG."""

    def __init__(self, args, log):
        super().__init__("/video.mjpg", "multipart/x-mixed-replace; boundary=frame")
        self.log = log
        w, h = size_of(args.size)
        cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i",
               picture_graph(w, h, args.fps), "-c:v", "mjpeg", "-q:v", "5", "-pix_fmt", "yuvj420p",
               "-flush_packets", "1", "-f", "image2pipe", "pipe:1"]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE)

    def run(self):
        pending = b""
        n = 0
        while True:
            more = os.read(self.proc.stdout.fileno(), 1 << 16)
            if not more:
                return
            pending += more
            while True:
                end = pending.find(b"\xff\xd9")
                if end < 0:
                    break
                jpeg, pending = pending[:end + 2], pending[end + 2:]
                self.log.write("mjpeg", n, time.monotonic_ns())
                self.send(b"--frame\r\nContent-Type: image/jpeg\r\nContent-Length: %d\r\n\r\n" % len(jpeg) +
                          jpeg + b"\r\n")
                n += 1


def start_vlc(source_url, port):
    """cvlc reading source_url and serving it as HTTP MPEG-TS on port, with
    VLC's defaults otherwise (its 1 s network caching among them)."""
    cmd = ["cvlc", "-q", "--no-interact", source_url,
           "--sout", "#standard{access=http,mux=ts,dst=127.0.0.1:%d/}" % port]
    if os.geteuid() == 0:
        cmd = ["runuser", "-u", "nobody", "--"] + cmd
    return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start_nginx(tmp, rtmp_port):
    """nginx with the RTMP module, its own prefix, configuration and log in
    tmp, listening on 127.0.0.1 only."""
    conf = os.path.join(tmp, "nginx.conf")
    with open(conf, "w") as f:
        f.write("""load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
worker_processes 1;
pid %s/nginx.pid;
error_log %s/nginx-error.log warn;
events { worker_connections 64; }
rtmp {
    server {
        listen 127.0.0.1:%d;
        application live {
            live on;
            record off;
        }
    }
}
""" % (tmp, tmp, rtmp_port))
    return subprocess.Popen(["nginx", "-p", tmp, "-c", conf, "-e", os.path.join(tmp, "nginx-error.log")])


def listening(port):
    """Whether a socket listens on 127.0.0.1:port, seen without connecting
    (a connection would be a listener's one client)."""
    with open("/proc/net/tcp") as f:
        return any(w[1] == "0100007F:%04X" % port and w[3] == "0A" for w in (line.split() for line in f))


def wait_listening(port, secs=10):
    end = time.monotonic() + secs
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


class RtspRelay:
    """RTP from ffmpeg into GStreamer's RTSP server (one shared stream)."""

    def __init__(self, port, log, fps):
        import gi

        gi.require_version("Gst", "1.0")
        gi.require_version("GstRtsp", "1.0")
        gi.require_version("GstRtspServer", "1.0")
        from gi.repository import Gst, GstRtsp, GstRtspServer

        self.Gst = Gst
        Gst.init(None)
        self.log = log
        self.ticks = 90000 // fps
        self.first_ts = None
        self.last_ts = None
        self.appsrcs = {}  # mount -> appsrc of its media while prepared
        self.sdp_addr = None  # where the RTP goes as well (the SDP file's port)
        self.forward = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.forward.bind(("127.0.0.1", 0))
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
        factory.connect("media-configure", self.configure, "/live")
        self.server.get_mount_points().add_factory("/live", factory)
        # The same stream over UDP only. (Not multicast: its groups lie
        # outside 127.0.0.0/8, where the benchmarks never send.)
        udp = GstRtspServer.RTSPMediaFactory()
        udp.set_launch(factory.get_launch())
        udp.set_shared(True)
        udp.set_protocols(GstRtsp.RTSPLowerTrans.UDP)
        udp.connect("media-configure", self.configure, "/udp")
        self.server.get_mount_points().add_factory("/udp", udp)
        if self.server.attach(None) == 0:
            raise OSError("cannot listen on port %d" % port)
        self.port = int(self.server.get_bound_port())

    def configure(self, factory, media, mount):
        self.appsrcs[mount] = media.get_element().get_child_by_name("src")
        media.connect("unprepared", lambda m: self.appsrcs.pop(mount, None))

    def write_sdp(self, path):
        """An SDP file for the H.264 RTP, sent on to a free port pair."""
        port = free_port(pair=True)
        self.sdp_addr = ("127.0.0.1", port)
        with open(path, "w") as f:
            f.write("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=live\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                    "m=video %d RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                    "a=fmtp:96 packetization-mode=1\r\n" % port)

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
            if self.sdp_addr:
                try:
                    self.forward.sendto(data, self.sdp_addr)
                except ConnectionRefusedError:
                    pass
            for src in list(self.appsrcs.values()):
                src.emit("push-buffer", self.Gst.Buffer.new_wrapped(data))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--log")
    p.add_argument("--http-port", type=int, default=0)
    p.add_argument("--rtsp-port", type=int, default=-1, help="-1: no RTSP")
    p.add_argument("--kinds", default="", help="more kinds of source (see above)")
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
    p.add_argument("--ts-per-datagram", type=int, default=7, help="TS packets in each datagram of rtp and udp")
    args = p.parse_args()

    if args.make:
        return make_file(args)

    log = Log(args.log)
    http = HttpRelay(args.http_port, log, args.fps)
    kinds = args.kinds.split()
    known = {"rtsp-udp", "rtp-sdp", "rtp", "udp", "srt", "rtmp", "flv", "flv-listen", "mjpeg", "bursty", "bursty-even",
             "vlc"}
    if set(kinds) - known:
        p.error("unknown kinds: %s" % " ".join(sorted(set(kinds) - known)))
    if {"rtsp-udp", "rtp-sdp"} & set(kinds) and args.rtsp_port < 0:
        args.rtsp_port = 0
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
        outputs += "|[f=rtp:select=v:onfail=ignore]rtp://127.0.0.1:%d?pkt_size=1200&localaddr=127.0.0.1" % rtsp.in_port
    cmd += ["-flush_packets", "1", "-f", "tee", outputs]
    ff = subprocess.Popen(cmd, stdout=subprocess.PIPE)

    # The other kinds: their relays and servers, and where the players go.
    tmp = tempfile.mkdtemp(prefix="live_source.")
    urls = []
    sinks = []
    helpers = []  # processes to end with the source
    threads = []
    listeners = []
    for kind in kinds:
        if kind == "rtsp-udp":
            urls.append((kind, "rtsp://127.0.0.1:%d/udp" % rtsp.port))
        elif kind == "rtp-sdp":
            sdp = os.path.join(tmp, "live.sdp")
            rtsp.write_sdp(sdp)
            urls.append((kind, sdp))
        elif kind in ("rtp", "udp"):
            # "rtp" in the log is the RTSP server's: this one logs as "rtp-ts".
            port = free_port(pair=kind == "rtp")
            sinks.append(UdpSink("rtp-ts" if kind == "rtp" else kind, "127.0.0.1", port, rtp=kind == "rtp",
                                 packets=args.ts_per_datagram))
            urls.append((kind, "%s://127.0.0.1:%d" % (kind, port)))
        elif kind in ("bursty", "bursty-even"):
            bursty = BurstySink(kind, log, http.frames_in, 0.6 if kind == "bursty-even" else None)
            sinks.append(bursty)
            urls.append((kind, "http://127.0.0.1:%d/bursty.ts" % bursty.port))
        elif kind == "vlc":
            port = free_port(socket.SOCK_STREAM)
            helpers.append(start_vlc("http://127.0.0.1:%d/live.ts" % http.port, port))
            if not wait_listening(port):
                print("VLC did not listen on %d" % port, file=sys.stderr)
            urls.append((kind, "http://127.0.0.1:%d/" % port))
        elif kind == "srt":
            port, feed = free_port(), free_port()
            helpers.append(subprocess.Popen(
                ["srt-live-transmit", "-q", "udp://127.0.0.1:%d" % feed,
                 "srt://127.0.0.1:%d?mode=listener" % port], stdout=subprocess.DEVNULL))
            sinks.append(UdpSink(kind, "127.0.0.1", feed))
            urls.append((kind, "srt://127.0.0.1:%d" % port))
        elif kind == "rtmp":
            port = free_port(socket.SOCK_STREAM)
            helpers.append(start_nginx(tmp, port))
            if not wait_listening(port):
                print("nginx did not listen on %d" % port, file=sys.stderr)
            push = remuxer(["-f", "flv", "rtmp://127.0.0.1:%d/live/cam" % port])
            helpers.append(push)
            sinks.append(PipeSink(kind, push))
            urls.append((kind, "rtmp://127.0.0.1:%d/live/cam" % port))
        elif kind == "flv":
            remux = remuxer(["-f", "flv", "-flvflags", "no_duration_filesize", "pipe:1"])
            helpers.append(remux)
            flv = FlvServer(remux)
            threads.append(flv.run)
            sinks.append(PipeSink(kind, remux))
            urls.append((kind, "http://127.0.0.1:%d/live.flv" % flv.port))
        elif kind == "flv-listen":
            listener = FlvListener(args, log)
            listeners.append(listener)
            threads.append(listener.run)
            urls.append((kind, "http://127.0.0.1:%d/live.flv" % listener.port))
        elif kind == "mjpeg":
            mjpeg = MjpegServer(args, log)
            helpers.append(mjpeg.proc)
            threads.append(mjpeg.run)
            urls.append((kind, "http://127.0.0.1:%d/video.mjpg" % mjpeg.port))
    for t in threads:
        threading.Thread(target=t, daemon=True).start()
    for listener in listeners:
        end = time.monotonic() + 10
        while not listening(listener.port) and time.monotonic() < end:
            time.sleep(0.05)
    for kind, url in urls:
        print("URL %s %s" % (kind, url), flush=True)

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
    threading.Thread(target=lambda: (http.run(ff.stdout.fileno(), sinks), done.set()), daemon=True).start()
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
    for listener in listeners:
        listener.stop()
    for proc in [ff] + helpers:
        proc.terminate()
    for proc in [ff] + helpers:
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
    shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
