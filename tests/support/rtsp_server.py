#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A small RTSP server on 127.0.0.1 for the soak and player tests: a live
H.264 test pattern at rtsp://127.0.0.1:<port>/test, the same offered over
UDP only at /udp and over TCP only at /tcp.

    rtsp_server.py --port N [--seconds S] [--user U --password P]

With a user, the stream asks for that user name and password (Basic).
Port 0 takes a free port. Prints "READY <port>" on stdout once it listens; exits by itself after
S seconds (default 3600) so that a forgotten server does not linger.
Exits with 77 when GStreamer's RTSP server or an element is missing.
"""

import argparse
import sys

MISSING = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--seconds", type=int, default=3600)
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    args = parser.parse_args()

    try:
        import gi

        gi.require_version("Gst", "1.0")
        gi.require_version("GstRtsp", "1.0")
        gi.require_version("GstRtspServer", "1.0")
        from gi.repository import GLib, Gst, GstRtsp, GstRtspServer
    except (ImportError, ValueError) as e:
        print("MISSING %s" % e, flush=True)
        return MISSING

    Gst.init(None)
    for element in ("videotestsrc", "x264enc", "rtph264pay"):
        if Gst.ElementFactory.find(element) is None:
            print("MISSING element %s" % element, flush=True)
            return MISSING

    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(
        "( videotestsrc is-live=true pattern=ball "
        "! video/x-raw,width=320,height=180,framerate=15/1 "
        "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=15 "
        "! rtph264pay name=pay0 pt=96 config-interval=1 )"
    )
    factory.set_shared(True)
    server.get_mount_points().add_factory("/test", factory)
    factories = [factory]
    for path, protocols in (("/udp", GstRtsp.RTSPLowerTrans.UDP), ("/tcp", GstRtsp.RTSPLowerTrans.TCP)):
        only = GstRtspServer.RTSPMediaFactory()
        only.set_launch(factory.get_launch())
        only.set_shared(True)
        only.set_protocols(protocols)
        server.get_mount_points().add_factory(path, only)
        factories.append(only)
    if args.user:
        # Only the user may see and play the streams.
        for f in factories:
            f.add_role_from_structure(
                Gst.Structure.from_string(
                    "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"
                )[0]
            )
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "user")
        auth = GstRtspServer.RTSPAuth()
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
        server.set_auth(auth)
    if server.attach(None) == 0:
        print("CANNOT LISTEN on port %d" % args.port, flush=True)
        return 1

    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(args.seconds, loop.quit)
    print("READY %d" % server.get_bound_port(), flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
