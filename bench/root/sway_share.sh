#!/usr/bin/env bash
# The processor share of `workbench run --root` under a headless sway: the desktop, its programs
# and the compositor counted together, for both programs at their defaults, for Velmora alone
# and for Frissel alone, beside sway with the same two windows and no desktop, each on a fresh
# sway with one 1920 x 1080 output; and, as the measure, both programs in the Workbench window
# at the same size on an Xvfb of its own (the desktop, its programs and the X server counted).
# The window and both programs under sway are measured ROUNDS times, in turns, and each round's
# ratio of the two is printed. Prints one table. See bench/README.md.
#
#   bench/root/sway_share.sh [BIN]      BIN: the build's bin folder (build/bin)
#
# Environment: WARMUP (seconds before the measurement, 90: long enough for Frissel's snow to
# reach its full count), SECONDS_MEASURED (30), PICTURES (a folder that keeps a picture of each
# run's screen at the end, as RUN.png), RUNS (the runs to make, of "idle window both velmora
# frissel"), ROUNDS (3).
# sway refuses root, so sway, the windows and the desktop run as nobody (setpriv), with a
# runtime folder and a home of their own; BIN must be readable by nobody.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="$(realpath "${1:-build/bin}")"
warmup="${WARMUP:-90}"
measured="${SECONDS_MEASURED:-30}"

for tool in sway swaymsg foot grim setpriv Xvfb; do
  command -v "$tool" >/dev/null || { echo "sway_share.sh: $tool is missing (./build.sh installs it)" >&2; exit 1; }
done
[ -x "$bin/workbench" ] || { echo "sway_share.sh: build first (no $bin/workbench)" >&2; exit 1; }

