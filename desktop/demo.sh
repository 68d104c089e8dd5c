#!/usr/bin/env bash
# The desktop with both programs of the startup drawer, after a few lines on how to use it: in a
# window when there is a display, otherwise headless for about ten seconds while a GIF of the screen is recorded. Whether there
# is a display is the desktop's to say: `workbench run` ends with exit code 3 when it has none.
# The recording's Frissel snows faster than its icon says (settings of the demo's own, in a
# settings folder of its own), so that the snow has settled on a window before the end.
#   desktop/demo.sh BIN_DIR
set -euo pipefail
bin="$(cd "${1:?usage: desktop/demo.sh BIN_DIR}" && pwd)"
repo="$(cd "$(dirname "$0")/.." && pwd)"
workbench="$bin/workbench"

# The command as typed from here: relative when it lies below the current folder.
typed="${workbench#"$PWD"/}"
cat <<EOF
The Workbench window opens with Velmora's stars and Frissel's snow on its backdrop.
  control alt s    typed in the window: Velmora's stars off, and on again
  control alt f    the same for Frissel's snow
  the mouse        drag a window by its title bar; a click brings a window to the front;
                   a double click on a program's icon starts it again once it has ended
  right button     held: the menus (Help, About, Quit; the Exchange; an icon's Information)
  F1               help, with the programs' hotkeys; Esc closes the front window
  to quit          close the window, press Ctrl-C here, or run: $typed quit
Settings go in the programs' icons: an icon's Information edits them, as does e.g.
$typed icon set frissel WIND=4 (from the program's next start; the window's Restart
applies them at once); $typed help lists every command.

EOF
status=0
"$workbench" run --startup "$bin/startup" || status=$?
[ "$status" -eq 3 ] || exit "$status"

echo "Running the desktop headless for ten seconds instead, and recording it."
export WORKBENCH="demo-$$"
gif="$repo/out/demo.gif"
mkdir -p "$repo/out"
XDG_CONFIG_HOME="$(mktemp -d "${TMPDIR:-/tmp}/demo-settings.XXXXXX")"
export XDG_CONFIG_HOME
"$workbench" icon set frissel LOOP_WAIT=1 V_FLUTTER=0
"$workbench" run --headless --startup "$bin/startup" &
desktop=$!
trap '"$workbench" quit >/dev/null 2>&1 || kill "$desktop" 2>/dev/null || true; wait "$desktop" 2>/dev/null || true; rm -rf "$XDG_CONFIG_HOME"' EXIT

for _ in $(seq 100); do
  "$workbench" window list >/dev/null 2>&1 && break
  kill -0 "$desktop" 2>/dev/null || { echo "the desktop did not start" >&2; exit 1; }
  sleep 0.1
done
"$workbench" record "$gif" --seconds 10 --fps 10
"$workbench" quit
wait "$desktop" || true
trap - EXIT
rm -rf "$XDG_CONFIG_HOME"
echo "Recording written to $gif"
