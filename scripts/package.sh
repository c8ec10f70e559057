#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds Quadview in release mode and makes the
# Debian package build-release/quadview_<version>_<arch>.deb (cpack -G DEB;
# its dependencies come from dpkg-shlibdeps). QUADVIEW_PACKAGE_BUILD names
# another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh package
build=${QUADVIEW_PACKAGE_BUILD:-build-release}
# Debian's hardening flags (fortified libc calls, a read-only GOT), as a
# package built by Debian's own tools would have them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=$cxxflags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build" -j "$(nproc)" --target quadview quadview_manpage quadview_changelog
(cd "$build" && cpack -G DEB)
