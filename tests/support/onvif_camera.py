#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A small ONVIF camera for tests: the device, Media, Media2 and PTZ services
over SOAP 1.2 on 127.0.0.1, and WS-Discovery probes on UDP.

It checks logins the way cameras do (WS-Security UsernameToken with a
password digest, or HTTP Digest with --digest), keeps its own clock
(--clock-offset), and writes one JSON line per call to --log (or stderr) so
that a test can see what a client asked for. The password never appears in
the log.

For a client's error paths it misbehaves on purpose, one operation at a
time (--fault, --unsupported, --stall, --oversize), or is no camera at all
(--not-onvif). --probe-group joins the WS-Discovery group as well, and only
runs inside a network namespace whose one interface is loopback.

Prints "READY http=PORT probe=UDPPORT" once it listens.
"""

import argparse
import base64
import binascii
import datetime
import hashlib
import hmac
import http.server
import io
import json
import os
import secrets
import socket
import struct
import sys
import threading
import time
import uuid
import xml.etree.ElementTree as ET
from urllib.parse import quote
from xml.sax.saxutils import escape

NS = {
    "env": "http://www.w3.org/2003/05/soap-envelope",
    "tds": "http://www.onvif.org/ver10/device/wsdl",
    "trt": "http://www.onvif.org/ver10/media/wsdl",
    "tr2": "http://www.onvif.org/ver20/media/wsdl",
    "tptz": "http://www.onvif.org/ver20/ptz/wsdl",
    "tt": "http://www.onvif.org/ver10/schema",
    "ter": "http://www.onvif.org/ver10/error",
    "wsse": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd",
    "wsu": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd",
    "wsa": "http://schemas.xmlsoap.org/ws/2004/08/addressing",
    "d": "http://schemas.xmlsoap.org/ws/2005/04/discovery",
    "dn": "http://www.onvif.org/ver10/network/wsdl",
}

DIGEST_TYPE = ("http://docs.oasis-open.org/wss/2004/01/"
               "oasis-200401-wss-username-token-profile-1.0#PasswordDigest")
PROBE_ACTION = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe"
MATCHES_ACTION = "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches"
ANONYMOUS = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
DISCOVERY_GROUP = "239.255.255.250"
DISCOVERY_PORT = 3702
PAN_TILT_VELOCITY = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace"
ZOOM_VELOCITY = "http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace"
PAN_TILT_POSITION = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace"
ZOOM_POSITION = "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace"
MAX_REQUEST = 1 << 20
IP_MULTICAST_ALL = getattr(socket, "IP_MULTICAST_ALL", 49)
CLOCK_SLACK = 300  # seconds a UsernameToken's Created may be off
STALL_SECONDS = 600
OVERSIZE = 2 << 20  # past any sane client's limit on an answer
REALM = "Quadview TestCam"
DEVICE_TYPES = {(NS["dn"], "NetworkVideoTransmitter"), (NS["tds"], "Device")}


def q(prefix, local):
    return "{%s}%s" % (NS[prefix], local)


class Fault(Exception):
    """A SOAP fault: env:Sender or env:Receiver, ter: subcodes, a reason."""

    def __init__(self, code, subcodes, reason, status=None):
        super().__init__(reason)
        self.code = code
        self.subcodes = subcodes
        self.reason = reason
        self.status = status if status is not None else (400 if code == "Sender" else 500)


def invalid_arg(subcode, reason):
    return Fault("Sender", ["ter:InvalidArgVal", subcode], reason)


class Log:
    """One JSON line per call, flushed at once; never the password."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.out = open(path, "a", encoding="utf-8") if path else sys.stderr

    def write(self, **fields):
        entry = {"time": int(time.time() * 1000)}
        entry.update({k: v for k, v in fields.items() if v is not None})
        line = json.dumps(entry, sort_keys=True)
        with self.lock:
            self.out.write(line + "\n")
            self.out.flush()


class Profile:
    def __init__(self, token, name, width, height, fps, bitrate, uri):
        self.token = token
        self.name = name
        self.width = width
        self.height = height
        self.fps = fps
        self.bitrate = bitrate
        self.uri = uri


