#!/usr/bin/env bash
# Policy checks of the source tree: module boundaries and formatting.
set -uo pipefail
root=${1:?source folder}
cd "$root"
fail=0

# No module reaches into another module's detail/ headers. A file belongs to
# the nearest folder above it with a CMakeLists.txt (platform/gdi is a module
# of its own inside platform); "X/detail/..." belongs to src/X.
module_of() {
  local d
  d=$(dirname "$1")
  while [[ "$d" != src && "$d" != . && ! -f "$d/CMakeLists.txt" ]]; do d=$(dirname "$d"); done
  echo "$d"
}
while IFS= read -r -d '' f; do
  module=$(module_of "$f")
  while IFS= read -r inc; do
    owner=src/$(echo "$inc" | sed -E 's|.*"([a-z_/]+)/detail/.*|\1|')
    if [[ "$owner" != "$module" ]]; then
      echo "$f: includes another module's private header: $inc"
      fail=1
    fi
  done < <(grep -E '#include "[a-z_/]+/detail/' "$f")
done < <(find src \( -name '*.h' -o -name '*.cpp' \) -print0)

# Includes between modules run downward only. A module may include its own
# headers and those of a module on a lower layer; modules on one layer never
# include each other (so neither front end includes the other). Each module
# names the modules it includes in its CMakeLists.txt.
declare -A layer=(
  [platform]=0 [gdi]=1 [richedit]=2
  [codec]=3 [syntax]=3 [engine]=3 [formatter]=3
  [export]=4 [pdf]=4 [sheet]=4 [image]=4
  [app]=5
  [cli]=6 [gui]=6)
declare -A dir_of_folder
while IFS= read -r hit; do
  f=${hit%%:*}
  header=${hit#*#include \"}
  header=${header%\"*}
  folder=${f%/*}
  if [[ -z "${dir_of_folder[$folder]:-}" ]]; then dir_of_folder[$folder]=$(module_of "$f"); fi
  dir=${dir_of_folder[$folder]}
  module=${dir##*/}
  case "$header" in
    platform/gdi/*) dep=gdi ;;
    platform/richedit/*) dep=richedit ;;
    *) dep=${header%%/*} ;;
  esac
  [[ "$dep" == "$module" || ! -d "src/${header%%/*}" ]] && continue
  own=${layer[$module]:-}
  theirs=${layer[$dep]:-}
  if [[ -z "$own" ]]; then
    echo "$f: module $module has no layer in tests/policy.sh"
    fail=1
  elif [[ -z "$theirs" || "$theirs" -ge "$own" ]]; then
    echo "$f: $module may not include $header (only modules below it)"
    fail=1
  elif ! grep -q "lumetra::$dep\b" "$dir/CMakeLists.txt"; then
    echo "$f: includes $header, but $dir/CMakeLists.txt does not name lumetra::$dep"
    fail=1
  fi
done < <(grep -rHE '^#include "[a-z_]+/[^"]+"' src --include='*.h' --include='*.cpp')

# The app module is in rooms. Its root holds what every room shares and
# includes no room; export/ and indent/ build on the root alone (never on
# each other), desktop/ on the root, export/ and indent/. Within a room
# anything goes. app/detail/ counts as the root.
declare -A room_may=([export]="export" [indent]="indent" [desktop]="desktop export indent")
while IFS= read -r hit; do
  f=${hit%%:*}
  header=${hit#*#include \"}
  header=${header%\"*}
  rel=${f#src/app/}
  room=
  [[ "$rel" == */* ]] && room=${rel%%/*}
  [[ "$room" == detail ]] && room=
  inner=${header#app/}
  theirs=
  [[ "$inner" == */* ]] && theirs=${inner%%/*}
  [[ -z "$theirs" || "$theirs" == detail ]] && continue
  if [[ -z "$room" ]]; then
    echo "$f: the shared root of app may not include $header (a room)"
    fail=1
  elif [[ -z "${room_may[$room]+set}" ]]; then
    echo "$f: app room $room has no rule in tests/policy.sh"
    fail=1
  elif [[ " ${room_may[$room]} " != *" $theirs "* ]]; then
    echo "$f: app room $room may not include $header"
    fail=1
  fi
done < <(grep -rHE '^#include "app/[^"]+"' src/app --include='*.h' --include='*.cpp')

# No Qt below the desktop front end.
if grep -rlE '#include <Q[A-Za-z]+' src --include='*.h' --include='*.cpp' | grep -v '^src/gui/'; then
  echo "Qt headers are for src/gui only"
  fail=1
fi

# Formatting of our C++ sources.
if command -v clang-format >/dev/null; then
  files=$(find src tests bench \( -name '*.h' -o -name '*.cpp' \) -not -path '*/corpus/*')
  if ! clang-format --dry-run --Werror $files 2>/tmp/lumetra-format.$$; then
    grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error)' /tmp/lumetra-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
    fail=1
  fi
  rm -f /tmp/lumetra-format.$$
fi
exit $fail
