#!/usr/bin/env bash
# What showing the desktop in its window costs: starts an Xvfb of its own, then for each case the
# windowed desktop on it, lets it settle, and reports the processor share of `workbench` and of
# the X server over a measuring period (20 s unless told otherwise), and of the programs beside.
#   bench/desktop/window_cost.sh [BIN_DIR] [SECONDS]
# Cases: idle (no programs) and both programs at their defaults, each at 1024 x 768,
# 1920 x 1080 and 1024 x 768 at --scale 2; and both programs attached but switched off through
# the Exchange, at 1024 x 768.
set -euo pipefail
bin="$(cd "${1:-$(dirname "$0")/../../build/bin}" && pwd)"
seconds="${2:-20}"
settle=3
ticks="$(getconf CLK_TCK)"

xvfb="$(command -v Xvfb)" || { echo "window_cost.sh needs Xvfb" >&2; exit 1; }
number=""
for n in $(seq 150 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then number=$n; break; fi
done
[ -n "$number" ] || { echo "no free X display number" >&2; exit 1; }
"$xvfb" ":$number" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
desktop=""
cleanup() {
  if [ -n "$desktop" ]; then
    "$bin/workbench" quit >/dev/null 2>&1 || kill "$desktop" 2>/dev/null || true
    wait "$desktop" 2>/dev/null || true
  fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
export DISPLAY=":$number"

# Processor time (user + system, in clock ticks) of a process, and of its reaped children.
cpu_ticks() {
  awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}
programs_ticks() {
  local total=0 pid
  for pid in $(pgrep -P "$1" 2>/dev/null); do total=$((total + $(cpu_ticks "$pid"))); done
  echo "$total"
}
share() {  # ticks over the period, as a percentage of one core
  awk -v t="$1" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

# Switches every broker off, once both programs have set theirs up (within 10 s).
switch_off() {
  local names=""
  for _ in $(seq 100); do
    names=$("$bin/workbench" exchange list 2>/dev/null | awk '{ print $1 }')
    [ "$(wc -w <<<"$names")" -ge 2 ] && break
    sleep 0.1
  done
  for name in $names; do "$bin/workbench" exchange disable "$name" >/dev/null; done
}

measure() {
  local label="$1" off=""; shift
  if [ "$1" = "--switched-off" ]; then off=1; shift; fi
  export WORKBENCH="window-cost-$$"
  "$bin/workbench" run "$@" >/dev/null 2>&1 &
  desktop=$!
  for _ in $(seq 100); do
    "$bin/workbench" window list >/dev/null 2>&1 && break
    sleep 0.1
  done
  [ -z "$off" ] || switch_off
  sleep "$settle"
  local w0 x0 p0 w1 x1 p1
  w0=$(cpu_ticks "$desktop"); x0=$(cpu_ticks "$server"); p0=$(programs_ticks "$desktop")
  sleep "$seconds"
  w1=$(cpu_ticks "$desktop"); x1=$(cpu_ticks "$server"); p1=$(programs_ticks "$desktop")
  "$bin/workbench" quit >/dev/null 2>&1 || kill "$desktop"
  wait "$desktop" 2>/dev/null || true
  desktop=""
  printf '| %s | %s | %s | %s | %s |\n' "$label" "$(share $((w1 - w0)))" "$(share $((x1 - x0)))" \
    "$(share $((w1 - w0 + x1 - x0)))" "$(share $((p1 - p0)))"
}

echo "| case | workbench % | X server % | together % | programs % |"
echo "|---|---|---|---|---|"
measure "idle, 1024 x 768" --size 1024x768
measure "idle, 1920 x 1080" --size 1920x1080
measure "idle, 1024 x 768 at --scale 2" --size 1024x768 --scale 2
measure "both programs, 1024 x 768" --size 1024x768 --startup "$bin/startup"
measure "both programs, 1920 x 1080" --size 1920x1080 --startup "$bin/startup"
measure "both programs, 1024 x 768 at --scale 2" --size 1024x768 --scale 2 --startup "$bin/startup"
measure "both programs switched off, 1024 x 768" --switched-off --size 1024x768 --startup "$bin/startup"
