#!/usr/bin/env bash
# The bash completion of orgtree-admin, orgtree and orgtree-create-db, driven
# as bash drives it on <TAB>: COMP_WORDS and COMP_CWORD set, the function
# called, COMPREPLY read. Plain bash, without the bash-completion package.
#   completion_test.sh COMPLETION_DIR
set -uo pipefail
dir=$1
passed=0 failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub
touch tree.igt OLD.IGT notes.txt staff.csv staff.xls staff.xlsx staff.ods other.pdf org.fdb

# expect "LINE" "EXPECTED WORDS": completes the last word of LINE (a trailing
# space starts a new, empty word).
expect() {
  local line=$1 expected=$2 got
  got=$(bash -c '
    source "$1/orgtree-admin"; source "$1/orgtree"; source "$1/orgtree-create-db"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    case ${COMP_WORDS[0]} in
      orgtree-admin) _orgtree_admin ;;
      orgtree) _orgtree ;;
      orgtree-create-db) _orgtree_create_db ;;
    esac
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ $//"' _ "$dir" "$line")
  if [ "$got" = "$expected" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: '$line' gives '$got', expected '$expected'" >&2
  fi
}

expect "orgtree-admin re" "restore"
expect "orgtree-admin " "auto-add chart check diff export import missing nesting outline restore staff-list"
expect "orgtree-admin --v" "--version"
expect "orgtree-admin restore " "OLD.IGT sub tree.igt"
expect "orgtree-admin export --database org.fdb " "OLD.IGT sub tree.igt"
expect "orgtree-admin --help outline " "notes.txt sub"
expect "orgtree-admin import --separator ; " "notes.txt staff.csv staff.ods staff.xls staff.xlsx sub"
expect "orgtree-admin import --rejected " "OLD.IGT notes.txt org.fdb other.pdf staff.csv staff.ods staff.xls staff.xlsx sub tree.igt"
expect "orgtree-admin check --database " "org.fdb sub"
expect "orgtree-admin outline --encoding " "utf-8 windows-1251"
expect "orgtree-admin check --s" "--strict"
expect "orgtree-admin restore --k" "--keep-partial"
expect "orgtree-admin import --d" "--database --default-department --dry-run"
expect "orgtree-admin check --user " ""
expect "orgtree-admin diff " "OLD.IGT sub tree.igt"
expect "orgtree-admin chart --branch X " "other.pdf sub"
expect "orgtree-admin chart --d" "--database --depth"
expect "orgtree-admin staff-list " "other.pdf sub"
expect "orgtree-admin restore --a" "--allow-empty --allow-shrink"
expect "orgtree d" "demo"
expect "orgtree --sc" "--screenshot"
expect "orgtree-create-db --d" "--demo"
expect "orgtree-create-db o" "org.fdb other.pdf"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
