#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the benchmarks need (the test list, and packages-bench.txt for OpenCV), builds
# the bench preset (Release) and runs every benchmark program with repetitions, reporting the
# median of each; bench_first_paint runs on a private X server. Extra arguments go to every
# program, e.g. --benchmark_filter=Save.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
bash "$here/setup.sh" bench build run test bench
cd "$root"
cmake --preset bench >/dev/null # finds OpenCV if it was installed after the first configure
cmake --build --preset bench

WORK=$(mktemp -d /tmp/vodra-bench.XXXXXX)
source "$root/tests/e2e/e2e_lib.sh"
start_xvfb

echo "Machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for program in build/bench/bench/bench_*; do
    [[ -x $program ]] || continue
    "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_display_aggregates_only=true "$@" | grep -v -e '_mean' -e '_stddev' -e '_cv'
done
