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
