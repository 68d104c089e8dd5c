#!/usr/bin/env bash
# The manual page of workbench keeps up with its command table: every usage line that
# `workbench help COMMAND` prints, and every option it lists, stands in docs/man/workbench.1.in.
#   tests/install/manual_page_test.sh WORKBENCH PAGE
set -euo pipefail
workbench="${1:?usage: manual_page_test.sh WORKBENCH PAGE}"
page="${2:?usage: manual_page_test.sh WORKBENCH PAGE}"

# The page's text without font changes and with plain minus signs.
text="$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\(dq/"/g' "$page")"
missing=0
expect_in_page() {
  if ! grep -qF -- "$1" <<<"$text"; then
    echo "workbench.1 lacks: $1" >&2
    missing=1
  fi
}

commands="$("$workbench" help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p')"
[ -n "$commands" ] || { echo "no commands in 'workbench help'" >&2; exit 1; }
for command in $commands; do
  help="$("$workbench" help "$command")"
  while IFS= read -r usage; do expect_in_page "$usage"; done \
    < <(sed -n -e 's/^usage: //p' -e 's/^       \(workbench .*\)/\1/p' <<<"$help")
  while IFS= read -r option; do expect_in_page "$option"; done \
    < <(sed -n 's/^ *\(--[a-z-]*\( [A-Za-z.][A-Za-z.]*\)\?\)  .*/\1/p' <<<"$help")
done
[ "$missing" -eq 0 ] || exit 1
echo "workbench.1 names every command, form and option"
