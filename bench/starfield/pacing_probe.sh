#!/usr/bin/env bash
# For each screen size given (1920x1080 unless told otherwise), starts a headless desktop of its
# own and runs velmora_pacing_probe against it: the sustained stars of the frame update and of
# the frame update before tuning, in turns. The probe's PROBE_* settings pass through (see
# pacing_probe.cpp). Usage: pacing_probe.sh [BIN_DIR] [WIDTHxHEIGHT...]
set -euo pipefail
bin="$(dirname "$0")/../../build/bin"
if [[ $# -gt 0 && -d "$1" ]]; then
  bin="$1"
  shift
fi
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1920x1080)

desktop=""
stop_desktop() {
  if [[ -n "$desktop" ]]; then
    "$bin/workbench" quit >/dev/null 2>&1 || kill "$desktop" 2>/dev/null || true
    wait "$desktop" 2>/dev/null || true
    desktop=""
  fi
}
trap stop_desktop EXIT

for size in "${sizes[@]}"; do
  export WORKBENCH="pacing-probe-$$-$size"
  "$bin/workbench" run --headless --size "$size" &
  desktop=$!
  for _ in $(seq 100); do
    "$bin/workbench" exchange list >/dev/null 2>&1 && break
    sleep 0.1
  done
  "$bin/velmora_pacing_probe"
  stop_desktop
done
