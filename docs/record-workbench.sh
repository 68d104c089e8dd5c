#!/usr/bin/env bash
# Remakes docs/workbench.gif, the README's recording of the Workbench in use: the Tools menu
# opens the Exchange, which switches Frissel off and on; its Information window enables WIND=6
# in place of the disabled default, saves and restarts Frissel. It runs the desktop in a window
# on a virtual X display of its own (Xvfb) and drives it with xdotool, with a home folder of its
# own, so nothing of yours is touched. Its Frissel snows faster (LOOP_WAIT=1), as the demo's.
#   docs/record-workbench.sh BIN_DIR [OUT.gif]
set -euo pipefail
bin="$(cd "${1:?usage: docs/record-workbench.sh BIN_DIR [OUT.gif]}" && pwd)"
out="${2:-$(cd "$(dirname "$0")" && pwd)/workbench.gif}"
workbench="$bin/workbench"
work="$(mktemp -d "${TMPDIR:-/tmp}/record-workbench.XXXXXX")"
export WORKBENCH="record-$$" HOME="$work" SDL_VIDEODRIVER=x11
unset XDG_CONFIG_HOME

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
desktop=
cleanup() {
  [ -z "$desktop" ] || "$workbench" quit >/dev/null 2>&1 || kill "$desktop" 2>/dev/null || true
  [ -z "$desktop" ] || wait "$desktop" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

"$workbench" icon set frissel LOOP_WAIT=1 >/dev/null
"$workbench" run --size 640x400 --scale 1 --startup "$bin/startup" >"$work/desktop.log" 2>&1 &
desktop=$!
window="$(xdotool search --sync --onlyvisible --name "^Workbench - $WORKBENCH\$" | head -1)"
for _ in $(seq 100); do
  [ "$("$workbench" exchange list 2>/dev/null | grep -c active)" -eq 2 ] && break
  sleep 0.1
done
# The row of Frissel in the Exchange's list, in the order the brokers came.
row="$("$workbench" exchange list | awk -F'\t' '$1 == "Frissel" { print NR - 1 }')"

at() { xdotool mousemove --window "$window" "$1" "$2"; }
click() { at "$1" "$2" && xdotool click 1 && sleep "${3:-1}"; }

"$workbench" record "$out" --seconds 22 --fps 6 &
recorder=$!
sleep 1.5
# The Tools menu, held open on its one item, then let go over it.
at 70 3 && xdotool mousedown 3 && sleep 0.6
at 70 16 && sleep 0.8 && xdotool mouseup 3 && sleep 1
# The Exchange stands at (188, 87) on this screen, Information at (170, 70).
click 208 $((87 + 24 + row * 10 + 5)) 1
click 258 194 2  # Disable
click 258 194 2  # Enable
click 388 194 1.5  # Information
click 448 210 0.6  # the list at its end: (WIND=0) is its ninth row
click 448 210 1
click 210 200 0.6
xdotool key --delay 250 shift+Left Delete shift+Right BackSpace BackSpace
xdotool type --delay 250 6
sleep 0.5
xdotool key Return && sleep 1.2
click 270 225 1.5  # Save
click 430 243 4  # Restart
wait "$recorder"
echo "Recording written to $out"
