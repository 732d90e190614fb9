#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program on a private X server with Qt's xcb platform, for the tests that need
# real X input or another X program's clipboard. Its exit code is the script's, so a program
# that skipped its tests is reported skipped.
# Usage: run_under_xvfb.sh PROGRAM [ARGUMENT...]
set -euo pipefail

WORK=$(mktemp -d /tmp/vodra-xvfb.XXXXXX)
source "$(dirname "$0")/e2e_lib.sh"
require Xvfb
start_xvfb
status=0
"$@" || status=$?
exit "$status"
