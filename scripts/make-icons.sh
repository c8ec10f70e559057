#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Renders the application icon (data/icons/quadview.svg) to the PNG sizes
# that are installed into the hicolor theme. Run after changing the SVG and
# commit the PNGs with it (the build does not need an SVG renderer).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || bash scripts/deps.sh icons
for size in 48 128 256; do
  rsvg-convert -w "$size" -h "$size" data/icons/quadview.svg -o "data/icons/quadview-$size.png"
done
echo "Icons written to data/icons/"