class Ptz:
    """Where the head points, moved by ContinuousMove until its timeout or a
    Stop, and the presets in the order they were made."""

    def __init__(self):
        self.lock = threading.Lock()
        self.position = [0.0, 0.0, 0.0]
        self.velocity = [0.0, 0.0, 0.0]
        self.since = time.monotonic()
        self.until = self.since
        self.presets = [("Preset_Door", "Door", [0.25, 0.1, 0.0]),
                        ("Preset_Yard", "Yard", [-0.5, -0.2, 0.5])]
        self.made = 0

    def _settle(self):
        now = time.monotonic()
        end = min(now, self.until)
        if end > self.since:
            for i in range(3):
                low = 0.0 if i == 2 else -1.0
                moved = self.position[i] + self.velocity[i] * (end - self.since)
                self.position[i] = max(low, min(1.0, moved))
        self.since = now
        if now >= self.until:
            self.velocity = [0.0, 0.0, 0.0]

    def move(self, velocity, timeout):
        with self.lock:
            self._settle()
            self.velocity = list(velocity)
            self.until = time.monotonic() + timeout

    def stop(self, pan_tilt, zoom):
        with self.lock:
            self._settle()
            if pan_tilt:
                self.velocity[0] = self.velocity[1] = 0.0
            if zoom:
                self.velocity[2] = 0.0

    def status(self):
        with self.lock:
            self._settle()
            return list(self.position), list(self.velocity)

    def go_to(self, token):
        with self.lock:
            for t, _, where in self.presets:
                if t == token:
                    self._settle()
                    self.velocity = [0.0, 0.0, 0.0]
                    self.position = list(where)
                    return True
            return False

    def set(self, token, name):
        with self.lock:
            self._settle()
            here = list(self.position)
            for i, (t, n, _) in enumerate(self.presets):
                if token and t == token:
                    self.presets[i] = (t, name or n, here)
                    return t
            if token:
                return None
            self.made += 1
            new = "Preset_New%d" % self.made
            self.presets.append((new, name or new, here))
            return new

    def list(self):
        with self.lock:
            return list(self.presets)


def text_of(element, path):
    found = element.find(path, NS) if element is not None else None
    return found.text.strip() if found is not None and found.text else None


def xml_duration_seconds(text):
    """PT2S, PT1.5S, PT1M, PT0.5S: what clients send as a move's Timeout."""
    if not text or not text.startswith("PT"):
        return None
    rest, total, number = text[2:], 0.0, ""
    for ch in rest:
        if ch.isdigit() or ch == ".":
            number += ch
        elif ch in "HMS" and number:
            total += float(number) * {"H": 3600, "M": 60, "S": 1}[ch]
            number = ""
        else:
            return None
    return total if not number else None


def parse_created(text):
    try:
        value = text.strip()
        if value.endswith("Z"):
            value = value[:-1] + "+00:00"
        stamp = datetime.datetime.fromisoformat(value)
        if stamp.tzinfo is None:
            stamp = stamp.replace(tzinfo=datetime.timezone.utc)
        return stamp.timestamp()
    except (ValueError, AttributeError):
        return None


def float_attr(element, name):
    if element is None or element.get(name) is None:
        return None
    try:
        return float(element.get(name))
    except ValueError:
        raise invalid_arg("ter:InvalidVelocity", "Not a number: %s" % name)


