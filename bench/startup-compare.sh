#!/bin/bash
# Start-up beside another image editor from Debian: the time from exec until
# the program's main window is mapped, both measured the same way under one
# Xvfb, in the same run. Installs KolourPaint for this comparison only.
#   bench/startup-compare.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
program=$(realpath "$build/shell/brindlewick")
if ! command -v kolourpaint >/dev/null; then
  apt-get install -y --no-install-recommends kolourpaint >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
printf '[Params]\nRunMulti=1\n' > "$work/Brindlewick.ini"
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" HOME="$work"
xvfb-run -a -s "-screen 0 1600x1000x24" /usr/bin/python3 "$(dirname "$0")/startup_compare.py" "$runs" \
  "Brindlewick" "$program -ini:$work/Brindlewick.ini" \
  "KolourPaint" "kolourpaint"
