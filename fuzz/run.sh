#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the fuzz targets in build-fuzz/ and runs each in turn.
#   fuzz/run.sh [seconds per fuzzer, default 600]
# New corpus items and crash files go to build-fuzz/fuzz-out/<name>/.
# Exits non-zero when a fuzzer found something.
set -eu -o pipefail

seconds=${1:-600}
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${QUADVIEW_FUZZ_BUILD:-$src/build-fuzz}

CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUADVIEW_FUZZ=ON -DQUADVIEW_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j2 --target fuzz_registry fuzz_inifile fuzz_integer \
    fuzz_textaddress fuzz_address fuzz_mpvnodes fuzz_soap fuzz_cameraaddress

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
run() {
    local name=$1 maxlen=$2
    local out=$build/fuzz-out/$name
    mkdir -p "$out/corpus" "$out/crashes"
    local dict=()
    [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
    echo "== $name: $seconds s"
    # One process, one worker: the machine is shared.
    if ! "$build/fuzz/fuzz_$name" \
            -max_total_time="$seconds" -timeout=10 -max_len="$maxlen" -rss_limit_mb=2048 \
            "${dict[@]}" -print_final_stats=1 \
            -artifact_prefix="$out/crashes/" \
            "$out/corpus" "$here/corpus/$name" 2>&1 | tee "$out/log.txt"; then
        echo "== $name: FOUND SOMETHING, see $out/crashes/"
        failed=1
    fi
}

run registry 8192
run inifile 4096
run integer 64
run textaddress 512
run address 512
run mpvnodes 4096
run soap 16384
run cameraaddress 512
exit $failed
