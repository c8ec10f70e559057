#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds everything and runs every test.
# QUADVIEW_SANITIZE=1 builds with AddressSanitizer and UBSan into build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test

# The house rules that a build does not check: the format, the layers, no
# handler that may throw connected outside the error guard, and a licence
# line in every source file.
bash scripts/format.sh --check
python3 scripts/check-layers.py
python3 scripts/check-connects.py
python3 scripts/check-licence.py

build=build
args=(-DQUADVIEW_WERROR=ON)
if [ "${QUADVIEW_SANITIZE:-0}" = 1 ]; then
  build=build-asan
  args+=(-DQUADVIEW_SANITIZE=ON)
fi

cmake -S . -B "$build" -G Ninja "${args[@]}"
cmake --build "$build" -j "$(nproc)"
# clang-tidy's naming and bugprone checks (.clang-tidy) on every file built.
python3 scripts/tidy.py "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
