#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The settings file at start and at exit: a normal user.reg, one of 5 MB and
# one of 50 MB (other programs' keys), each whole and with one broken line;
# the start's and the exit's time and the peak memory, medians of RUNS.
#   RUNS=5
#   BEFORE=path   an earlier build's bench_settings, run on the same files
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUADVIEW_BENCH_BUILD:-$root/build-bench}
RUNS=${RUNS:-5}
BEFORE=${BEFORE:-}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUADVIEW_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_settings >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A user.reg holding the window's values, and `mb` megabytes of other keys.
make_file() {
  local mb=$1 broken=$2 out=$3
  python3 - "$mb" "$broken" "$out" <<'PY'
import sys
mb, broken, out = int(sys.argv[1]), sys.argv[2] == "1", sys.argv[3]
lines = ["Windows Registry Editor Version 5.00", "",
         "[HKEY_CURRENT_USER\\Software\\Quadview\\Config]",
         '"Zoom"="150"', '"Mute"="1"', '"Left"="12"', '"Top"="34"', "",
         "[HKEY_CURRENT_USER\\Software\\Quadview\\Cam1]", '"Channel"="Door"', '"On"="1"', ""]
if broken:
    # A line cut short in the middle of the file, as a crash of another writer leaves it.
    lines.insert(5, '"Broken"="cut sh')
size, i = sum(len(l) + 1 for l in lines), 0
while size < mb * 1024 * 1024:
    if i % 1000 == 0:
        lines.append("")
        lines.append("[HKEY_CURRENT_USER\\Software\\Other\\K%d]" % (i // 1000))
    l = '"Value%d"="%s"' % (i, "x" * 200)
    lines.append(l)
    size += len(l) + 1
    i += 1
open(out, "w").write("\n".join(lines) + "\n")
PY
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
field() { sed -n "s/.* *$1=\([^ ]*\).*/\1/p; s/^$1=\([^ ]*\).*/\1/p" | head -1; }

measure() {
  local exe=$1 mb=$2 broken=$3
  local starts=() exits=() peaks=() last=""
  for _ in $(seq "$RUNS"); do
    rm -rf "$work/case" && mkdir -p "$work/case"
    make_file "$mb" "$broken" "$work/case/user.reg"
    sync
    last=$("$exe" "$work/case/user.reg")
    starts+=("$(echo "$last" | field start_ms)")
    exits+=("$(echo "$last" | field exit_ms)")
    peaks+=("$(echo "$last" | field peak_kb)")
  done
  printf '%-8s %-6s %-7s start %9s ms  exit %9s ms  peak %8s kB  found %s/4  notice %s  error %s\n' \
    "$4" "${mb} MB" "$([ "$broken" = 1 ] && echo broken || echo whole)" \
    "$(printf '%s\n' "${starts[@]}" | median)" "$(printf '%s\n' "${exits[@]}" | median)" \
    "$(printf '%s\n' "${peaks[@]}" | median)" "$(echo "$last" | field found)" \
    "$(echo "$last" | field notice)" "$(echo "$last" | field error)"
}

for mb in 0 5 50; do
  for broken in 0 1; do
    [ -n "$BEFORE" ] && measure "$BEFORE" "$mb" "$broken" before
    measure "$build/bench/bench_settings" "$mb" "$broken" after
  done
done
