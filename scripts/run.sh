#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds Quadview and starts it. When no channel
# file lies beside the executable yet, makes four short demo clips and a
# channel file that names them first; when Quadview has never run on this
# machine (no settings file), the four panes start with the demo channels on.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh build
build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target quadview

exe="$build/app/quadview"
ini="$build/app/quadview.ini"
if [ ! -e "$ini" ]; then
  bash scripts/deps.sh demo
  bash scripts/make-demo.sh "$build/demo" "$ini"
fi
bash scripts/first-settings.sh "$ini" "$build/demo"
exec "$exe" "$@"
