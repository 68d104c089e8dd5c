#!/usr/bin/env bash
# An install into a temporary prefix (with a space in its path): the three commands, the icons
# in the prefix's etc/xdg, the startup drawer, the compressed manual pages, the menus' entries
# with their icons and the licence, and nothing else (no test, no benchmark); the pages and
# entries name the prefix, and the entries and the autostart entry pass desktop-file-validate.
# Installing again keeps an icon changed in place, restores a deleted one and updates one left
# as it was. Then a bare `workbench run` of the install starts the installed programs from the
# installed drawer, and they read their icons, the user's own copy where there is one: the
# hotkey each names switches its program off. Uninstalling removes every installed file but the
# changed icon, and the folders the install made once empty, but none that was there before.
#   tests/install/install_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: install_test.sh BUILD_DIR}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")"
prefix="$work/the prefix"
export WORKBENCH="install-test-$$"
export XDG_CONFIG_HOME="$work/config"
# No icon installed on this machine stands in for the prefix's own.
export XDG_CONFIG_DIRS="$work/config-dirs"
desktop=""

cleanup() {
  if [ -n "$desktop" ] && kill -0 "$desktop" 2>/dev/null; then
    "$prefix/bin/workbench" quit >/dev/null 2>&1 || kill "$desktop" 2>/dev/null || true
    wait "$desktop" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/desktop.log" ] && sed 's/^/  desktop: /' "$work/desktop.log" >&2
  exit 1
}

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds or the time is up.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

install_into_prefix() {
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
}

hotkey_of() { "$prefix/bin/workbench" icon show "$1" | sed -n 's/^ *CX_POPKEY=//p'; }

