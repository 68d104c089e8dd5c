#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes of the install: what it holds, under /usr, and
# the runtime libraries' packages it depends on; its pages and entries name /usr.
#   tests/install/package_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
package="$work/velmora-frissel_2.11_$(dpkg --print-architecture).deb"
[ -f "$package" ] || fail "no package: $(ls "$work")"

expected="usr/bin/frissel
usr/bin/frissel.info
usr/bin/velmora
usr/bin/velmora.info
usr/bin/workbench
usr/share/applications/velmora-frissel-root.desktop
usr/share/applications/velmora-frissel-workbench.desktop
usr/share/icons/hicolor/128x128/apps/frissel.png
usr/share/icons/hicolor/128x128/apps/velmora.png
usr/share/icons/hicolor/48x48/apps/frissel.png
usr/share/icons/hicolor/48x48/apps/velmora.png
usr/share/icons/hicolor/64x64/apps/frissel.png
usr/share/icons/hicolor/64x64/apps/velmora.png
usr/share/man/man1/frissel.1
usr/share/man/man1/velmora.1
usr/share/man/man1/workbench.1
usr/share/velmora-frissel/frissel.info
usr/share/velmora-frissel/startup/frissel
usr/share/velmora-frissel/startup/velmora
usr/share/velmora-frissel/velmora.info"
# The entries that are not folders, without their leading "./".
listed="$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)"
[ "$listed" = "$expected" ] || fail "the package holds other files:
$(diff <(echo "$expected") <(echo "$listed"))"
links="$(dpkg-deb -c "$package" | sed -n 's|.*\./usr/share/velmora-frissel/startup/\([a-z]*\) -> \(.*\)|\1 \2|p')"
[ "$links" = "frissel ../../../bin/frissel
velmora ../../../bin/velmora" ] || fail "the startup drawer's links: $links"

depends="$(dpkg-deb -f "$package" Depends)"
names="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
for library in libsdl2-2.0-0 libx11-6 libpng16-16 libgif7 libstdc++6 libc6; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$package" Package)" = "velmora-frissel" ] || fail "the package's name"

dpkg-deb -x "$package" "$work/root"
grep -qxF "Exec=/usr/bin/workbench run --root" \
  "$work/root/usr/share/applications/velmora-frissel-root.desktop" || fail "the entry's Exec"
grep -qF "/usr/share/velmora-frissel/startup" "$work/root/usr/share/man/man1/workbench.1" \
  || fail "workbench.1 does not name /usr"
echo "package test passed"
