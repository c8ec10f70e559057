#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# HTTP on BASE (statuses, Basic and Digest challenges, files, redirects, an
# MJPEG stream whose boundary breaks), a port that accepts and closes at once
# (BASE+1), one that listens and never accepts (BASE+2), and the name server
# that knows no name.
import http.server, socket, socketserver, sys, threading, time
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def reply(self, code, header=None, body=b""):
        self.send_response(code)
        if header: self.send_header(*header)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    # MJPEG (frame.jpg again and again) whose first part is sound and whose
    # later parts lose the two dashes of their boundary line.
    def broken_mjpeg(self):
        self.send_response(200)
        self.send_header("Content-Type", "multipart/x-mixed-replace;boundary=frame")
        self.end_headers()
        jpeg = open("frame.jpg", "rb").read()
        boundary = b"--frame"
        try:
            while True:
                self.wfile.write(boundary + b"\r\nContent-Type: image/jpeg\r\nContent-Length: %d\r\n\r\n" % len(jpeg)
                                 + jpeg + b"\r\n")
                self.wfile.flush()
                boundary = b"frame"
                time.sleep(0.2)
        except OSError:
            pass
    def do_GET(self):
        p = self.path
        if p.startswith("/status/"): self.reply(int(p[8:]))
        elif p == "/basic": self.reply(401, ("WWW-Authenticate", 'Basic realm="camera"'))
        elif p == "/digest":
            self.reply(401, ("WWW-Authenticate", 'Digest realm="camera", qop="auth", nonce="5f2b7c1d9e"'))
        elif p.startswith("/file/"): self.reply(200, None, open(p[6:], "rb").read())
        elif p == "/loop": self.reply(302, ("Location", "/loop"))
        # /to-file/etc/passwd answers "Location: file:///etc/passwd".
        elif p.startswith("/to-file/"): self.reply(302, ("Location", "file://" + p[8:]))
        elif p == "/mjpeg-broken-boundary": self.broken_mjpeg()
        else: self.reply(404)
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
def closer(sock):
    while True: sock.accept()[0].close()
def names(sock):
    while True:
        q, peer = sock.recvfrom(512)
        if len(q) >= 12:  # NXDOMAIN, the question echoed
            sock.sendto(q[:2] + bytes([0x81 | q[2] & 1, 0x83]) + q[4:6] + bytes(6) + q[12:], peer)
base = int(sys.argv[1])
srv = Server(("127.0.0.1", base), Handler)
threading.Thread(target=srv.serve_forever, daemon=True).start()
c = socket.socket(); c.bind(("127.0.0.1", base + 1)); c.listen(8)
threading.Thread(target=closer, args=(c,), daemon=True).start()
s = socket.socket(); s.bind(("127.0.0.1", base + 2)); s.listen(8)
d = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); d.bind(("127.0.0.1", 53))
threading.Thread(target=names, args=(d,), daemon=True).start()
print("READY", flush=True)
threading.Event().wait()
