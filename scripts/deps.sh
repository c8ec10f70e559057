#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that are missing for the given purpose:
#   deps.sh build   what building and running needs
#   deps.sh demo    what making the demo clips needs
#   deps.sh test    what building and running every test needs
#   deps.sh package what making and checking the Debian package needs
#   deps.sh icons   what rendering the icon (scripts/make-icons.sh) needs
#   deps.sh bench   what the benchmarks add to that
set -euo pipefail

build_pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev libmpv-dev libavformat-dev libavcodec-dev
  libavutil-dev fonts-liberation)
# ffmpeg makes the test clips; python3-gi to gstreamer1.0-plugins-ugly are a
# real RTSP server on 127.0.0.1, nginx and its RTMP module a real RTMP server
# (the tests run it from a folder of their own); the next three check the
# installed desktop entry, metadata and manual page; clang-format-14 checks
# the code's format, clang-tidy-14 its names and likely bugs; dpkg-dev, file
# and lintian make the Debian package and check it; onvif-tools is a real
# ONVIF client for the test camera, util-linux (unshare) and iproute2 make
# the network namespaces the multicast tests run in; dbus-daemon gives the
# notification tests a private session bus, python3-dbus their recording
# notification service; openssl makes the self-signed certificate of a TLS
# camera the ONVIF client must refuse.
test_pkgs=(ffmpeg python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly nginx libnginx-mod-rtmp desktop-file-utils appstream man-db clang-format-14 clang-tidy-14
  python3 dpkg-dev file lintian onvif-tools util-linux iproute2 dbus-daemon python3-dbus
  openssl)
# Making the .deb (dpkg-shlibdeps needs file) and checking it.
package_pkgs=(dpkg-dev file lintian)

# An X server to look at, the players to measure against, XTest for the
# latency probe's clicks, h264parse (plugins-bad) for the latency source's
# RTSP server, /usr/bin/time, and ImageMagick's import for screenshots;
# nginx with its RTMP module and srt-live-transmit (srt-tools) serve the
# latency benchmark's RTMP and SRT sources, cvlc (vlc-bin and its base
# plugins) its VLC restream.
bench_pkgs=(xvfb x11-utils libx11-dev libxtst-dev mpv python3 time gstreamer1.0-plugins-bad imagemagick nginx
  libnginx-mod-rtmp srt-tools vlc-bin vlc-plugin-base)

case "${1:-build}" in
  build) want=("${build_pkgs[@]}") ;;
  demo) want=(ffmpeg) ;;
  test) want=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  package) want=("${build_pkgs[@]}" "${package_pkgs[@]}") ;;
  icons) want=(librsvg2-bin) ;;
  bench) want=("${build_pkgs[@]}" "${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
  *) echo "usage: deps.sh build|demo|test|package|icons|bench" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Missing packages (${missing[*]}) and no way to become root" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Installing nginx would start the system's web server on every address;
# the tests and benchmarks start their own on 127.0.0.1, so no service may
# start while installing (policy-rc.d's "101": action forbidden), unless
# the machine already has a policy of its own.
policy=/usr/sbin/policy-rc.d
own_policy=
if [ ! -e $policy ]; then
  printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee $policy >/dev/null
  "${as_root[@]}" chmod 755 $policy
  own_policy=1
fi
status=0
"${as_root[@]}" apt-get update -qq && "${as_root[@]}" apt-get install -y -qq "${missing[@]}" || status=$?
[ -n "$own_policy" ] && "${as_root[@]}" rm -f $policy
exit $status
