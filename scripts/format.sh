#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Formats every C++ file of the project with the house .clang-format, or with
# --check only says which files are not formatted (exit 1). The formatter is
# Debian's clang-format-14, named by its version so that every machine
# formats alike.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "$formatter is missing: bash scripts/deps.sh test installs it" >&2
  exit 2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi

if [ "${1:-}" = --check ]; then
  if ! report=$("$formatter" --dry-run --Werror "${files[@]}" 2>&1); then
    grep -E '^[^ :]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
    echo "run: bash scripts/format.sh (or cmake --build build --target format)" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files formatted as .clang-format says"
else
  "$formatter" -i "${files[@]}"
fi
