#!/usr/bin/env bash
# The built man pages: man renders each without a warning, and the page of
# orgtree-admin names every command and option of the program's own help.
#   man_pages_test.sh MAN_DIR ORGTREE_ADMIN
set -uo pipefail
man_dir=$1 admin=$2
passed=0 failed=0
check() {
  if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1" >&2; fi
}
for page in "$man_dir"/*/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  check "$page renders without warnings: $warnings" '[ -z "$warnings" ]'
done
for language in en bg; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man_dir/$language/orgtree-admin.1.gz" 2>/dev/null)
  words=$(LANGUAGE=$([ $language = en ] && echo en) LC_ALL=C.UTF-8 "$admin" --help-all |
    grep -oE '(^[a-z-]+:$)|(--[a-z-]+)' | tr -d ':' | sort -u)
  for word in $words; do
    check "$language page names $word" 'grep -qF -- "$word" <<<"$text"'
  done
done
check "the English page has the exit status" 'LC_ALL=C.UTF-8 man -l "$man_dir/en/orgtree-admin.1.gz" 2>/dev/null | grep -q "EXIT STATUS"'
check "the Bulgarian page has it in Bulgarian" 'LC_ALL=C.UTF-8 man -l "$man_dir/bg/orgtree-admin.1.gz" 2>/dev/null | grep -q "ИЗХОДЕН СТАТУС"'
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