work="$(mktemp -d)"
chmod 0755 "$work"
groups=()
cleanup() {
  for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
mkdir -p "$work/drawers/velmora" "$work/drawers/frissel"
ln -s "$bin/velmora" "$work/drawers/velmora/velmora"
ln -s "$bin/frissel" "$work/drawers/frissel/frissel"
cat >"$work/sway.config" <<CONFIG
output * bg #204060 solid_color
output HEADLESS-1 resolution 1920x1080
default_border normal 2
for_window [app_id="left"] floating enable, resize set 600 300, move position 200 500
for_window [app_id="right"] floating enable, resize set 500 200, move position 1100 300
CONFIG

# Processor time of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
sum_ticks() { local total=0 pid; for pid in "$@"; do total=$((total + $(ticks "$pid"))); done; echo "$total"; }
share() { awk -v t="$1" -v s="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

results=()

# measure NAME [STARTUP]: on a fresh sway with the two windows, the share over the measured
# seconds after the warm-up of sway (with swaybg) and, given a startup drawer, of the desktop
# and its programs.
measure() {
  local name="$1" startup="${2:-}"
  local run="$work/$name"
  rm -rf "$run"; mkdir -p "$run/runtime" "$run/home"
  chown nobody:nogroup "$run/runtime" "$run/home"; chmod 0700 "$run/runtime"
  local env=(env -u DISPLAY HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime")
  setsid "${as_nobody[@]}" "${env[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.config" >"$run/sway.log" 2>&1 &
  local sway=$!; groups+=("$sway")
  local socket=""
  for _ in $(seq 100); do
    socket=$(ls "$run/runtime"/sway-ipc.*.sock 2>/dev/null | head -1) && [ -n "$socket" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] || { echo "sway_share.sh: sway did not start: $(cat "$run/sway.log")" >&2; exit 1; }
  env+=(WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$socket" XDG_SESSION_TYPE=wayland LANG=C.UTF-8)
  for side in left right; do
    setsid "${as_nobody[@]}" "${env[@]}" foot --app-id "$side" sleep 100000 >/dev/null 2>&1 &
    groups+=($!)
  done
  sleep 2
  local desktop=""
  if [ -n "$startup" ]; then
    setsid "${as_nobody[@]}" "${env[@]}" WORKBENCH="bench-sway-$$" \
      "$bin/workbench" run --root --startup "$startup" >"$run/desktop.log" 2>&1 &
    desktop=$!; groups+=("$desktop")
  fi
  sleep "$warmup"
  if [ -n "$desktop" ] && ! kill -0 "$desktop" 2>/dev/null; then
    echo "sway_share.sh: the desktop ended: $(cat "$run/desktop.log")" >&2; exit 1
  fi
  local processes=($(pgrep -s "$sway" | tr '\n' ' '))
  local count=${#processes[@]}
  [ -z "$desktop" ] || processes+=($(pgrep -s "$desktop" | tr '\n' ' '))
  local s0 d0 t0 s1 d1 t1
  s0=$(sum_ticks "${processes[@]:0:$count}"); d0=$(sum_ticks "${processes[@]:$count}"); t0=$(date +%s%N)
  sleep "$measured"
  s1=$(sum_ticks "${processes[@]:0:$count}"); d1=$(sum_ticks "${processes[@]:$count}"); t1=$(date +%s%N)
  local seconds; seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }')
  if [ -n "${PICTURES:-}" ]; then
    mkdir -p "$PICTURES"
    "${as_nobody[@]}" "${env[@]}" grim "$run/home/$name.png" && cp "$run/home/$name.png" "$PICTURES/"
  fi
  results+=("$name ${#processes[@]} $(share $((d1 - d0)) "$seconds") $(share $((s1 - s0)) "$seconds")")
  if [ -n "$desktop" ]; then
    "${as_nobody[@]}" "${env[@]}" WORKBENCH="bench-sway-$$" "$bin/workbench" quit >/dev/null 2>&1 || true
    wait "$desktop" 2>/dev/null || true
  fi
  for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
  wait 2>/dev/null || true
  groups=()
}

# measure_window NAME: both programs in the Workbench window at the output's size on an Xvfb
# of its own, the X server counted where sway is.
measure_window() {
  local name="$1" number=""
  for n in $(seq 150 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then number=$n; break; fi
  done
  [ -n "$number" ] || { echo "sway_share.sh: no free X display number" >&2; exit 1; }
  setsid Xvfb ":$number" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
  local server=$!; groups+=("$server")
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
  local env=(env -u WAYLAND_DISPLAY DISPLAY=":$number" WORKBENCH="bench-window-$$")
  setsid "${env[@]}" "$bin/workbench" run --size 1920x1080 --startup "$bin/startup" \
    >"$work/window.log" 2>&1 &
  local desktop=$!; groups+=("$desktop")
  sleep "$warmup"
  kill -0 "$desktop" 2>/dev/null || { echo "sway_share.sh: the window ended: $(cat "$work/window.log")" >&2; exit 1; }
  local processes=($(pgrep -s "$desktop" | tr '\n' ' '))
  local s0 d0 t0 s1 d1 t1 seconds
  s0=$(ticks "$server"); d0=$(sum_ticks "${processes[@]}"); t0=$(date +%s%N)
  sleep "$measured"
  s1=$(ticks "$server"); d1=$(sum_ticks "${processes[@]}"); t1=$(date +%s%N)
  seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }')
  results+=("$name $((${#processes[@]} + 1)) $(share $((d1 - d0)) "$seconds") $(share $((s1 - s0)) "$seconds")")
  "${env[@]}" "$bin/workbench" quit >/dev/null 2>&1 || true
  for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
  wait 2>/dev/null || true
  groups=()
}

runs=" ${RUNS:-idle window both velmora frissel} "
rounds="${ROUNDS:-3}"
echo "warm-up ${warmup} s, then ${measured} s measured, for each run of:${runs% } (window and both: $rounds rounds)"
[[ "$runs" != *" idle "* ]] || measure idle
for round in $(seq "$rounds"); do
  [[ "$runs" != *" window "* ]] || measure_window "window-$round"
  [[ "$runs" != *" both "* ]] || measure "both-$round" "$bin/startup"
done
[[ "$runs" != *" velmora "* ]] || measure velmora "$work/drawers/velmora"
[[ "$runs" != *" frissel "* ]] || measure frissel "$work/drawers/frissel"

# In the window's rows the server's column is the X server's.
printf '\n%-10s %9s %20s %16s %8s\n' run processes "desktop+programs %" "sway or X %" "total %"
declare -A totals
for line in "${results[@]}"; do
  read -r name count desktop server <<<"$line"
  total=$(awk -v a="$desktop" -v b="$server" 'BEGIN { printf "%.2f", a + b }')
  totals[$name]=$total
  printf '%-10s %9s %20s %16s %8s\n' "$name" "$count" "$desktop" "$server" "$total"
done
ratios=()
for round in $(seq "$rounds"); do
  [ -n "${totals[window-$round]:-}" ] && [ -n "${totals[both-$round]:-}" ] || continue
  ratios+=("$(awk -v a="${totals[both-$round]}" -v b="${totals[window-$round]}" 'BEGIN { printf "%.2f", a / b }')")
done
if [ ${#ratios[@]} -gt 0 ]; then
  median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }')
  echo "both under sway against the window, each round: ${ratios[*]}; median $median"
fi
