#!/usr/bin/env bash
# Both programs on a real X display beside Debian's xsnow, side by side: `workbench run --root`
# with Velmora and Frissel at their defaults, and xsnow with its snow alone at its defaults, each
# on a fresh 1920 x 1080 Xvfb under openbox with the same two windows, on the bare root and under
# picom (--backend xrender), in turns, for some rounds. Counted over the measured seconds: every
# process that does the work (the desktop and its programs, or xsnow; the X server; the
# compositor), the desktop's own process apart from its programs. Prints each round and the
# ratio ours/xsnow. See bench/README.md.
#
#   bench/root/xsnow_share.sh [BIN]      BIN: the build's bin folder (build/bin)
#
# Environment: ROUNDS (3), WARMUP (seconds before the measurement, 90: long enough for Frissel's
# snow to reach its full count), SECONDS_MEASURED (30), CASES (of "bare picom"), ROOT_SETTER
# (hsetroot, which names its wallpaper pixmap on the root as wallpaper setters and file managers
# do; or xsetroot, which names none, so that the desktop clears what it gives back).
# xsnow is installed with apt-get when it is missing (it is not one of the build's packages).
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="$(realpath "${1:-build/bin}")"
rounds="${ROUNDS:-3}"
warmup="${WARMUP:-90}"
measured="${SECONDS_MEASURED:-30}"
cases="${CASES:-bare picom}"
root_setter="${ROOT_SETTER:-hsetroot}"
source bench/root/x_display.sh

need_tools Xvfb openbox xlogo "$root_setter" picom
[ -x "$bin/workbench" ] && [ -x "$bin/startup/velmora" ] && [ -x "$bin/startup/frissel" ] \
  || { echo "xsnow_share.sh: build first (no $bin/workbench or its startup drawer)" >&2; exit 1; }
install_xsnow

start_work
: >"$work/picom.conf"  # picom at its own defaults, whatever the user's configuration says

# A process and all its descendants.
family() {
  local pid child
  for pid in "$@"; do
    echo "$pid"
    for child in $(pgrep -P "$pid"); do family "$child"; done
  done
}

# measure CASE SUBJECT: on a fresh display, the subject's processes', the X server's and the
# compositor's shares over the measured seconds after the warm-up, appended to `rows`.
measure() {
  local case="$1" subject_name="$2" server compositor="" subject
  start_xvfb
  "$root_setter" -solid '#2e5077' >/dev/null
  openbox >/dev/null 2>&1 & started+=($!); local manager=$!
  # Two windows for the snow to settle on, the same for both.
  xlogo -geometry 600x300+200+500 >/dev/null 2>&1 & started+=($!)
  xlogo -geometry 500x200+1100+300 >/dev/null 2>&1 & started+=($!)
  if [ "$case" = picom ]; then
    picom --backend xrender --config "$work/picom.conf" >"$work/picom.log" 2>&1 &
    compositor=$!; started+=("$compositor")
  fi
  sleep 2
  if [ "$subject_name" = ours ]; then
    WORKBENCH="bench-xsnow-$$" "$bin/workbench" run --root --startup "$bin/startup" >"$work/ours.log" 2>&1 &
  else
    HOME="$work" "$xsnow" "${xsnow_snow_only[@]}" >"$work/xsnow.log" 2>&1 &
  fi
  subject=$!; started+=("$subject")
  sleep "$warmup"
  local processes; processes=($(family "$subject"))
  local x0 p0 c0 d0 t0 x1 p1 c1 d1 t1
  x0=$(ticks "$server"); p0=$(sum_ticks "${processes[@]}"); c0=$(sum_ticks $compositor)
  d0=$(ticks "$subject"); t0=$(date +%s%N)
  sleep "$measured"
  x1=$(ticks "$server"); p1=$(sum_ticks "${processes[@]}"); c1=$(sum_ticks $compositor)
  d1=$(ticks "$subject"); t1=$(date +%s%N)
  local seconds; seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }')
  # Fields: case, subject, its processes, X server, compositor, how many processes, the subject's
  # own process (the desktop without its programs, or xsnow).
  rows+=("$case $subject_name $(share $((p1 - p0)) "$seconds") $(share $((x1 - x0)) "$seconds") $(share $((c1 - c0)) "$seconds") ${#processes[@]} $(share $((d1 - d0)) "$seconds")")
  [ "$subject_name" != ours ] || WORKBENCH="bench-xsnow-$$" "$bin/workbench" quit >/dev/null 2>&1 || true
  local pid
  for pid in "$subject" $compositor "$manager" $(pgrep -P $$ xlogo) "$server"; do
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  done
}

rows=()
echo "${rounds} rounds of: ${cases}, each ours and xsnow in turns; warm-up ${warmup} s, then ${measured} s measured; root by ${root_setter}"
for round in $(seq "$rounds"); do
  for case in $cases; do
    # Who goes first changes every round, so that a drift in the machine's load falls on both.
    if [ $((round % 2)) -eq 1 ]; then order="ours xsnow"; else order="xsnow ours"; fi
    for subject in $order; do measure "$case" "$subject"; echo "  round $round: ${rows[-1]}"; done
  done
done

# The table: per case and round, ours against xsnow, shares of one core in per cent.
printf '\n%-6s %5s %9s %9s %9s %9s %9s %9s %9s %9s %9s %7s\n' case round "ours" "desktop" "programs" \
  "X server" "compos." "xsnow" "xsnow" "X server" "compos." ratio
printf '%-6s %5s %9s %9s %9s %9s %9s %9s %9s %9s %9s %7s\n' "" "" total "" "" "" "" total "itself" "" "" ours/xs
for case in $cases; do
  for round in $(seq "$rounds"); do
    read -r _ _ op ox oc _ od <<<"$(printf '%s\n' "${rows[@]}" | awk -v c="$case" -v r="$round" '$1 == c && $2 == "ours" && ++n == r')"
    read -r _ _ xp xx xc _ <<<"$(printf '%s\n' "${rows[@]}" | awk -v c="$case" -v r="$round" '$1 == c && $2 == "xsnow" && ++n == r')"
    awk -v c="$case" -v r="$round" -v op="$op" -v ox="$ox" -v oc="$oc" -v od="$od" -v xp="$xp" -v xx="$xx" -v xc="$xc" 'BEGIN {
      o = op + ox + oc; x = xp + xx + xc; ratio = x != 0 ? o / x : 0
      printf "%-6s %5s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %7.2f\n", c, r, o, od, op - od, ox, oc, x, xp, xx, xc, ratio
    }'
  done
done
echo
# The ratio of the medians of the rounds, per case: the figure to hold against the goal.
for case in $cases; do
  printf '%s\n' "${rows[@]}" | awk -v c="$case" '$1 == c { total[$2, ++n[$2]] = $3 + $4 + $5 }
    function median(who,   i, j, k, m, v) {
      m = n[who]; for (i = 1; i <= m; i++) v[i] = total[who, i]
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { k = v[i]; v[i] = v[j]; v[j] = k }
      return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    }
    END { o = median("ours"); x = median("xsnow"); ratio = x != 0 ? o / x : 0
      printf "%-6s median ours %.2f %%, xsnow %.2f %%, ratio %.3f (goal: at most 0.2)\n", c, o, x, ratio }'
done
