#!/usr/bin/env bash
# Sets up, then runs the whole suite twice: a normal build, then ASan + UBSan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for preset in ci asan; do
    echo "== $preset build"
    bash "$root/scripts/setup.sh" "$preset"
    (cd "$root/build/$preset" && ctest --output-on-failure -j "$jobs")
done
