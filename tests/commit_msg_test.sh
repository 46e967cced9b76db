#!/usr/bin/env bash
# The commit-msg hook takes a short subject with a body after a blank line
# and refuses a long subject or a body glued to the subject.
set -uo pipefail
hook=${1:?path of the commit-msg hook}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # NAME WANTED-STATUS MESSAGE
  printf '%s' "$3" >"$work/msg"
  bash "$hook" "$work/msg" 2>"$work/err"
  local rc=$?
  if [[ $rc -ne $2 ]]; then
    echo "FAIL $1: status $rc, wanted $2: $(cat "$work/err")"
    fail=1
  fi
}
long=$(printf 'x%.0s' {1..73})
just=$(printf 'x%.0s' {1..72})
check "a subject and a body" 0 $'Keep the pages\n\nWhy they are kept.\n'
check "a subject of 72 characters" 0 "$just"$'\n'
check "a subject alone" 0 $'Keep the pages\n'
check "comment lines are not the message" 0 $'# Please enter the commit message\nKeep the pages\n'
check "a subject of 73 characters" 1 "$long"$'\n'
check "a body glued to the subject" 1 $'Keep the pages\nWhy they are kept.\n'
exit $fail
