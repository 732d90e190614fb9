#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon's PNGs (data/icons/vodra-SIZE.png) from data/icons/vodra.svg.
# Run by hand after changing the SVG and commit the PNGs: the build does not render them, so
# neither building nor installing needs an SVG renderer. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
icons="$(cd "$(dirname "$0")/../data/icons" && pwd)"
command -v rsvg-convert >/dev/null || {
    echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2
    exit 1
}
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" "$icons/vodra.svg" -o "$icons/vodra-$size.png"
done
