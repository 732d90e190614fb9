#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, checks the format, then builds and runs the whole suite twice: a normal build (with
# the benchmark programs, so they keep building), then ASan + UBSan; then fuzzes every reader.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
for preset in ci asan; do
    echo "== $preset build"
    bash scripts/setup.sh "$preset" build run test
    [ "$preset" = ci ] && bash scripts/check_format.sh
    ctest --preset "$preset" -j "$(nproc)"
done
# Every libFuzzer target for about half a minute (clang, its own build in build/fuzz).
bash scripts/fuzz.sh 30
