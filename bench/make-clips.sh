#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the benchmark clips in the given folder (default build-bench/clips),
# skipping those already there. All H.264 with an AAC sine tone.
set -euo pipefail
dir=${1:-build-bench/clips}
mkdir -p "$dir"

clip() { # name seconds size rate bitrate video-source [video-filter]
  local name=$1 secs=$2 size=$3 rate=$4 bits=$5 src=$6 vf=${7:-null}
  [ -s "$dir/$name" ] && return 0
  case $src in *=*) src="$src:" ;; *) src="$src=" ;; esac
  ffmpeg -nostdin -loglevel error -y \
    -f lavfi -i "${src}size=$size:rate=$rate" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t "$secs" -map 0:v -map 1:a -vf "$vf" \
    -c:v libx264 -preset "${PRESET:-veryfast}" -pix_fmt yuv420p -b:v "$bits" -maxrate "$bits" -bufsize "$bits" -g "$((rate * 2))" \
    -c:a aac -b:a 96k -movflags +faststart "$dir/$name.tmp.mp4"
  mv "$dir/$name.tmp.mp4" "$dir/$name"
}

# First frame and reopen: a 2 s clip, longer than the pane's 1 s restart pacing.
clip short720.mp4 2 1280x720 30 3M testsrc2
# Four panes: four different 720p30 clips, a little longer than the 60 s run.
clip pane1.mp4 62 1280x720 30 3M testsrc2
# (bars alone would need next to no bits: moving noise over them)
clip pane2.mp4 62 1280x720 30 3M smptehdbars noise=alls=16:allf=t
clip pane3.mp4 62 1280x720 30 3M mandelbrot
clip pane4.mp4 62 1280x720 30 3M life=mold=10:ratio=0.1:death_color=#204060:life_color=#e0c060
# One large stream.
PRESET=superfast clip big1080p60.mp4 20 1920x1080 60 8M testsrc2
PRESET=superfast clip big2160p30.mp4 10 3840x2160 30 20M testsrc2
