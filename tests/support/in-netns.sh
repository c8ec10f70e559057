#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a command inside a fresh network namespace of its own: loopback only,
# up, with multicast on and 224.0.0.0/4 routed to it, so that a WS-Discovery
# probe to 239.255.255.250 stays on this machine and meets only what the
# command starts. Exits 77 (skip) when no namespace can be made here; sets
# QUADVIEW_NETNS=1 for the command.
#   in-netns.sh PROGRAM [ARGS...]
set -u
if [ "$#" -lt 1 ]; then
    echo "usage: in-netns.sh PROGRAM [ARGS...]" >&2
    exit 2
fi
for tool in unshare ip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "in-netns.sh: $tool is not installed (util-linux, iproute2)" >&2
        exit 77
    fi
done
# Without root, a user namespace of our own makes the network one possible.
if [ "$(id -u)" = 0 ]; then
    flags="--net"
else
    flags="--user --map-root-user --net"
fi
# shellcheck disable=SC2086
if ! unshare $flags true 2>/dev/null; then
    echo "in-netns.sh: no network namespace can be made here (unshare $flags failed)" >&2
    exit 77
fi
# shellcheck disable=SC2086,SC2016
exec unshare $flags sh -c '
    ip link set lo up &&
    ip link set lo multicast on &&
    ip route add 224.0.0.0/4 dev lo || { echo "in-netns.sh: loopback could not be set up" >&2; exit 77; }
    QUADVIEW_NETNS=1 exec "$@"' in-netns "$@"
