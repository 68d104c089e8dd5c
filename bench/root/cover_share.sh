#!/usr/bin/env bash
# What a monitor covered by a window over the whole of it costs, against one that is not: one
# `workbench run --root` with both programs at their defaults on each of two 960 x 540 monitors
# side by side (RandR monitors on one 1920 x 540 Xvfb), one monitor covered by an xlogo of its
# size and the other bare, both measured over the same seconds; then the cover moves to the
# other monitor, in turns, after a first round with neither covered. Prints one table: each
# screen's programs' share, the desktop process's and the X server's, and the ratio of the
# covered screen's programs' share to the uncovered one's, per round and their median. See
# bench/README.md.
#
#   bench/root/cover_share.sh [BIN]      BIN: the build's bin folder (build/bin)
#
# Environment: WARMUP (seconds before the first round, 60: long enough for the snow to pile up),
# SETTLE (seconds after the cover moves, before a round is measured, 5), SECONDS_MEASURED (20),
# COVERS (the monitor covered in each round: "none R L R L").
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="$(realpath "${1:-build/bin}")"
warmup="${WARMUP:-60}"
settle="${SETTLE:-5}"
measured="${SECONDS_MEASURED:-20}"
covers="${COVERS:-none R L R L}"
source bench/root/x_display.sh

need_tools Xvfb xrandr xlogo
[ -x "$bin/workbench" ] || { echo "cover_share.sh: build first (no $bin/workbench)" >&2; exit 1; }
start_work

n="$(free_display)"
export DISPLAY=":$n"
# -noreset: the monitors stay when xrandr, which set them, leaves.
Xvfb "$DISPLAY" -screen 0 1920x540x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!; started+=("$server")
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
xrandr --setmonitor L 960/254x540/143+0+0 screen >/dev/null
xrandr --setmonitor R 960/254x540/143+960+0 none >/dev/null
# A window on each monitor for the snow to settle on.
xlogo -geometry 400x200+200+250 >/dev/null 2>&1 & started+=($!)
xlogo -geometry 400x200+1160+250 >/dev/null 2>&1 & started+=($!)
sleep 1

name="bench-cover-$$"
WORKBENCH="$name" "$bin/workbench" run --root --startup "$bin/startup" >"$work/desktop.log" 2>&1 &
desktop=$!; started+=("$desktop")
sleep "$warmup"
kill -0 "$desktop" 2>/dev/null || { echo "cover_share.sh: the desktop ended: $(cat "$work/desktop.log")" >&2; exit 1; }

# The programs of the screen named $1: the desktop's children started with that WORKBENCH.
programs_of() {
  local pid
  for pid in $(pgrep -P "$desktop"); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WORKBENCH=$1"; then echo "$pid"; fi
  done
}
left=($(programs_of "$name")); right=($(programs_of "$name-R"))
[ ${#left[@]} -ge 2 ] && [ ${#right[@]} -ge 2 ] \
  || { echo "cover_share.sh: not both programs on both screens: $(cat "$work/desktop.log")" >&2; exit 1; }

echo "warm-up ${warmup} s; each round: the cover moved, ${settle} s, then ${measured} s measured"
printf '\n%-5s %-8s %12s %12s %10s %10s %8s\n' round covered "L progr. %" "R progr. %" desktop% "X server%" ratio
ratios=()
cover=""
round=0
for side in $covers; do
  round=$((round + 1))
  [ -z "$cover" ] || { kill "$cover"; wait "$cover" 2>/dev/null || true; cover=""; }
  case "$side" in
    R) xlogo -bw 0 -geometry 960x540+960+0 >/dev/null 2>&1 & cover=$! ;;
    L) xlogo -bw 0 -geometry 960x540+0+0 >/dev/null 2>&1 & cover=$! ;;
  esac
  [ -z "$cover" ] || started+=("$cover")
  sleep "$settle"
  l0=$(sum_ticks "${left[@]}"); r0=$(sum_ticks "${right[@]}"); d0=$(ticks "$desktop"); x0=$(ticks "$server"); t0=$(date +%s%N)
  sleep "$measured"
  l1=$(sum_ticks "${left[@]}"); r1=$(sum_ticks "${right[@]}"); d1=$(ticks "$desktop"); x1=$(ticks "$server"); t1=$(date +%s%N)
  seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }')
  l=$(share $((l1 - l0)) "$seconds"); r=$(share $((r1 - r0)) "$seconds")
  ratio=""
  case "$side" in
    R) ratio=$(awk -v c="$r" -v u="$l" 'BEGIN { printf "%.3f", (u > 0) ? c / u : 0 }') ;;
    L) ratio=$(awk -v c="$l" -v u="$r" 'BEGIN { printf "%.3f", (u > 0) ? c / u : 0 }') ;;
  esac
  [ -z "$ratio" ] || ratios+=("$ratio")
  printf '%-5s %-8s %12s %12s %10s %10s %8s\n' "$round" "$side" "$l" "$r" \
    "$(share $((d1 - d0)) "$seconds")" "$(share $((x1 - x0)) "$seconds")" "${ratio:--}"
done
[ ${#ratios[@]} -gt 0 ] || exit 0
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo
echo "median ratio covered/uncovered: $median"
WORKBENCH="$name" "$bin/workbench" quit >/dev/null 2>&1 || true
wait "$desktop" 2>/dev/null || true
