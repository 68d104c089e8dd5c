#!/usr/bin/env bash
# Starts a headless 1920 x 1080 desktop of its own, runs velmora_pacing_probe against it for
# about 25 s and prints what the probe measured. Usage: pacing_probe.sh [BIN_DIR]
set -euo pipefail
bin="${1:-$(dirname "$0")/../../build/bin}"
export WORKBENCH="pacing-probe-$$"

"$bin/workbench" run --headless --size 1920x1080 &
desktop=$!
trap '"$bin/workbench" quit >/dev/null 2>&1 || kill "$desktop" 2>/dev/null; wait "$desktop" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  "$bin/workbench" exchange list >/dev/null 2>&1 && break
  sleep 0.1
done
"$bin/velmora_pacing_probe"