# --- what is installed, and only that
# A folder there before the install, which uninstall leaves, empty as it is.
mkdir -p "$prefix/share/man/man1"
install_into_prefix
expected="bin/frissel
bin/velmora
bin/workbench
etc/xdg/velmora-frissel/frissel.info
etc/xdg/velmora-frissel/velmora.info
share/applications/velmora-frissel-root.desktop
share/applications/velmora-frissel-workbench.desktop
share/doc/velmora-frissel/copyright
share/icons/hicolor/128x128/apps/frissel.png
share/icons/hicolor/128x128/apps/velmora.png
share/icons/hicolor/48x48/apps/frissel.png
share/icons/hicolor/48x48/apps/velmora.png
share/icons/hicolor/64x64/apps/frissel.png
share/icons/hicolor/64x64/apps/velmora.png
share/man/man1/frissel.1.gz
share/man/man1/velmora.1.gz
share/man/man1/workbench.1.gz
share/velmora-frissel/frissel.info
share/velmora-frissel/startup/frissel
share/velmora-frissel/startup/velmora
share/velmora-frissel/velmora.info"
installed="$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)"
[ "$installed" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$installed"))"
for program in velmora frissel; do
  [ "$(readlink -f "$prefix/share/velmora-frissel/startup/$program")" = "$prefix/bin/$program" ] \
    || fail "the startup drawer's $program does not lead to bin/$program"
done
config="$prefix/etc/xdg/velmora-frissel"
[ "$(hotkey_of "$config/velmora.info")" = "control alt s" ] || fail "Velmora's hotkey"
[ "$(hotkey_of "$config/frissel.info")" = "control alt f" ] || fail "Frissel's hotkey"
grep -qF "Permission is hereby granted" "$prefix/share/doc/velmora-frissel/copyright" \
  || fail "the copyright file lacks the licence"

# --- the pages and entries name the prefix; the entries are valid, their icons PNG pictures
for page in workbench velmora frissel; do
  text="$(gzip -dc "$prefix/share/man/man1/$page.1.gz")" || fail "$page.1.gz is not gzip data"
  grep -qF "$prefix/share/velmora-frissel" <<<"$text" \
    || fail "$page.1 does not name the installed data folder"
  grep -qF "$config" <<<"$text" || fail "$page.1 does not name the installed icons' folder"
  ! grep -q "@VF_\|/usr/local" <<<"$text" || fail "$page.1 names another prefix"
done
exec_line="Exec=\"$prefix/bin/workbench\" run"
for entry in "$prefix"/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "$(basename "$entry") is not a valid desktop entry"
  grep -qxF -e "$exec_line" -e "$exec_line --root" "$entry" || fail "$(basename "$entry")'s Exec"
done
# The entry for your own desktop: its actions open the settings and stop the desktop.
root_entry="$prefix/share/applications/velmora-frissel-root.desktop"
grep -qxF "Actions=Settings;Stop;" "$root_entry" || fail "the root entry's actions"
for action in "exchange show" quit; do
  grep -qxF "Exec=\"$prefix/bin/workbench\" $action" "$root_entry" \
    || fail "the root entry has no action that runs workbench $action"
done
for picture in "$prefix"/share/icons/hicolor/*/apps/*.png; do
  size="$(basename "$(dirname "$(dirname "$picture")")")"
  [ "$(file -b "$picture" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')" = "$size" ] \
    || fail "$picture is not a $size PNG picture: $(file -b "$picture")"
done

# --- autostart: an entry starting this install's `run --root`, and gone again
autostart="$XDG_CONFIG_HOME/autostart/velmora-frissel-root.desktop"
"$prefix/bin/workbench" autostart on || fail "autostart on"
desktop-file-validate "$autostart" || fail "the autostart entry is not valid"
grep -qxF "$exec_line --root" "$autostart" || fail "the autostart entry's Exec: $(grep Exec "$autostart")"
"$prefix/bin/workbench" autostart off || fail "autostart off"
[ ! -e "$autostart" ] || fail "autostart off left the entry"
"$prefix/bin/workbench" autostart off || fail "autostart off without an entry"

# --- installing again: a changed icon is kept, a deleted one restored, an unchanged one updated
original="$prefix/share/velmora-frissel"
"$prefix/bin/workbench" icon set "$config/frissel.info" "CX_POPKEY=control alt x" >/dev/null
changed="$(sha256sum <"$config/frissel.info")"
rm "$config/velmora.info"
install_into_prefix
[ "$(sha256sum <"$config/frissel.info")" = "$changed" ] || fail "a changed icon was replaced"
grep -q "Keeping: .*frissel.info" "$work/install.log" || fail "the kept icon is not named"
cmp -s "$config/velmora.info" "$original/velmora.info" || fail "a deleted icon was not restored"

# As if an older version were installed: the icon still as that version made it follows the new.
"$prefix/bin/workbench" icon set "$original/velmora.info" WARP=7 >/dev/null
cp "$original/velmora.info" "$config/velmora.info"
install_into_prefix
cmp -s "$config/velmora.info" "$build/desktop/installed/velmora.info" \
  || fail "an icon left as installed was not updated"
cmp -s "$original/velmora.info" "$build/desktop/installed/velmora.info" \
  || fail "the original was not updated"

# --- the installed desktop, programs and icons
screen_is_clean() {
  "$prefix/bin/workbench" screenshot "$work/live.png" >/dev/null 2>&1 &&
    "$prefix/bin/workbench" screenshot "$work/reference.png" --reference >/dev/null 2>&1 &&
    cmp -s "$work/live.png" "$work/reference.png"
}
screen_is_drawn() {
  "$prefix/bin/workbench" screenshot "$work/live.png" >/dev/null 2>&1 &&
    "$prefix/bin/workbench" screenshot "$work/reference.png" --reference >/dev/null 2>&1 &&
    ! cmp -s "$work/live.png" "$work/reference.png"
}
# Clean now and over the next second: a program still running draws again within that time.
screen_stays_clean() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    screen_is_clean || return 1
    sleep 0.1
  done
}
both_active() {
  local list
  list="$("$prefix/bin/workbench" exchange list 2>/dev/null)" || return 1
  grep -q $'^Velmora\tactive' <<<"$list" && grep -q $'^Frissel\tactive' <<<"$list"
}

# Frissel's hotkey in the user's own copy of its icon, which the installed Frissel reads.
"$prefix/bin/workbench" icon set frissel "CX_POPKEY=control alt y" >/dev/null \
  || fail "icon set frissel"
[ -f "$XDG_CONFIG_HOME/velmora-frissel/frissel.info" ] || fail "no user's copy of frissel.info"

# A bare run: the installed drawer's programs.
"$prefix/bin/workbench" run --headless --size 320x200 >"$work/desktop.log" 2>&1 &
desktop=$!
wait_until 15 both_active || fail "the installed programs did not start"
for child in $(cat /proc/"$desktop"/task/*/children); do
  exe="$(readlink "/proc/$child/exe" || true)"
  case "$exe" in
    "$prefix/bin/velmora" | "$prefix/bin/frissel") ;;
    *) fail "the desktop started $exe, not an installed program" ;;
  esac
done
wait_until 15 screen_is_drawn || fail "the installed programs drew nothing"

# Velmora's icon as installed, Frissel's the user's own copy (not the changed one in etc/xdg).
"$prefix/bin/workbench" key "control alt s"
"$prefix/bin/workbench" key "control alt y"
wait_until 15 screen_stays_clean || fail "the hotkeys of the installed icons did not switch both off"
both_active || fail "a hotkey switched a broker"

"$prefix/bin/workbench" quit
wait_until 15 bash -c "! kill -0 $desktop 2>/dev/null" || fail "the desktop did not end on quit"
wait "$desktop" || fail "the desktop ended with an error"
desktop=""

# --- uninstall: nothing installed is left but the icon changed in place, said to be kept, and
# the folders that hold it or were there before
cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 \
  || { cat "$work/uninstall.log" >&2; fail "uninstall failed"; }
left="$(cd "$prefix" && find . -mindepth 1 | sed 's|^\./||' | sort)"
[ "$left" = "etc
etc/xdg
etc/xdg/velmora-frissel
etc/xdg/velmora-frissel/frissel.info
share
share/man
share/man/man1" ] || fail "uninstall left: $left"
grep -q "Keeping: .*etc/xdg/velmora-frissel/frissel.info" "$work/uninstall.log" \
  || fail "the kept icon is not named"
[ -f "$XDG_CONFIG_HOME/velmora-frissel/frissel.info" ] || fail "uninstall removed the user's copy"
echo "install test passed"
