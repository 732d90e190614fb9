#!/usr/bin/env bash
# Sets up, builds in Release and starts the editor, optionally with a picture to open.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" release build run
exec "$root/build/release/vodra" "$@"
