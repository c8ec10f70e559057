#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds Quadview in release mode and makes the
# Debian package build-release/quadview_<version>_<arch>.deb (cpack -G DEB;
# its dependencies come from dpkg-shlibdeps).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh package
build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target quadview quadview_manpage quadview_changelog
(cd "$build" && cpack -G DEB)
