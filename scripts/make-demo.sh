#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# make-demo.sh FOLDER CHANNEL_FILE
# Four short clips, each with its own test picture and tone, and a channel
# file that names them.
set -euo pipefail
dir=$1
ini=$2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

pictures=("testsrc2=s=640x360:r=25" "smptehdbars=s=640x360:r=25" "mandelbrot=s=640x360:r=25" "rgbtestsrc=s=640x360:r=25")
tones=(330 440 550 660)
names=("Demo 1 - Test card" "Demo 2 - Colour bars" "Demo 3 - Mandelbrot" "Demo 4 - RGB")

{
  echo "[CHANNELS]"
  for i in 0 1 2 3; do
    clip="$dir/demo$((i + 1)).mp4"
    if [ ! -s "$clip" ]; then
      ffmpeg -v error -y -f lavfi -i "${pictures[$i]}" -f lavfi -i "sine=frequency=${tones[$i]}:sample_rate=48000" \
        -t 10 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest "$clip"
    fi
    echo "${names[$i]}=$clip"
  done
} > "$ini.tmp"
chmod 600 "$ini.tmp"
mv "$ini.tmp" "$ini"
echo "Demo channels written to $ini"
