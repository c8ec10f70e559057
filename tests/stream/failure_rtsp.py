#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# GStreamer's RTSP server: user admin, password right; Basic on BASE,
# Digest on BASE+1; the stream is /test. On BASE+2, without a login: /sbc,
# sound in SBC (a payload FFmpeg has no reader for), /gst, GStreamer's own
# payload (X-GST, which FFmpeg takes for data), and /multicast, sent only to
# the group 224.3.0.1 on ports 18600-18601 (the server binds the RTP port
# itself, 0.0.0.0:18600 without address reuse: a client on this host finds
# it taken).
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
def factory(launch):
    f = GstRtspServer.RTSPMediaFactory()
    f.set_launch("( " + launch + " name=pay0 pt=96 )")
    f.set_shared(True)
    return f
def serve_open(port):
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1"); server.set_service(str(port))
    mounts = server.get_mount_points()
    mounts.add_factory("/sbc", factory("audiotestsrc is-live=true ! sbcenc ! rtpsbcpay"))
    mounts.add_factory("/gst", factory("videotestsrc is-live=true ! video/x-raw,width=160,height=90,framerate=5/1 "
                                       "! rtpgstpay"))
    multicast = factory("videotestsrc is-live=true ! video/x-raw,width=160,height=90,framerate=5/1 "
                        "! x264enc tune=zerolatency speed-preset=ultrafast ! rtph264pay")
    multicast.set_protocols(GstRtsp.RTSPLowerTrans.UDP_MCAST)
    pool = GstRtspServer.RTSPAddressPool()
    pool.add_range("224.3.0.1", "224.3.0.1", 18600, 18601, 1)
    multicast.set_address_pool(pool)
    mounts.add_factory("/multicast", multicast)
    server.attach(None)
base = int(sys.argv[1])
serve(base, GstRtsp.RTSPAuthMethod.BASIC)
serve(base + 1, GstRtsp.RTSPAuthMethod.DIGEST)
serve_open(base + 2)
print("READY", flush=True)
GLib.MainLoop().run()
