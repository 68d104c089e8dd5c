#!/usr/bin/env bash
# The Debian packages that `cpack -G DEB` makes of the install: what the package holds, under
# /usr and /etc, and nothing of its data in /usr/bin; its control fields (a maintainer's
# address, a section and a version with a revision, the package of every library the commands
# link in Depends and in the README's list), its configuration files, its licence and change log; stripped, hardened commands,
# whose debugging symbols are in the -dbgsym package; its pages and entries name /usr. The
# hardening is checked only of a build that has it (not Debug, not the sanitizers').
#   tests/install/package_test.sh BUILD_DIR SOURCE_DIR hardened|unhardened
set -euo pipefail
usage="usage: package_test.sh BUILD_DIR SOURCE_DIR hardened|unhardened"
build="$(cd "${1:?$usage}" && pwd)"
licence="${2:?$usage}/LICENSE"
readme="$2/README.md"
hardened="${3:?$usage}"
work="$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
version="2.11-1"
architecture="$(dpkg --print-architecture)"
package="$work/velmora-frissel_${version}_$architecture.deb"
symbols="$work/velmora-frissel-dbgsym_${version}_$architecture.ddeb"
[ -f "$package" ] && [ -f "$symbols" ] || fail "the packages are not there: $(ls "$work")"

# --- what it holds
expected="etc/xdg/velmora-frissel/frissel.info
etc/xdg/velmora-frissel/velmora.info
usr/bin/frissel
usr/bin/velmora
usr/bin/workbench
usr/share/applications/velmora-frissel-root.desktop
usr/share/applications/velmora-frissel-workbench.desktop
usr/share/doc/velmora-frissel/changelog.Debian.gz
usr/share/doc/velmora-frissel/copyright
usr/share/icons/hicolor/128x128/apps/frissel.png
usr/share/icons/hicolor/128x128/apps/velmora.png
usr/share/icons/hicolor/48x48/apps/frissel.png
usr/share/icons/hicolor/48x48/apps/velmora.png
usr/share/icons/hicolor/64x64/apps/frissel.png
usr/share/icons/hicolor/64x64/apps/velmora.png
usr/share/man/man1/frissel.1.gz
usr/share/man/man1/velmora.1.gz
usr/share/man/man1/workbench.1.gz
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

# --- its control fields and configuration files
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$package" Package)" = "velmora-frissel" ] || fail "the package's name"
[ "$(field "$package" Version)" = "$version" ] || fail "the version: $(field "$package" Version)"
[ "$(field "$package" Section)" = "x11" ] || fail "the section: $(field "$package" Section)"
maintainer="$(field "$package" Maintainer)"
grep -qx '[^<>]* <[^@<> ]*@[^@<> ]*\.invalid>' <<<"$maintainer" \
  || fail "the maintainer is no address: $maintainer"
# Depends names the package of every library the commands link, as this machine has them.
depends="$(field "$package" Depends)"
names="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
needed="$(for command in workbench velmora frissel; do
            readelf -W -d "$build/bin/$command" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
          done | sort -u)"
[ -n "$needed" ] || fail "the commands link no shared library"
readme_depends="$(tr '\n' ' ' <"$readme" | sed -n 's/.*Its dependencies are\(.*\)dpkg-shlibdeps.*/\1/p')"
[ -n "$readme_depends" ] || fail "README.md does not list the package's dependencies"
while IFS= read -r library; do
  owner="$(dpkg -S "*/$multiarch/$library" 2>/dev/null | sed -n '1s/:.*//p')"
  [ -n "$owner" ] || fail "no installed package holds $library"
  grep -qxF "$owner" <<<"$names" || fail "Depends lacks $owner (for $library): $depends"
  # The README lists those of a release build (a sanitized one adds the sanitizers' runtimes).
  [ "$hardened" = unhardened ] || grep -qF "\`$owner\`" <<<"$readme_depends" \
    || fail "README.md does not list $owner among the package's dependencies"
done <<<"$needed"
# The description: a summary, then lines of at most 80 columns.
description="$(field "$package" Description)"
long="$(awk 'length > 80' <<<"$description")"
[ -z "$long" ] && [ "$(wc -l <<<"$description")" -gt 1 ] \
  || fail "the description is not in lines of at most 80 columns: $description"
conffiles="$(dpkg-deb -I "$package" conffiles)" || fail "no conffiles"
[ "$conffiles" = "/etc/xdg/velmora-frissel/frissel.info
/etc/xdg/velmora-frissel/velmora.info" ] || fail "the conffiles: $conffiles"

# --- licence, change log, pages and entries
dpkg-deb -x "$package" "$work/root"
doc="$work/root/usr/share/doc/velmora-frissel"
grep -qxF "License: Expat" "$doc/copyright" || fail "the copyright file names no licence"
while IFS= read -r line; do
  [ -z "$line" ] && line="."
  grep -qxF " $line" "$doc/copyright" || fail "the copyright file lacks the licence's line: $line"
done < <(sed '1,/^Copyright /d' "$licence")
grep -qF "velmora-frissel ($version) " <<<"$(gzip -dc "$doc/changelog.Debian.gz" | sed -n 1p)" \
  || fail "the change log does not begin with $version"
grep -qxF "Exec=/usr/bin/workbench run --root" \
  "$work/root/usr/share/applications/velmora-frissel-root.desktop" || fail "the entry's Exec"
for entry in "$work"/root/usr/share/applications/*.desktop; do
  grep -q "^Keywords=." "$entry" || fail "$(basename "$entry") has no Keywords"
done
page="$(gzip -dc "$work/root/usr/share/man/man1/workbench.1.gz")"
grep -qF "/usr/share/velmora-frissel/startup" <<<"$page" || fail "workbench.1 does not name /usr"

# --- the commands: stripped, hardened, their symbols in the -dbgsym package by build id
dpkg-deb -x "$symbols" "$work/symbols"
[ "$(field "$symbols" Depends)" = "velmora-frissel (= $version)" ] || fail "-dbgsym's Depends"
for command in workbench velmora frissel; do
  binary="$work/root/usr/bin/$command"
  # Read whole first: grep -q leaving a pipe early would fail the pipeline.
  sections="$(readelf -W -S "$binary")" dynamic="$(readelf -W -d "$binary")"
  header="$(readelf -W -h -l "$binary")" symbols_used="$(readelf -W --dyn-syms "$binary")"
  ! grep -q '\.debug_info' <<<"$sections" || fail "$command is not stripped"
  grep -q 'Type: *DYN' <<<"$header" || fail "$command is not position-independent"
  if [ "$hardened" = hardened ]; then
    grep -q 'FLAGS.*\bNOW\b' <<<"$dynamic" || fail "$command is not bound at start (-z now)"
    grep -q GNU_RELRO <<<"$header" || fail "$command has no read-only relocations"
    grep -q ' __stack_chk_fail@' <<<"$symbols_used" || fail "$command has no stack protector"
    grep -q ' __[a-z]*printf_chk@' <<<"$symbols_used" || fail "$command is not fortified"
  fi
  id="$(readelf -n "$binary" | sed -n 's/.*Build ID: *//p')"
  [ -f "$work/symbols/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] \
    || fail "no debugging symbols of $command (build id $id)"
done
sums="$(dpkg-deb -I "$symbols" md5sums)"
(cd "$work/symbols" && md5sum --quiet -c <<<"$sums") || fail "-dbgsym's md5sums: $sums"
echo "package test passed"