class Camera:
    def __init__(self, args):
        self.args = args
        self.user = args.user
        self.password = args.password
        self.log = Log(args.log)
        self.ptz = None if args.no_ptz else Ptz()
        self.endpoint = "urn:uuid:%s" % uuid.uuid4()
        self.http_port = 0
        self.digest_nonces = set()
        self.nonce_lock = threading.Lock()
        self.profiles = [
            Profile("main", "MainStream", 1280, 720, 25, 4096, args.rtsp_main),
            Profile("sub", "SubStream", 320, 180, 15, 512, args.rtsp_sub),
        ]
        if args.one_profile:
            del self.profiles[1:]
        self.message_number = 0
        self.message_lock = threading.Lock()
        self.told_faults = {}
        for item in args.fault:
            op, _, reason = item.partition("=")
            self.told_faults[op] = reason or "Action failed"

    # The camera's own clock, which may run off the real one.
    def now(self):
        return time.time() + self.args.clock_offset

    def url(self, path):
        return "http://%s:%d%s" % (self.args.host, self.http_port, path)

    def scopes(self):
        return ["onvif://www.onvif.org/type/video_encoder",
                "onvif://www.onvif.org/type/ptz" if self.ptz else "onvif://www.onvif.org/type/Network_Video_Transmitter",
                "onvif://www.onvif.org/Profile/Streaming",
                "onvif://www.onvif.org/name/" + quote(self.args.name),
                "onvif://www.onvif.org/hardware/" + quote(self.args.hardware),
                "onvif://www.onvif.org/location/Test"]

    def profile(self, token):
        for p in self.profiles:
            if p.token == token:
                return p
        raise invalid_arg("ter:NoProfile", "No such profile")

    # ---- logins

    def check_username_token(self, header):
        token = header.find("wsse:Security/wsse:UsernameToken", NS) if header is not None else None
        if token is None:
            return "none"
        username = text_of(token, "wsse:Username")
        password = token.find("wsse:Password", NS)
        nonce = text_of(token, "wsse:Nonce")
        created = text_of(token, "wsu:Created")
        if username != self.user or password is None or nonce is None or created is None:
            return "refused"
        # A token without a Type carries the password itself: never taken.
        if password.get("Type") != DIGEST_TYPE:
            return "refused"
        try:
            raw_nonce = base64.b64decode(nonce, validate=True)
        except (binascii.Error, ValueError):
            return "refused"
        stamp = parse_created(created)
        if stamp is None or abs(stamp - self.now()) > CLOCK_SLACK:
            return "stale"
        digest = base64.b64encode(
            hashlib.sha1(raw_nonce + created.encode() + self.password.encode()).digest()).decode()
        given = (password.text or "").strip()
        return "ok" if hmac.compare_digest(digest, given) else "refused"

    def digest_challenge(self):
        nonce = secrets.token_hex(16)
        with self.nonce_lock:
            self.digest_nonces.add(nonce)
        return 'Digest realm="%s", qop="auth", algorithm=MD5, nonce="%s", opaque="%s"' % (
            REALM, nonce, secrets.token_hex(8))

    def check_http_digest(self, authorization, method, path):
        if not authorization or not authorization.lower().startswith("digest "):
            return "none"
        fields = parse_digest_fields(authorization[7:])
        with self.nonce_lock:
            known = fields.get("nonce") in self.digest_nonces
        if not known or fields.get("username") != self.user or fields.get("realm") != REALM:
            return "refused"
        if fields.get("qop") != "auth" or "nc" not in fields or "cnonce" not in fields:
            return "refused"
        if fields.get("uri") != path:
            return "refused"

        def md5(text):
            return hashlib.md5(text.encode()).hexdigest()

        ha1 = md5("%s:%s:%s" % (self.user, REALM, self.password))
        ha2 = md5("%s:%s" % (method, fields["uri"]))
        expected = md5("%s:%s:%s:%s:auth:%s" % (ha1, fields["nonce"], fields["nc"], fields["cnonce"], ha2))
        return "ok" if hmac.compare_digest(expected, fields.get("response", "")) else "refused"

    # ---- the services

    def services(self):
        found = [("tds", "/onvif/device_service", 2, 60), ("trt", "/onvif/media_service", 2, 60)]
        if not self.args.media1_only:
            found.append(("tr2", "/onvif/media2_service", 2, 60))
        if self.ptz:
            found.append(("tptz", "/onvif/ptz_service", 2, 60))
        return found

    def handle(self, path, op_ns, op, body):
        """The answer's body for one operation, or a Fault."""
        allowed = {p: prefix for prefix, p, _, _ in self.services()}
        if allowed.get(path) is None or NS[allowed[path]] != op_ns:
            raise Fault("Receiver", ["ter:ActionNotSupported"], "Optional Action Not Implemented")
        name = "%s_%s" % (allowed[path], op)
        method = getattr(self, name, None)
        if method is None:
            raise Fault("Receiver", ["ter:ActionNotSupported"], "Optional Action Not Implemented")
        return method(body)

    # device

    def tds_GetSystemDateAndTime(self, _body):
        t = datetime.datetime.fromtimestamp(self.now(), datetime.timezone.utc)
        stamp = ("<tt:Time><tt:Hour>%d</tt:Hour><tt:Minute>%d</tt:Minute><tt:Second>%d</tt:Second></tt:Time>"
                 "<tt:Date><tt:Year>%d</tt:Year><tt:Month>%d</tt:Month><tt:Day>%d</tt:Day></tt:Date>"
                 % (t.hour, t.minute, t.second, t.year, t.month, t.day))
        return ("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
                "<tt:DateTimeType>Manual</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings>"
                "<tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone>"
                "<tt:UTCDateTime>%s</tt:UTCDateTime><tt:LocalDateTime>%s</tt:LocalDateTime>"
                "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>" % (stamp, stamp)), {}

    def tds_GetServices(self, _body):
        items = "".join(
            "<tds:Service><tds:Namespace>%s</tds:Namespace><tds:XAddr>%s</tds:XAddr>"
            "<tds:Version><tt:Major>%d</tt:Major><tt:Minor>%d</tt:Minor></tds:Version></tds:Service>"
            % (NS[prefix], escape(self.url(path)), major, minor)
            for prefix, path, major, minor in self.services())
        return "<tds:GetServicesResponse>%s</tds:GetServicesResponse>" % items, {}

    def tds_GetCapabilities(self, _body):
        ptz = ("<tt:PTZ><tt:XAddr>%s</tt:XAddr></tt:PTZ>" % escape(self.url("/onvif/ptz_service"))
               if self.ptz else "")
        return ("<tds:GetCapabilitiesResponse><tds:Capabilities>"
                "<tt:Device><tt:XAddr>%s</tt:XAddr></tt:Device>"
                "<tt:Media><tt:XAddr>%s</tt:XAddr><tt:StreamingCapabilities>"
                "<tt:RTPMulticast>false</tt:RTPMulticast><tt:RTP_TCP>true</tt:RTP_TCP>"
                "<tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP></tt:StreamingCapabilities></tt:Media>"
                "%s</tds:Capabilities></tds:GetCapabilitiesResponse>"
                % (escape(self.url("/onvif/device_service")), escape(self.url("/onvif/media_service")), ptz)), {}

    def tds_GetDeviceInformation(self, _body):
        return ("<tds:GetDeviceInformationResponse>"
                "<tds:Manufacturer>Quadview Test</tds:Manufacturer><tds:Model>TestCam 1</tds:Model>"
                "<tds:FirmwareVersion>1.0.0</tds:FirmwareVersion><tds:SerialNumber>QV-0001</tds:SerialNumber>"
                "<tds:HardwareId>TestCam-1</tds:HardwareId></tds:GetDeviceInformationResponse>"), {}

    def tds_GetHostname(self, _body):
        return ("<tds:GetHostnameResponse><tds:HostnameInformation><tt:FromDHCP>false</tt:FromDHCP>"
                "<tt:Name>testcam</tt:Name></tds:HostnameInformation></tds:GetHostnameResponse>"), {}

    def tds_GetScopes(self, _body):
        items = "".join("<tds:Scopes><tt:ScopeDef>Fixed</tt:ScopeDef><tt:ScopeItem>%s</tt:ScopeItem></tds:Scopes>"
                        % escape(s) for s in self.scopes())
        return "<tds:GetScopesResponse>%s</tds:GetScopesResponse>" % items, {}

    # Media

    def ptz_configuration(self, prefix):
        return ('<%s token="ptz-config"><tt:Name>PTZ</tt:Name><tt:UseCount>2</tt:UseCount>'
                "<tt:NodeToken>ptz-node</tt:NodeToken>"
                "<tt:DefaultContinuousPanTiltVelocitySpace>%s</tt:DefaultContinuousPanTiltVelocitySpace>"
                "<tt:DefaultContinuousZoomVelocitySpace>%s</tt:DefaultContinuousZoomVelocitySpace>"
                "<tt:DefaultPTZTimeout>PT5S</tt:DefaultPTZTimeout></%s>"
                % (prefix, PAN_TILT_VELOCITY, ZOOM_VELOCITY, prefix))

    def video_source_configuration(self, prefix):
        return ('<%s token="source-config"><tt:Name>Source</tt:Name><tt:UseCount>2</tt:UseCount>'
                '<tt:SourceToken>source</tt:SourceToken><tt:Bounds x="0" y="0" width="1280" height="720"/></%s>'
                % (prefix, prefix))

    def media1_profile(self, p, element):
        encoder = ('<tt:VideoEncoderConfiguration token="encoder-%s"><tt:Name>%s</tt:Name>'
                   "<tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding>"
                   "<tt:Resolution><tt:Width>%d</tt:Width><tt:Height>%d</tt:Height></tt:Resolution>"
                   "<tt:Quality>5</tt:Quality><tt:RateControl><tt:FrameRateLimit>%d</tt:FrameRateLimit>"
                   "<tt:EncodingInterval>1</tt:EncodingInterval><tt:BitrateLimit>%d</tt:BitrateLimit>"
                   "</tt:RateControl><tt:H264><tt:GovLength>%d</tt:GovLength>"
                   "<tt:H264Profile>Main</tt:H264Profile></tt:H264>"
                   "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0</tt:IPv4Address>"
                   "</tt:Address><tt:Port>0</tt:Port><tt:TTL>1</tt:TTL><tt:AutoStart>false</tt:AutoStart>"
                   "</tt:Multicast><tt:SessionTimeout>PT60S</tt:SessionTimeout>"
                   "</tt:VideoEncoderConfiguration>"
                   % (p.token, p.name, p.width, p.height, p.fps, p.bitrate, p.fps * 2))
        ptz = self.ptz_configuration("tt:PTZConfiguration") if self.ptz else ""
        return ('<%s token="%s" fixed="true"><tt:Name>%s</tt:Name>%s%s%s</%s>'
                % (element, p.token, p.name, self.video_source_configuration("tt:VideoSourceConfiguration"),
                   encoder, ptz, element))

    def trt_GetProfiles(self, _body):
        items = "".join(self.media1_profile(p, "trt:Profiles") for p in self.profiles)
        return "<trt:GetProfilesResponse>%s</trt:GetProfilesResponse>" % items, {}

    def trt_GetProfile(self, body):
        token = text_of(body, "trt:ProfileToken")
        p = self.profile(token)
        return ("<trt:GetProfileResponse>%s</trt:GetProfileResponse>" % self.media1_profile(p, "trt:Profile"),
                {"profile": token})

    def trt_GetStreamUri(self, body):
        token = text_of(body, "trt:ProfileToken")
        protocol = text_of(body, "trt:StreamSetup/tt:Transport/tt:Protocol")
        p = self.profile(token)
        return ("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>%s</tt:Uri>"
                "<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
                "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot><tt:Timeout>PT0S</tt:Timeout>"
                "</trt:MediaUri></trt:GetStreamUriResponse>" % escape(p.uri)), {"profile": token,
                                                                               "protocol": protocol}

    def trt_GetVideoSources(self, _body):
        return ('<trt:GetVideoSourcesResponse><trt:VideoSources token="source"><tt:Framerate>25</tt:Framerate>'
                "<tt:Resolution><tt:Width>1280</tt:Width><tt:Height>720</tt:Height></tt:Resolution>"
                "</trt:VideoSources></trt:GetVideoSourcesResponse>"), {}

    # Media2

    def tr2_GetProfiles(self, body):
        wanted = text_of(body, "tr2:Token")
        items = []
        for p in self.profiles:
            if wanted and wanted != p.token:
                continue
            encoder = ('<tr2:VideoEncoder token="encoder-%s" GovLength="%d" Profile="Main"><tt:Name>%s</tt:Name>'
                       "<tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding>"
                       "<tt:Resolution><tt:Width>%d</tt:Width><tt:Height>%d</tt:Height></tt:Resolution>"
                       '<tt:RateControl ConstantBitRate="false"><tt:FrameRateLimit>%d</tt:FrameRateLimit>'
                       "<tt:BitrateLimit>%d</tt:BitrateLimit></tt:RateControl>"
                       "<tt:Quality>5</tt:Quality></tr2:VideoEncoder>"
                       % (p.token, p.fps * 2, p.name, p.width, p.height, p.fps, p.bitrate))
            ptz = self.ptz_configuration("tr2:PTZ") if self.ptz else ""
            items.append('<tr2:Profiles token="%s" fixed="true"><tr2:Name>%s</tr2:Name>'
                         "<tr2:Configurations>%s%s%s</tr2:Configurations></tr2:Profiles>"
                         % (p.token, p.name, self.video_source_configuration("tr2:VideoSource"), encoder, ptz))
        if wanted and not items:
            raise invalid_arg("ter:NoProfile", "No such profile")
        return "<tr2:GetProfilesResponse>%s</tr2:GetProfilesResponse>" % "".join(items), {"profile": wanted}

    def tr2_GetStreamUri(self, body):
        token = text_of(body, "tr2:ProfileToken")
        protocol = text_of(body, "tr2:Protocol")
        p = self.profile(token)
        return ("<tr2:GetStreamUriResponse><tr2:Uri>%s</tr2:Uri></tr2:GetStreamUriResponse>" % escape(p.uri),
                {"profile": token, "protocol": protocol})

    # PTZ

    def tptz_GetNodes(self, _body):
        return ('<tptz:GetNodesResponse><tptz:PTZNode token="ptz-node" FixedHomePosition="false">'
                "<tt:Name>Head</tt:Name><tt:SupportedPTZSpaces>"
                "<tt:AbsolutePanTiltPositionSpace><tt:URI>%s</tt:URI>"
                "<tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange>"
                "<tt:YRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:YRange></tt:AbsolutePanTiltPositionSpace>"
                "<tt:AbsoluteZoomPositionSpace><tt:URI>%s</tt:URI>"
                "<tt:XRange><tt:Min>0</tt:Min><tt:Max>1</tt:Max></tt:XRange></tt:AbsoluteZoomPositionSpace>"
                "<tt:ContinuousPanTiltVelocitySpace><tt:URI>%s</tt:URI>"
                "<tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange>"
                "<tt:YRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:YRange></tt:ContinuousPanTiltVelocitySpace>"
                "<tt:ContinuousZoomVelocitySpace><tt:URI>%s</tt:URI>"
                "<tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange></tt:ContinuousZoomVelocitySpace>"
                "</tt:SupportedPTZSpaces><tt:MaximumNumberOfPresets>32</tt:MaximumNumberOfPresets>"
                "<tt:HomeSupported>false</tt:HomeSupported></tptz:PTZNode></tptz:GetNodesResponse>"
                % (PAN_TILT_POSITION, ZOOM_POSITION, PAN_TILT_VELOCITY, ZOOM_VELOCITY)), {}

    def tptz_GetConfigurations(self, _body):
        return ("<tptz:GetConfigurationsResponse>%s</tptz:GetConfigurationsResponse>"
                % self.ptz_configuration("tptz:PTZConfiguration")), {}

    def tptz_ContinuousMove(self, body):
        token = text_of(body, "tptz:ProfileToken")
        self.profile(token)
        velocity = body.find("tptz:Velocity", NS)
        if velocity is None:
            raise invalid_arg("ter:InvalidVelocity", "No velocity")
        pan = float_attr(velocity.find("tt:PanTilt", NS), "x")
        tilt = float_attr(velocity.find("tt:PanTilt", NS), "y")
        zoom = float_attr(velocity.find("tt:Zoom", NS), "x")
        for v in (pan, tilt, zoom):
            if v is not None and not -1.0 <= v <= 1.0:
                raise invalid_arg("ter:InvalidVelocity", "Velocity out of range")
        timeout_text = text_of(body, "tptz:Timeout")
        timeout = 5.0 if timeout_text is None else xml_duration_seconds(timeout_text)
        if timeout is None:
            raise invalid_arg("ter:InvalidTimeout", "Timeout not understood")
        self.ptz.move([pan or 0.0, tilt or 0.0, zoom or 0.0], timeout)
        return "<tptz:ContinuousMoveResponse/>", {"profile": token, "pan": pan, "tilt": tilt, "zoom": zoom,
                                                    "timeout": timeout_text}

    def tptz_Stop(self, body):
        token = text_of(body, "tptz:ProfileToken")
        self.profile(token)
        pan_tilt = (text_of(body, "tptz:PanTilt") or "true") == "true"
        zoom = (text_of(body, "tptz:Zoom") or "true") == "true"
        self.ptz.stop(pan_tilt, zoom)
        return "<tptz:StopResponse/>", {"profile": token, "panTilt": pan_tilt, "zoomStop": zoom}

    def tptz_GetPresets(self, body):
        token = text_of(body, "tptz:ProfileToken")
        self.profile(token)
        items = "".join(
            '<tptz:Preset token="%s"><tt:Name>%s</tt:Name><tt:PTZPosition>'
            '<tt:PanTilt x="%g" y="%g" space="%s"/><tt:Zoom x="%g" space="%s"/></tt:PTZPosition></tptz:Preset>'
            % (escape(t), escape(n), w[0], w[1], PAN_TILT_POSITION, w[2], ZOOM_POSITION)
            for t, n, w in self.ptz.list())
        return "<tptz:GetPresetsResponse>%s</tptz:GetPresetsResponse>" % items, {"profile": token}

    def tptz_GotoPreset(self, body):
        token = text_of(body, "tptz:ProfileToken")
        preset = text_of(body, "tptz:PresetToken")
        self.profile(token)
        if not self.ptz.go_to(preset):
            raise invalid_arg("ter:NoToken", "No such preset")
        return "<tptz:GotoPresetResponse/>", {"profile": token, "preset": preset}

    def tptz_SetPreset(self, body):
        token = text_of(body, "tptz:ProfileToken")
        preset = text_of(body, "tptz:PresetToken")
        name = text_of(body, "tptz:PresetName")
        self.profile(token)
        made = self.ptz.set(preset, name)
        if made is None:
            raise invalid_arg("ter:NoToken", "No such preset")
        return ("<tptz:SetPresetResponse><tptz:PresetToken>%s</tptz:PresetToken></tptz:SetPresetResponse>"
                % escape(made)), {"profile": token, "preset": made, "presetName": name}

    def tptz_GetStatus(self, body):
        token = text_of(body, "tptz:ProfileToken")
        self.profile(token)
        where, velocity = self.ptz.status()
        utc = datetime.datetime.fromtimestamp(self.now(), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
        pan_tilt = "MOVING" if velocity[0] or velocity[1] else "IDLE"
        zoom = "MOVING" if velocity[2] else "IDLE"
        return ("<tptz:GetStatusResponse><tptz:PTZStatus><tt:Position>"
                '<tt:PanTilt x="%g" y="%g" space="%s"/><tt:Zoom x="%g" space="%s"/></tt:Position>'
                "<tt:MoveStatus><tt:PanTilt>%s</tt:PanTilt><tt:Zoom>%s</tt:Zoom></tt:MoveStatus>"
                "<tt:UtcTime>%s</tt:UtcTime></tptz:PTZStatus></tptz:GetStatusResponse>"
                % (where[0], where[1], PAN_TILT_POSITION, where[2], ZOOM_POSITION, pan_tilt, zoom, utc)),\
            {"profile": token}

    # ---- discovery

    def probe_answer(self, data):
        """A ProbeMatches for a Probe this camera matches, else None."""
        try:
            prefixes, root = parse_with_prefixes(data)
        except ET.ParseError:
            return None, None
        action = text_of(root, "env:Header/wsa:Action")
        message_id = text_of(root, "env:Header/wsa:MessageID")
        probe = root.find("env:Body/d:Probe", NS)
        if probe is None or (action is not None and action != PROBE_ACTION):
            return None, None
        types = text_of(probe, "d:Types")
        for qname in (types or "").split():
            prefix, _, local = qname.rpartition(":")
            if (prefixes.get(prefix), local) not in DEVICE_TYPES:
                return None, message_id
        wanted_scopes = text_of(probe, "d:Scopes")
        ours = self.scopes()
        for scope in (wanted_scopes or "").split():
            if not any(s == scope or s.startswith(scope.rstrip("/") + "/") for s in ours):
                return None, message_id
        with self.message_lock:
            self.message_number += 1
            number = self.message_number
        relates = "<wsa:RelatesTo>%s</wsa:RelatesTo>" % escape(message_id) if message_id else ""
        answer = ('<?xml version="1.0" encoding="UTF-8"?>'
                  '<env:Envelope xmlns:env="%s" xmlns:wsa="%s" xmlns:d="%s" xmlns:dn="%s" xmlns:tds="%s">'
                  "<env:Header><wsa:MessageID>urn:uuid:%s</wsa:MessageID>%s<wsa:To>%s</wsa:To>"
                  "<wsa:Action>%s</wsa:Action>"
                  '<d:AppSequence InstanceId="%d" MessageNumber="%d"/></env:Header>'
                  "<env:Body><d:ProbeMatches><d:ProbeMatch>"
                  "<wsa:EndpointReference><wsa:Address>%s</wsa:Address></wsa:EndpointReference>"
                  "<d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types><d:Scopes>%s</d:Scopes>"
                  "<d:XAddrs>%s</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion>"
                  "</d:ProbeMatch></d:ProbeMatches></env:Body></env:Envelope>"
                  % (NS["env"], NS["wsa"], NS["d"], NS["dn"], NS["tds"], uuid.uuid4(), relates, ANONYMOUS,
                     MATCHES_ACTION, int(time.time()), number, self.endpoint,
                     escape(" ".join(self.scopes())), escape(self.url("/onvif/device_service"))))
        return answer.encode(), message_id


def parse_with_prefixes(data):
    """The document and every prefix it declares: Types are QNames."""
    prefixes = {}
    root = None
    for event, item in ET.iterparse(io.BytesIO(data), events=("start-ns", "start")):
        if event == "start-ns":
            prefixes.setdefault(item[0], item[1])
        elif root is None:
            root = item
    return prefixes, root


def end_when_orphaned(seconds):
    """Ends the camera when the test that started it is gone, or after
    `seconds` at most, so that a crashed test leaves no camera behind."""
    parent = os.getppid()
    deadline = time.monotonic() + seconds
    while os.getppid() == parent and time.monotonic() < deadline:
        time.sleep(0.5)
    os._exit(0)


def only_loopback():
    """Whether this process's network has no interface but lo, as in a
    namespace a test made: a probe answered elsewhere could leave the machine."""
    try:
        with open("/proc/self/net/dev", encoding="ascii") as devices:
            names = [line.split(":")[0].strip() for line in devices.readlines()[2:]]
    except OSError:
        return False
    return all(name == "lo" for name in names if name)


def parse_digest_fields(text):
    fields, i = {}, 0
    while i < len(text):
        while i < len(text) and text[i] in " ,":
            i += 1
        eq = text.find("=", i)
        if eq < 0:
            break
        key = text[i:eq].strip().lower()
        i = eq + 1
        if i < len(text) and text[i] == '"':
            end = text.find('"', i + 1)
            if end < 0:
                break
            fields[key] = text[i + 1:end]
            i = end + 1
        else:
            end = text.find(",", i)
            end = len(text) if end < 0 else end
            fields[key] = text[i:end].strip()
            i = end
    return fields


def envelope(body):
    declared = " ".join('xmlns:%s="%s"' % (p, NS[p]) for p in ("env", "tds", "trt", "tr2", "tptz", "tt", "ter"))
    return ('<?xml version="1.0" encoding="UTF-8"?><env:Envelope %s><env:Body>%s</env:Body></env:Envelope>'
            % (declared, body)).encode()


def fault_body(fault):
    subcode = ""
    for value in reversed(fault.subcodes):
        subcode = "<env:Subcode><env:Value>%s</env:Value>%s</env:Subcode>" % (value, subcode)
    return ("<env:Fault><env:Code><env:Value>env:%s</env:Value>%s</env:Code>"
            '<env:Reason><env:Text xml:lang="en">%s</env:Text></env:Reason></env:Fault>'
            % (fault.code, subcode, escape(fault.reason)))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    camera = None  # set before serving

    def log_message(self, *_args):
        pass  # calls go to the camera's own log

    def reply(self, status, payload, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        for key, value in (extra or {}).items():
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(payload)

    def do_GET(self):
        if self.camera.args.not_onvif:
            self.not_onvif()
            return
        self.reply(405, b"", {"Allow": "POST"})

    def not_onvif(self):
        page = b"<html><body>Not Found</body></html>"
        self.camera.log.write(service=self.path.split("?")[0], op=None, result="not-onvif")
        self.send_response(404)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def do_POST(self):
        cam = self.camera
        service = self.path.split("?")[0]
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_REQUEST:
            self.close_connection = True
            self.reply(413, b"")
            return
        data = self.rfile.read(length)
        if cam.args.not_onvif:
            self.not_onvif()
            return
        try:
            root = ET.fromstring(data)
        except ET.ParseError:
            root = None
        header = root.find("env:Header", NS) if root is not None else None
        body = root.find("env:Body", NS) if root is not None else None
        first = next(iter(body), None) if body is not None else None
        soap = root is not None and root.tag == q("env", "Envelope") and first is not None \
            and first.tag.startswith("{")
        op_ns, op = first.tag[1:].split("}", 1) if soap else (None, None)
        entry = {"service": service, "op": op}

        # HTTP Digest comes before the body is looked at: clients such as curl
        # send an empty body first to be challenged.
        if op == "GetSystemDateAndTime":
            auth = "free"
        elif cam.args.digest:
            auth = cam.check_http_digest(self.headers.get("Authorization"), "POST", self.path)
        else:
            auth = cam.check_username_token(header) if soap else None
        entry["auth"] = auth
        if cam.args.digest and auth not in ("ok", "free"):
            cam.log.write(result="refused", **entry)
            self.reply(401, b"", {"WWW-Authenticate": cam.digest_challenge()})
            return
        if not soap:
            cam.log.write(result="not-soap", **entry)
            fault = Fault("Sender", ["ter:WellFormed"], "Not a SOAP 1.2 envelope")
            self.reply(400, envelope(fault_body(fault)))
            return
        if auth not in ("ok", "free"):
            cam.log.write(result="refused", **entry)
            fault = Fault("Sender", ["ter:NotAuthorized"], "Sender not Authorized")
            self.reply(400, envelope(fault_body(fault)))
            return
        if op in cam.args.stall:
            # Holds the call unanswered, as a hung camera does, until the
            # client gives up or the test ends the camera.
            cam.log.write(result="stalled", **entry)
            self.close_connection = True
            time.sleep(STALL_SECONDS)
            return
        told = cam.told_faults.get(op)
        try:
            if op in cam.args.unsupported:
                raise Fault("Receiver", ["ter:ActionNotSupported"], "Optional Action Not Implemented")
            if told is not None:
                raise Fault("Receiver", ["ter:Action"], told)
            answer, details = cam.handle(service, op_ns, op, first)
        except Fault as fault:
            cam.log.write(result="fault", fault=" ".join(fault.subcodes), **entry)
            self.reply(fault.status, envelope(fault_body(fault)))
            return
        entry.update(details)
        if op in cam.args.oversize:
            # A well-formed answer a client must not read to its end.
            answer += "<!--%s-->" % ("x" * OVERSIZE)
            cam.log.write(result="oversize", **entry)
        else:
            cam.log.write(result="ok", **entry)
        self.reply(200, envelope(answer))


def serve_probes(cam, sock, reply):
    # Answers go out from the unicast socket: a reply's source is never the group.
    while True:
        try:
            data, sender = sock.recvfrom(65536)
        except OSError:
            return
        answer, message_id = cam.probe_answer(data)
        cam.log.write(service="discovery", op="Probe", messageId=message_id, matched=answer is not None,
                      sender="%s:%d" % sender)
        if answer is not None:
            reply.sendto(answer, sender)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--probe-port", type=int, default=0)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--clock-offset", type=float, default=0.0)
    parser.add_argument("--media1-only", action="store_true")
    parser.add_argument("--no-ptz", action="store_true")
    parser.add_argument("--digest", action="store_true")
    parser.add_argument("--one-profile", action="store_true", help="only the main profile, as a camera with one stream")
    parser.add_argument("--rtsp-main", default="rtsp://127.0.0.1:554/main")
    parser.add_argument("--rtsp-sub", default="rtsp://127.0.0.1:554/sub")
    parser.add_argument("--name", default="Quadview TestCam")
    parser.add_argument("--hardware", default="TestCam-1")
    parser.add_argument("--log")
    parser.add_argument("--probe-group", action="store_true")
    parser.add_argument("--seconds", type=float, default=3600, help="end after this long at most")
    # Misbehaviour on purpose, one operation at a time, for a client's error paths.
    parser.add_argument("--fault", action="append", default=[], metavar="OPERATION=REASON",
                        help="answer OPERATION with a SOAP fault saying REASON")
    parser.add_argument("--unsupported", action="append", default=[], metavar="OPERATION",
                        help="answer OPERATION as a camera that lacks it (older cameras lack GetServices)")
    parser.add_argument("--stall", action="append", default=[], metavar="OPERATION",
                        help="never answer OPERATION")
    parser.add_argument("--oversize", action="append", default=[], metavar="OPERATION",
                        help="answer OPERATION with more than 2 MiB")
    parser.add_argument("--not-onvif", action="store_true", help="answer every request with an HTML 404 page")
    args = parser.parse_args()
    if not args.host.startswith("127."):
        parser.error("--host must be a loopback address")

    cam = Camera(args)
    Handler.camera = cam
    server = http.server.ThreadingHTTPServer((args.host, args.port), Handler)
    server.daemon_threads = True
    cam.http_port = server.server_address[1]

    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind((args.host, args.probe_port))
    sockets = [probe]
    if args.probe_group:
        if not only_loopback():
            parser.error("--probe-group only inside a network namespace whose one interface is loopback")
        group = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        group.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        group.bind((DISCOVERY_GROUP, DISCOVERY_PORT))
        membership = struct.pack("4s4s", socket.inet_aton(DISCOVERY_GROUP), socket.inet_aton(args.host))
        group.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
        # Only what this socket joined, not groups other sockets joined.
        group.setsockopt(socket.IPPROTO_IP, IP_MULTICAST_ALL, 0)
        sockets.append(group)
    for sock in sockets:
        threading.Thread(target=serve_probes, args=(cam, sock, probe), daemon=True).start()

    threading.Thread(target=end_when_orphaned, args=(args.seconds,), daemon=True).start()
    print("READY http=%d probe=%d" % (cam.http_port, probe.getsockname()[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        os._exit(0)


if __name__ == "__main__":
    main()
