#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# GStreamer's RTSP server: user admin, password right; Basic on BASE,
# Digest on BASE+1; the stream is /test.
import sys, gi
gi.require_version("Gst", "1.0"); gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer
Gst.init(None)
def serve(port, method):
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1"); server.set_service(str(port))
    f = GstRtspServer.RTSPMediaFactory()
    f.set_launch("( videotestsrc is-live=true ! video/x-raw,width=160,height=90,framerate=5/1 "
                 "! x264enc tune=zerolatency speed-preset=ultrafast ! rtph264pay name=pay0 pt=96 )")
    f.set_shared(True)
    f.add_role_from_structure(Gst.Structure.from_string(
        "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true")[0])
    server.get_mount_points().add_factory("/test", f)
    auth = GstRtspServer.RTSPAuth()
    auth.set_supported_methods(method)
    token = GstRtspServer.RTSPToken()
    token.set_string("media.factory.role", "user")
    if method == GstRtsp.RTSPAuthMethod.DIGEST: auth.add_digest("admin", "right", token)
    else: auth.add_basic(GstRtspServer.RTSPAuth.make_basic("admin", "right"), token)
    server.set_auth(auth)
    server.attach(None)
base = int(sys.argv[1])
serve(base, GstRtsp.RTSPAuthMethod.BASIC)
serve(base + 1, GstRtsp.RTSPAuthMethod.DIGEST)
print("READY", flush=True)
GLib.MainLoop().run()
