#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz preset, then runs every libFuzzer target for a bounded time, as many at once as
# there are cores. Each run starts from the seeds the build wrote, with a fixed seed for the
# fuzzer's random choices (VODRA_FUZZ_SEED), and fails on any finding: a crash, a sanitizer
# report, an input slower than 10 s or one that needs more than 2 GB. Findings are kept under
# build/fuzz/runs/<target>/.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
seed="${VODRA_FUZZ_SEED:-20261222}"
bash "$root/scripts/setup.sh" fuzz build test

bin="$root/build/fuzz/fuzz"
runs="$root/build/fuzz/runs"
targets=(png jpeg gif bmp ico webp tiff heif exif clipboard)
rm -rf "$runs"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run() {
    local target="$1" dir="$runs/$1"
    mkdir -p "$dir/corpus"
    "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -seed="$seed" \
        -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$bin/seeds/$target" \
        >"$dir/log" 2>&1
}

echo "== fuzzing ${#targets[@]} targets for ${seconds} s each (seed $seed)"
parallel="$(nproc)"
pids=()
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    run "$target" &
    pids+=("$!")
done

status=0
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    log="$runs/$target/log"
    if wait "${pids[$i]}"; then result="nothing found"; else result="FOUND"; status=1; fi
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "fuzz_$target: ${executions:-?} executions, $result"
    if [ "$result" = FOUND ]; then
        tail -n 40 "$log"
        ls "$runs/$target" | grep -v -e '^corpus$' -e '^log$' | sed "s|^|  kept: $runs/$target/|"
    fi
done
exit "$status"
