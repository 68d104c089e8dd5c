#!/usr/bin/env bash
# The processor share of snow on a real X display: `workbench run --root` with both programs at
# their defaults, and with Frissel alone, beside Debian's xsnow showing a comparable number of
# flakes, each on a fresh 1920 x 1080 Xvfb with the same two windows, the X server counted with
# the program; then Frissel alone and xsnow again under a compositing manager (picom), which is
# counted too. Prints one table and the ratios to xsnow. See bench/README.md.
#
#   bench/root/cpu_share.sh [BIN]      BIN: the build's bin folder (build/bin)
#
# Environment: WARMUP (seconds before the measurement, 90: long enough for Frissel's snow to
# reach its full count), SECONDS_MEASURED (30), XSNOW_RATE (xsnow's -snowflakes, new flakes a
# second; 1500 shows about as many flakes as Frissel at its default of 1000),
# PICTURES (a folder that keeps a picture of each run's screen at the end, as RUN.png), RUNS
# (the runs to make, of "workbench frissel xsnow picom-frissel picom-xsnow"; each ratio needs
# its pair).
# xsnow is installed with apt-get when it is missing (it is not one of the build's packages).
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="$(realpath "${1:-build/bin}")"
warmup="${WARMUP:-90}"
measured="${SECONDS_MEASURED:-30}"
xsnow_rate="${XSNOW_RATE:-1500}"
source bench/root/x_display.sh

need_tools Xvfb xwd xlogo picom
[ -x "$bin/workbench" ] && [ -x "$bin/xwd_flakes" ] || { echo "cpu_share.sh: build first (no $bin/workbench or xwd_flakes)" >&2; exit 1; }
install_xsnow

start_work

results=()

# measure NAME COMMAND...: on a fresh display, the command's processes and the X server's
# share over the measured seconds after the warm-up (and the compositor's, when COMPOSITED is
# set: picom with its default settings), and the flakes on the screen at the end.
measure() {
  local name="$1"; shift
  local server; start_xvfb
  # Two windows for the snow to settle on, the same for every program.
  xlogo -geometry 600x300+200+500 >/dev/null 2>&1 & started+=($!)
  xlogo -geometry 500x200+1100+300 >/dev/null 2>&1 & started+=($!)
  local compositor=""
  if [ -n "${COMPOSITED:-}" ]; then
    : >"$work/picom.conf"
    picom --backend xrender --config "$work/picom.conf" >"$work/picom.log" 2>&1 &
    compositor=$!; started+=("$compositor")
    sleep 2
  fi
  sleep 1
  xwd -root -silent >"$work/before.xwd"
  "$@" >"$work/$name.log" 2>&1 &
  local subject=$!; started+=("$subject")
  sleep "$warmup"
  local processes=("$subject" $(pgrep -P "$subject" | tr '\n' ' '))
  local x0 p0 c0 t0 x1 p1 c1 t1
  x0=$(ticks "$server"); p0=$(sum_ticks "${processes[@]}"); c0=$(sum_ticks $compositor); t0=$(date +%s%N)
  sleep "$measured"
  x1=$(ticks "$server"); p1=$(sum_ticks "${processes[@]}"); c1=$(sum_ticks $compositor); t1=$(date +%s%N)
  xwd -root -silent >"$work/during.xwd"
  local counted; counted="$("$bin/xwd_flakes" "$work/before.xwd" "$work/during.xwd" "$work/$name.png")"
  # Share of one core, in per cent.
  local seconds; seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }')
  local program_share server_share compositor_share
  compositor_share=$(share $((c1 - c0)) "$seconds")
  program_share=$(share $((p1 - p0)) "$seconds")
  server_share=$(share $((x1 - x0)) "$seconds")
  [ -z "${PICTURES:-}" ] || { mkdir -p "$PICTURES"; cp "$work/$name.png" "$PICTURES/"; }
  results+=("$name ${#processes[@]} $program_share $server_share $compositor_share ${counted#flakes }")
  if [ "$name" != "xsnow" ] && [ "$name" != "picom-xsnow" ]; then
    WORKBENCH="bench-root-$$" "$bin/workbench" quit >/dev/null 2>&1 || true
  fi
  kill "$subject" 2>/dev/null || true; wait "$subject" 2>/dev/null || true
  pkill -P $$ xlogo 2>/dev/null || true
  [ -z "$compositor" ] || { kill "$compositor" 2>/dev/null || true; wait "$compositor" 2>/dev/null || true; }
  kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true
}

snow_only="$work/snow"; mkdir -p "$snow_only"; ln -s "$bin/frissel" "$snow_only/frissel"
runs=" ${RUNS:-workbench frissel xsnow picom-frissel picom-xsnow} "
echo "warm-up ${warmup} s, then ${measured} s measured, for each run of:${runs% }"
if [[ "$runs" == *" workbench "* ]]; then
  WORKBENCH="bench-root-$$" measure workbench "$bin/workbench" run --root --startup "$bin/startup"
fi
if [[ "$runs" == *" frissel "* ]]; then
  WORKBENCH="bench-root-$$" measure frissel "$bin/workbench" run --root --startup "$snow_only"
fi
# xsnow with its snow alone, and no wind.
xsnow_args=("${xsnow_snow_only[@]}" -nowind -snowflakes "$xsnow_rate" -flakecountmax 4000)
if [[ "$runs" == *" xsnow "* ]]; then
  HOME="$work" measure xsnow "$xsnow" "${xsnow_args[@]}"
fi
if [[ "$runs" == *" picom-frissel "* ]]; then
  COMPOSITED=1 WORKBENCH="bench-root-$$" measure picom-frissel "$bin/workbench" run --root --startup "$snow_only"
fi
if [[ "$runs" == *" picom-xsnow "* ]]; then
  COMPOSITED=1 HOME="$work" measure picom-xsnow "$xsnow" "${xsnow_args[@]}"
fi

printf '\n%-13s %9s %10s %10s %12s %10s %8s %9s\n' run processes "program %" "X server %" "compositor %" "total %" flakes "pixels"
for line in "${results[@]}"; do
  read -r name count program server compositor flakes _ pixels <<<"$line"
  total=$(awk -v a="$program" -v b="$server" -v c="$compositor" 'BEGIN { printf "%.2f", a + b + c }')
  printf '%-13s %9s %10s %10s %12s %10s %8s %9s\n' "$name" "$count" "$program" "$server" "$compositor" "$total" "$flakes" "$pixels"
  eval "total_${name//-/_}=$total"
done
echo
if [ -n "${total_workbench:-}" ] && [ -n "${total_frissel:-}" ] && [ -n "${total_xsnow:-}" ]; then
  awk -v a="$total_workbench" -v b="$total_frissel" -v c="$total_xsnow" 'BEGIN {
    printf "ratio to xsnow, both programs: %.3f\n", a / c
    printf "ratio to xsnow, snow alone:    %.3f  (goal: at most 0.1)\n", b / c
  }'
fi
if [ -n "${total_picom_frissel:-}" ] && [ -n "${total_picom_xsnow:-}" ]; then
  awk -v a="$total_picom_frissel" -v b="$total_picom_xsnow" 'BEGIN {
    printf "ratio to xsnow under picom, snow alone: %.3f  (goal: at most 0.2)\n", a / b
  }'
fi
