#!/usr/bin/env bash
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

work="$(mktemp -d)"
xvfb=""
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

echo "Machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for program in build/bench/bench/bench_*; do
    [[ -x $program ]] || continue
    "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_display_aggregates_only=true "$@" | grep -v -e '_mean' -e '_stddev' -e '_cv'
done
