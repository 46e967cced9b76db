#!/usr/bin/env bash
# The policy checks catch what they are for: a tree that keeps the rules
# passes, and each kind of breach in a small tree is named.
set -uo pipefail
policy=${1:?path of policy.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# A tree of a few modules in layers: platform, engine, pdf, app, cli, gui.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/tests" "$work/tree/bench"
  local m
  for m in platform engine pdf app cli gui; do mkdir -p "$work/tree/src/$m/detail"; done
  echo 'lumetra_add_module(platform SOURCES p.cpp)' >"$work/tree/src/platform/CMakeLists.txt"
  echo 'lumetra_add_module(engine SOURCES e.cpp DEPS lumetra::platform)' >"$work/tree/src/engine/CMakeLists.txt"
  echo 'lumetra_add_module(pdf SOURCES f.cpp DEPS lumetra::engine lumetra::platform)' >"$work/tree/src/pdf/CMakeLists.txt"
  echo 'lumetra_add_module(app SOURCES a.cpp DEPS lumetra::pdf)' >"$work/tree/src/app/CMakeLists.txt"
  echo 'lumetra_add_module(cli SOURCES c.cpp DEPS lumetra::app)' >"$work/tree/src/cli/CMakeLists.txt"
  echo 'lumetra_add_module(gui SOURCES g.cpp DEPS lumetra::app)' >"$work/tree/src/gui/CMakeLists.txt"
  printf '#include "platform/detail/own.h"\n' >"$work/tree/src/platform/p.cpp"
  printf '#include "platform/p.h"\n' >"$work/tree/src/engine/e.cpp"
  printf '#include "engine/e.h"\n#include "platform/p.h"\n' >"$work/tree/src/pdf/f.cpp"
  printf '#include "pdf/f.h"\n' >"$work/tree/src/app/a.cpp"
  printf '#include "app/a.h"\n' >"$work/tree/src/cli/c.cpp"
  printf '#include <QString>\n\n#include "app/a.h"\n' >"$work/tree/src/gui/g.cpp"
  # The rooms of app: export and indent on the root, desktop on all three.
  for m in export indent desktop; do mkdir -p "$work/tree/src/app/$m"; done
  printf '#include "app/export/x.h"\n#include "app/a.h"\n' >"$work/tree/src/app/export/x.cpp"
  printf '#include "app/indent/i.h"\n#include "app/a.h"\n' >"$work/tree/src/app/indent/i.cpp"
  printf '#include "app/a.h"\n#include "app/export/x.h"\n#include "app/indent/i.h"\n' \
    >"$work/tree/src/app/desktop/d.cpp"
  printf '#include "app/desktop/d.h"\n' >>"$work/tree/src/cli/c.cpp"
}

# expect NAME WANTED-STATUS [TEXT...]: runs the policy on the tree.
expect() {
  local name=$1 status=$2 out rc
  shift 2
  out=$(bash "$policy" "$work/tree" 2>&1)
  rc=$?
  if [[ $rc -ne $status ]]; then
    echo "FAIL $name: status $rc, wanted $status"$'\n'"$out"
    fail=1
  fi
  local text
  for text in "$@"; do
    if [[ "$out" != *"$text"* ]]; then
      echo "FAIL $name: no \"$text\" in"$'\n'"$out"
      fail=1
    fi
  done
}

make_tree
expect "a tree that keeps the rules" 0

make_tree
printf '#include "pdf/f.h"\n' >>"$work/tree/src/engine/e.cpp"
expect "an include up the layers" 1 "src/engine/e.cpp: engine may not include pdf/f.h"

make_tree
printf '#include "gui/g.h"\n' >>"$work/tree/src/cli/c.cpp"
expect "one front end including the other" 1 "src/cli/c.cpp: cli may not include gui/g.h"

make_tree
printf '#include "platform/p.h"\n' >>"$work/tree/src/app/a.cpp"
expect "a module it does not declare" 1 \
  "src/app/a.cpp: includes platform/p.h, but src/app/CMakeLists.txt does not name lumetra::platform"

make_tree
printf '#include "engine/detail/inner.h"\n' >>"$work/tree/src/pdf/f.cpp"
expect "another module's private header" 1 \
  "src/pdf/f.cpp: includes another module's private header"

make_tree
printf '#include <QObject>\n' >>"$work/tree/src/app/a.cpp"
expect "Qt below the desktop program" 1 "src/app/a.cpp" "Qt headers are for src/gui only"

# Includes between the rooms of app that run the wrong way:
# file, include, what the policy says.
while IFS='|' read -r file include text; do
  make_tree
  printf '#include "%s"\n' "$include" >>"$work/tree/$file"
  expect "$file including $include" 1 "$file: $text"
done <<'ROOMS'
src/app/export/x.cpp|app/indent/i.h|app room export may not include app/indent/i.h
src/app/indent/i.cpp|app/export/x.h|app room indent may not include app/export/x.h
src/app/export/x.cpp|app/desktop/d.h|app room export may not include app/desktop/d.h
src/app/a.h|app/export/x.h|the shared root of app may not include app/export/x.h (a room)
ROOMS

make_tree
mkdir -p "$work/tree/src/app/extra"
printf '#include "app/export/x.h"\n' >"$work/tree/src/app/extra/y.cpp"
expect "an app room without a rule" 1 "app room extra has no rule"

make_tree
mkdir -p "$work/tree/src/extra"
echo 'lumetra_add_module(extra SOURCES x.cpp)' >"$work/tree/src/extra/CMakeLists.txt"
printf '#include "platform/p.h"\n' >"$work/tree/src/extra/x.cpp"
expect "a module without a layer" 1 "module extra has no layer"

exit $fail
